// The catalogue: index and free list, loaded from the file or a journal and
// written back behind the record area.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "files/fsapi.h"
#include "res/resinternal.h"

namespace {

// Passes the index entries to the hook in place. The argument tells it which way to work, readArg
// after reading and writeArg before writing; 0 switches the pass off.
void callHook(ResLib* lib, intptr_t arg) {
  if (!lib->hook || arg == 0) return;
  for (int i = 0, n = resEntryCount(lib); i < n; ++i) lib->hook(lib, arg, resEntryAt(lib, i));
}

// Reads count entries of size bytes each into out; the caller has checked
// that they lie within the file.
template <typename T>
int readArray(int fd, int64_t position, size_t bytes, std::vector<T>& out, int readError) {
  try {
    // bytes must be a multiple of sizeof(T): the division rounds down, but the read below takes
    // all of them.
    out.resize(bytes / sizeof(T));
  } catch (const std::bad_alloc&) {
    return kResIndexNoMemory;
  }
  return resReadAt(fd, position, out.data(), bytes) ? 0 : readError;
}

// Widened to 64 bits before multiplying, so the products cannot overflow an int.
int64_t catalogueBytes(const ResLibHeader& header) {
  return int64_t{header.entryCount} * header.entrySize +
         int64_t{header.freeCount} * int64_t{sizeof(ResFreeBlock)};
}

}  // namespace

// The counts are cut to 16 bits, so the header describes the catalogue correctly only up to 65535
// entries in either list.
void resSyncCounts(ResLib* lib) {
  lib->header.entryCount = static_cast<uint16_t>(resEntryCount(lib));
  lib->header.freeCount = static_cast<uint16_t>(lib->freeList.size());
}

int resEntryCount(const ResLib* lib) {
  // A zero entry size counts as no entries and avoids a division by zero.
  return lib->header.entrySize ? static_cast<int>(lib->index.size() / lib->header.entrySize) : 0;
}

// Points into the index vector, so it goes stale once the index is resized or swapped. The caller
// keeps i within resEntryCount.
uint8_t* resEntryAt(ResLib* lib, int i) {
  return lib->index.data() + static_cast<size_t>(i) * lib->header.entrySize;
}

int resCheckCatalogue(const ResLibHeader& header, int64_t fileSize, uint32_t base) {
  if (header.areaEnd < sizeof(ResLibHeader)) return kResIndexRead;
  // With base 0, areaEnd 1000 and a 200-byte catalogue the file needs at least 1200 bytes; a
  // longer file is accepted.
  return int64_t{base} + header.areaEnd + catalogueBytes(header) <= fileSize ? 0 : kResIndexRead;
}

bool resCatalogueSound(const ResLib* lib) {
  const uint32_t first = sizeof(ResLibHeader), end = lib->header.areaEnd;
  const size_t size = lib->header.entrySize;
  for (size_t at = 0; at + size <= lib->index.size(); at += size) {
    uint32_t position = 0;
    // An entry begins with its 32-bit position. It is copied out because entries of arbitrary size
    // need not be aligned.
    std::memcpy(&position, lib->index.data() + at, sizeof position);
    if (position < first || position >= end) return false;
  }
  // The length is compared with the room left, not added to the position, so a huge length cannot
  // wrap past the test. Checking position against end first keeps that subtraction from going
  // below zero.
  for (const ResFreeBlock& block : lib->freeList)
    if (block.position < first || block.length == 0 || block.position > end ||
        block.length > end - block.position)
      return false;
  return true;
}

int resLoadIndex(ResLib* lib) {
  if (lib->fd < 0) return kResNotOpen;
  // Unsaved changes of the present index are written back first; if that fails, nothing is loaded.
  int rc = resDropIndex(lib);
  if (rc != 0) return rc;
  // With no entries nothing is read and neither loaded flag is set.
  if (lib->header.entryCount == 0) return 0;
  struct stat st {};
  if (::fstat(lib->fd, &st) != 0 || resCheckCatalogue(lib->header, st.st_size, lib->base) != 0)
    return kResIndexRead;
  int64_t at = int64_t{lib->base} + lib->header.areaEnd;
  size_t bytes = size_t{lib->header.entryCount} * lib->header.entrySize;
  rc = readArray(lib->fd, at, bytes, lib->index, kResIndexRead);
  if (rc == 0) {
    // Only the index is masked on disk; the free list behind it is plain. The mask has to come off
    // before the hook sees the entries.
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
  // A failed free list discards the index as well, so the two are loaded together or not at all.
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

// The memory is released even when the write back fails; the return code is the only sign of it.
int resDropIndex(ResLib* lib) {
  int rc = (lib->flags & kResIndexModified) ? resWriteBack(lib) : 0;
  lib->index.clear();
  lib->index.shrink_to_fit();
  lib->freeList.clear();
  lib->freeList.shrink_to_fit();
  lib->flags &= ~(kResIndexLoaded | kResFreeLoaded);
  return rc;
}

namespace {

// The catalogue as it goes to disk: the masked index, then the free list.
bool catalogueOut(ResLib* lib, std::vector<uint8_t>* out) {
  resSyncCounts(lib);
  // The hook changes the live index to its written form, so the copy is taken between this pass
  // and the readArg pass that changes it back.
  callHook(lib, lib->writeArg);
  bool ok = true;
  try {
    *out = lib->index;
    // Masked while the copy holds only the index, since the free list goes out unmasked.
    resLibMaskBuffer(out->data(), out->size());
    const auto* blocks = reinterpret_cast<const uint8_t*>(lib->freeList.data());
    out->insert(out->end(), blocks, blocks + lib->freeList.size() * sizeof(ResFreeBlock));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Runs after a failed allocation too, or the index in memory would stay in its written form.
  callHook(lib, lib->readArg);
  return ok;
}

// The catalogue at the area end areaEnd, then the header that names it.
bool writeCatalogue(ResLib* lib, const std::vector<uint8_t>& bytes, uint32_t areaEnd) {
  // A copy, so that parking the catalogue elsewhere does not move areaEnd in lib. The header is
  // written last because it is what makes the new place count.
  ResLibHeader header = lib->header;
  header.areaEnd = areaEnd;
  return resWriteAt(lib->fd, int64_t{lib->base} + areaEnd, bytes.data(), bytes.size()) &&
         resWriteAt(lib->fd, lib->base, &header, sizeof header);
}

// The catalogue the file's header names is never written over while the
// header names it: when [from, to) meets it, the catalogue goes first past
// the end of the file and of the range, and the header names that copy (the
// bytes between are then space nothing names).  A write killed at any point
// leaves a library that reads.
bool parkCatalogue(ResLib* lib, const std::vector<uint8_t>& bytes, int64_t from, int64_t to) {
  ResLibHeader disk{};
  struct stat st {};
  if (::fstat(lib->fd, &st) != 0) return false;
  if (!resReadAt(lib->fd, lib->base, &disk, sizeof disk)) return true;  // no header yet
  // Taken from the header on disk, as the one in memory may already have a different area end or
  // counts.
  const int64_t start = int64_t{lib->base} + disk.areaEnd;
  const int64_t end = start + catalogueBytes(disk);
  // The ranges are half open: for a catalogue at 1000 to 1200, a write of 900 to 1000 needs no
  // parking, but 900 to 1001 does.
  if (end <= start || end > st.st_size || to <= start || from >= end) return true;
  const int64_t at = std::max<int64_t>(st.st_size, to) - lib->base;
  // areaEnd is a 32-bit offset from base, so a place beyond that cannot be named.
  if (at > UINT32_MAX) return false;
  return writeCatalogue(lib, bytes, static_cast<uint32_t>(at));
}

}  // namespace

// To be called before bytes in the range are written; from and to are file offsets, not offsets
// from base. What gets parked is the catalogue as it stands in memory, unsaved changes included.
int resParkCatalogue(ResLib* lib, int64_t from, int64_t to) {
  std::vector<uint8_t> bytes;
  if (!catalogueOut(lib, &bytes)) return kResIndexWrite;
  return parkCatalogue(lib, bytes, from, to) ? 0 : kResIndexWrite;
}

// Say base is 0, the file's catalogue lies at 1000 to 1200, where the file ends, and the new one
// takes 240 bytes at 1000. It is first parked at 1240 and named there, then written at 1000 and
// named again, and the file is cut at 1240.
int resWriteBack(ResLib* lib) {
  std::vector<uint8_t> bytes;
  if (!catalogueOut(lib, &bytes)) return kResIndexWrite;
  const int64_t at = int64_t{lib->base} + lib->header.areaEnd;
  const int64_t end = at + static_cast<int64_t>(bytes.size());
  // The file is cut after the header names the new catalogue.
  const bool ok = parkCatalogue(lib, bytes, at, end) &&
                  writeCatalogue(lib, bytes, lib->header.areaEnd) && ::ftruncate(lib->fd, end) == 0;
  if (!ok) return kResIndexWrite;
  lib->flags &= ~kResIndexModified;
  return 0;
}

// With the flag set the file is committed even when the catalogue is unmodified, whereas
// resLibFlush then returns at once.
int resWriteThrough(ResLib* lib) {
  if (!(lib->flags & kResWriteThrough)) return 0;
  int rc = (lib->flags & kResIndexModified) ? resWriteBack(lib) : 0;
  if (rc == 0 && !resCommitFile(lib->fd)) rc = kResIndexWrite;
  return rc;
}

// In a journal the catalogue follows the header directly, not at areaEnd, and the file must end
// exactly behind it. Signature and entry size have to match the open library. The loaded flags are
// not set here.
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
      // The library changes only after both arrays were read, so a failed journal leaves it as it
      // was.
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
