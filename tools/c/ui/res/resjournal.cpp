// Journaled changes: the catalogue as it was is kept in a journal file
// beside the library from the start of a change until it is committed or
// rolled back.
#include <fcntl.h>
#include <unistd.h>

#include "files/fsapi.h"
#include "res/resinternal.h"

namespace {

bool writeJournal(const ResLib* lib, const std::string& name) {
  // Readers of the library read the journal during a change: it is made as
  // the library is, 0666 less the umask.
  int fd = fsSOpen(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0, 0666);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ResLibHeader header = lib->header;
  header.transaction = 0;
  size_t indexBytes = lib->index.size();
  bool ok = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && resWriteAt(fd, 0, &header, sizeof header) &&
            resWriteAt(fd, sizeof header, lib->index.data(), indexBytes) &&
            resWriteAt(fd, static_cast<int64_t>(sizeof header + indexBytes), lib->freeList.data(),
                       lib->freeList.size() * sizeof(ResFreeBlock)) &&
            resCommitFile(fd);
  return ::close(fd) == 0 && ok;
}

bool writeHeader(ResLib* lib) {
  return resWriteAt(lib->fd, lib->base, &lib->header, sizeof lib->header) && resCommitFile(lib->fd);
}

}  // namespace

std::string resLibJournalName(const std::string& fileName) {
  size_t slash = fileName.find_last_of('/');
  size_t dot = fileName.find_last_of('.');
  bool inName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (inName ? fileName.substr(0, dot) : fileName) + ".ltr";
}

int resLibBeginTrans(ResLib* lib) {
  if (lib->flags & kResReadOnly) return kResWrite;
  if (lib->header.transaction) return kResTransActive;
  if (lib->fileName.empty()) return kResTrans;
  std::string journal = resLibJournalName(lib->fileName);
  resSyncCounts(lib);
  if (writeJournal(lib, journal)) {
    lib->header.transaction = 1;
    lib->inChange = true;
    if (writeHeader(lib)) return 0;
  }
  lib->inChange = false;
  lib->header.transaction = 0;
  fsUnlink(journal.c_str());
  return kResTrans;
}

int resLibCommitTrans(ResLib* lib) {
  if (!lib->header.transaction) return 0;
  if (lib->fileName.empty()) return kResTrans;
  lib->header.transaction = 0;
  if (!writeHeader(lib)) {
    lib->header.transaction = 1;
    return kResTrans;
  }
  lib->inChange = false;
  return fsUnlink(resLibJournalName(lib->fileName).c_str()) == 0 ? 0 : kResTrans;
}

int resLibRollback(ResLib* lib) {
  if (!lib->header.transaction) return 0;
  if (lib->fileName.empty()) return kResTrans;
  // The journal's catalogue replaces the changed one, which is not worth
  // writing first.
  lib->flags &= ~kResIndexModified;
  int rc = resReadJournal(lib, resLibJournalName(lib->fileName));
  if (rc != 0) {
    lib->header.transaction = 1;
    return rc == kResIndexNoMemory ? rc : kResTrans;
  }
  resMarkLoaded(lib);
  lib->header.transaction = 1;
  if (resWriteBack(lib) != 0 || !resCommitFile(lib->fd)) {
    lib->flags |= kResIndexModified;
    return kResTrans;
  }
  return resLibCommitTrans(lib);
}
