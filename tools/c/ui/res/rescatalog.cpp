// The catalogue: index and free list, loaded from the file or a journal and
// written back behind the record area.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "files/fsapi.h"
#include "res/resinternal.h"

namespace {

void callHook(ResLib* lib, intptr_t arg) {
  if (!lib->hook || arg == 0) return;
  for (int i = 0, n = resEntryCount(lib); i < n; ++i) lib->hook(lib, arg, resEntryAt(lib, i));
}

// Reads count entries of size bytes each into out; the caller has checked
// that they lie within the file.
template <typename T>
int readArray(int fd, int64_t position, size_t bytes, std::vector<T>& out, int readError) {
  try {
    out.resize(bytes / sizeof(T));
  } catch (const std::bad_alloc&) {
    return kResIndexNoMemory;
  }
  return resReadAt(fd, position, out.data(), bytes) ? 0 : readError;
}

int64_t catalogueBytes(const ResLibHeader& header) {
  return int64_t{header.entryCount} * header.entrySize +
         int64_t{header.freeCount} * int64_t{sizeof(ResFreeBlock)};
}

}  // namespace

void resSyncCounts(ResLib* lib) {
  lib->header.entryCount = static_cast<uint16_t>(resEntryCount(lib));
  lib->header.freeCount = static_cast<uint16_t>(lib->freeList.size());
}

int resEntryCount(const ResLib* lib) {
  return lib->header.entrySize ? static_cast<int>(lib->index.size() / lib->header.entrySize) : 0;
}

uint8_t* resEntryAt(ResLib* lib, int i) {
  return lib->index.data() + static_cast<size_t>(i) * lib->header.entrySize;
}

int resCheckCatalogue(const ResLibHeader& header, int64_t fileSize, uint32_t base) {
  if (header.areaEnd < sizeof(ResLibHeader)) return kResIndexRead;
  return int64_t{base} + header.areaEnd + catalogueBytes(header) <= fileSize ? 0 : kResIndexRead;
}

int resLoadIndex(ResLib* lib) {
  if (lib->fd < 0) return kResNotOpen;
  int rc = resDropIndex(lib);
  if (rc != 0) return rc;
  if (lib->header.entryCount == 0) return 0;
  struct stat st {};
  if (::fstat(lib->fd, &st) != 0 || resCheckCatalogue(lib->header, st.st_size, lib->base) != 0)
    return kResIndexRead;
  int64_t at = int64_t{lib->base} + lib->header.areaEnd;
  size_t bytes = size_t{lib->header.entryCount} * lib->header.entrySize;
  rc = readArray(lib->fd, at, bytes, lib->index, kResIndexRead);
  if (rc == 0) {
    resLibMaskBuffer(lib->index.data(), bytes);
    callHook(lib, lib->readArg);
    lib->flags |= kResIndexLoaded;
    if (lib->header.freeCount > 0) {
      rc = readArray(lib->fd, at + static_cast<int64_t>(bytes),
                     size_t{lib->header.freeCount} * sizeof(ResFreeBlock), lib->freeList,
                     kResIndexRead);
      if (rc == 0) lib->flags |= kResFreeLoaded;
    }
  }
  if (rc != 0) {
    lib->index.clear();
    lib->freeList.clear();
    lib->flags &= ~(kResIndexLoaded | kResFreeLoaded);
  }
  return rc;
}

void resMarkLoaded(ResLib* lib) {
  lib->flags |= kResIndexLoaded;
  if (!lib->freeList.empty()) lib->flags |= kResFreeLoaded;
}

int resDropIndex(ResLib* lib) {
  int rc = (lib->flags & kResIndexModified) ? resWriteBack(lib) : 0;
  lib->index.clear();
  lib->index.shrink_to_fit();
  lib->freeList.clear();
  lib->freeList.shrink_to_fit();
  lib->flags &= ~(kResIndexLoaded | kResFreeLoaded);
  return rc;
}

int resWriteBack(ResLib* lib) {
  resSyncCounts(lib);
  callHook(lib, lib->writeArg);
  std::vector<uint8_t> masked;
  try {
    masked = lib->index;
  } catch (const std::bad_alloc&) {
    return kResIndexWrite;
  }
  resLibMaskBuffer(masked.data(), masked.size());
  int64_t at = int64_t{lib->base} + lib->header.areaEnd;
  size_t freeBytes = lib->freeList.size() * sizeof(ResFreeBlock);
  bool ok = resWriteAt(lib->fd, at, masked.data(), masked.size()) &&
            resWriteAt(lib->fd, at + static_cast<int64_t>(masked.size()), lib->freeList.data(),
                       freeBytes) &&
            ::ftruncate(lib->fd, at + static_cast<int64_t>(masked.size() + freeBytes)) == 0 &&
            resWriteAt(lib->fd, lib->base, &lib->header, sizeof lib->header);
  callHook(lib, lib->readArg);
  if (!ok) return kResIndexWrite;
  lib->flags &= ~kResIndexModified;
  return 0;
}

int resWriteThrough(ResLib* lib) {
  if (!(lib->flags & kResWriteThrough)) return 0;
  int rc = (lib->flags & kResIndexModified) ? resWriteBack(lib) : 0;
  if (rc == 0 && !resCommitFile(lib->fd)) rc = kResIndexWrite;
  return rc;
}

int resReadJournal(ResLib* lib, const std::string& journalName) {
  int fd = fsSOpen(journalName.c_str(), O_RDONLY | O_NOFOLLOW, 0, 0);
  if (fd < 0) return kResTrans;
  ResLibHeader header{};
  struct stat st {};
  int rc = kResTrans;
  if (resReadAt(fd, 0, &header, sizeof header) && ::fstat(fd, &st) == 0 &&
      std::memcmp(header.signature, lib->header.signature, sizeof header.signature) == 0 &&
      header.entrySize == lib->header.entrySize && header.areaEnd >= sizeof header &&
      int64_t{sizeof header} + catalogueBytes(header) == st.st_size) {
    std::vector<uint8_t> index;
    std::vector<ResFreeBlock> freeList;
    size_t indexBytes = size_t{header.entryCount} * header.entrySize;
    rc = readArray(fd, sizeof header, indexBytes, index, kResTrans);
    if (rc == 0)
      rc = readArray(fd, static_cast<int64_t>(sizeof header + indexBytes),
                     size_t{header.freeCount} * sizeof(ResFreeBlock), freeList, kResTrans);
    if (rc == 0) {
      lib->header = header;
      lib->index.swap(index);
      lib->freeList.swap(freeList);
      callHook(lib, lib->readArg);
    }
  }
  ::close(fd);
  return rc;
}

int resLibFlush(ResLib* lib) {
  if (!(lib->flags & kResIndexModified)) return 0;
  int rc = resWriteBack(lib);
  if (rc == 0 && !resCommitFile(lib->fd)) rc = kResIndexWrite;
  return rc;
}
