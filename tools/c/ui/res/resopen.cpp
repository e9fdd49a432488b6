// Opening and closing a library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/fsapi.h"
#include "files/fsexe.h"
#include "res/resinternal.h"

namespace {

uint32_t linkedBase = 0;

int openError() { return errno == EACCES || errno == EPERM ? kResShare : kResCannotOpen; }

// A writer keeps every other writer off the whole file.
bool lockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Opens or creates the file as the flags ask; answers 0 and sets created
// when a new library was made.
int openFile(ResLib* lib, const char* name, uint32_t flags, bool* created) {
  bool write = flags & kResOpenWrite;
  *created = false;
  // Opened without waiting: a FIFO or a device named as a library must not
  // block the program, and only a regular file is taken.
  constexpr int kNoWait = O_NONBLOCK | O_NOCTTY;
  if (!(flags & kResOpenNew)) {
    lib->fd = fsSOpen(name, (write ? O_RDWR : O_RDONLY) | kNoWait, 0, 0);
    if (lib->fd < 0 && errno != ENOENT) return openError();
  }
  if (lib->fd < 0) {
    if (!(flags & kResOpenCreate)) return kResCannotOpen;
    // Readable by the program's other users as the umask allows, like the
    // data files beside it.
    lib->fd = fsSOpen(name, O_RDWR | O_CREAT | kNoWait, 0, 0666);
    if (lib->fd < 0) return openError();
    *created = true;
  }
  struct stat st {};
  if (::fstat(lib->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(lib->fd, F_SETFL, ::fcntl(lib->fd, F_GETFL) & ~O_NONBLOCK) != 0)
    return kResCannotOpen;
  if (write && !lockForWriting(lib->fd)) return kResShare;
  if (*created && ::ftruncate(lib->fd, 0) != 0) return kResCannotOpen;
  return 0;
}

int createHeader(ResLib* lib, const char* signature, uint16_t entrySize) {
  std::strncpy(lib->header.signature, signature, sizeof lib->header.signature - 1);
  lib->header.areaEnd = sizeof(ResLibHeader);
  lib->header.entrySize = entrySize;
  lib->flags |= kResIndexLoaded;
  return resWriteAt(lib->fd, 0, &lib->header, sizeof lib->header) ? 0 : kResIndexWrite;
}

// An unfinished journaled change: a writer rolls it back under its lock; a
// reader takes the catalogue from the journal and writes nothing.
int takeJournal(ResLib* lib, uint32_t flags) {
  if (flags & kResOpenWrite) return resLibRollback(lib);
  int rc = resReadJournal(lib, resLibJournalName(lib->fileName));
  if (rc == 0) resMarkLoaded(lib);
  return rc;
}

int readExisting(ResLib* lib, const char* signature, uint16_t entrySize, uint32_t flags) {
  struct stat st {};
  if (!resReadAt(lib->fd, lib->base, &lib->header, sizeof lib->header) ||
      ::fstat(lib->fd, &st) != 0)
    return kResIndexRead;
  size_t sigLen = std::strlen(signature) + 1;
  if (std::memcmp(lib->header.signature, signature, sigLen) != 0) return kResBadFormat;
  if (lib->header.entrySize != entrySize) return kResBadFormat;
  std::string journal = resLibJournalName(lib->fileName);
  if (lib->header.transaction && !lib->fileName.empty() && fsAccess(journal.c_str(), F_OK) == 0)
    return takeJournal(lib, flags);
  if (resCheckCatalogue(lib->header, st.st_size, lib->base) != 0) return kResIndexRead;
  if (!(flags & kResOpenLoad)) return 0;
  int rc = resLoadIndex(lib);
  if (rc == 0 && (flags & kResOpenWrite) && !resCatalogueSound(lib)) rc = kResIndexRead;
  if (rc == 0) lib->flags |= kResIndexLoaded;
  return rc;
}

}  // namespace

void resLibSetLinkedBase(uint32_t position) { linkedBase = position; }

int resLibOpenFile(ResLib* lib, const char* fileName, const char* signature, ResCompareFn compare,
                   ResEntryHook hook, uint32_t openFlags, uint16_t entrySize) {
  *lib = ResLib{};
  lib->compare = compare;
  lib->hook = hook;
  uint32_t flags = openFlags;
  if (flags & kResOpenCreate) flags |= kResOpenWrite;
  if (flags & kResOpenWrite) flags |= kResOpenLoad;
  int rc = 0;
  bool created = false;
  if (fileName && std::strlen(fileName) > kResMaxFileName) return kResCannotOpen;
  if (fileName) lib->fileName = fileName;
  if ((flags & kResOpenLinked) && linkedBase != 0) {
    // The program's own file is only ever read.
    flags &= ~(kResOpenWrite | kResOpenCreate | kResOpenNew);
    lib->fd = fsSOpen(fsExePath(), O_RDONLY, 0, 0);
    lib->base = linkedBase;
    rc = lib->fd < 0 ? kResNoLinked : 0;
  } else {
    if (lib->fileName.empty()) return 0;
    rc = openFile(lib, fileName, flags, &created);
  }
  if (rc == 0)
    rc = created ? createHeader(lib, signature, entrySize)
                 : readExisting(lib, signature, entrySize, flags);
  if (flags & kResOpenJournaled) lib->flags |= kResJournaled | kResWriteThrough;
  if (flags & kResOpenWriteThrough) lib->flags |= kResWriteThrough;
  if (!(flags & kResOpenWrite)) lib->flags |= kResReadOnly;
  if (rc != 0) {
    lib->flags &= ~kResIndexModified;
    resDropIndex(lib);
    if (lib->fd >= 0) ::close(lib->fd);
    lib->fd = -1;
    lib->fileName.clear();
  }
  return rc;
}

int resLibClose(ResLib* lib) {
  if (lib->fd < 0) return 0;
  int rc = resDropIndex(lib);
  ::close(lib->fd);
  lib->fd = -1;
  lib->fileName.clear();
  lib->flags = 0;
  return rc;
}
