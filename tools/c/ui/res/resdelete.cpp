// Deleting and renaming records.
#include <cstring>

#include "res/resinternal.h"

namespace {

// Only a loaded index is searched; without one the answer is kResNotFound. Position and record
// header are read before the entry is erased, since both are needed to free the space.
int deleteRecord(ResLib* lib, const ResKey& key) {
  int found = (lib->flags & kResIndexLoaded) ? resFindLoaded(lib, &key) : -1;
  if (found < 0) return kResNotFound;
  uint32_t position = 0;
  std::memcpy(&position, resEntryAt(lib, found), sizeof position);
  ResRecHeader header{};
  int rc = resReadRecHeader(lib, int64_t{lib->base} + position, &header);
  if (rc != 0) return rc;
  // Entries lie back to back: with 14-byte entries, number 3 starts at byte 42.
  auto at = lib->index.begin() + static_cast<std::ptrdiff_t>(found) * lib->header.entrySize;
  lib->index.erase(at, at + lib->header.entrySize);
  lib->flags |= kResIndexModified;
  // The freed space includes the record header: a short record with 100 data bytes gives back 108.
  rc = resFreeExtent(lib, position,
                     static_cast<uint32_t>(resHeaderSize(header) + resDataSize(header)));
  resSyncCounts(lib);
  return rc != 0 ? rc : resWriteThrough(lib);
}

}  // namespace

int resLibDelete(ResLib* lib, const char* name, int kind) {
  if ((lib->flags & kResReadOnly) || !resLibNameFits(name)) return kResWrite;
  return resJournaled(lib, [&] { return deleteRecord(lib, resNameKey(name, kind)); });
}

int resLibRename(ResLib* lib, const char* oldName, int kind, const char* newName) {
  if ((lib->flags & kResReadOnly) || !resLibNameFits(oldName) || !resLibNameFits(newName))
    return kResWrite;
  ResKey oldKey = resNameKey(oldName, kind);
  ResKey newKey = resNameKey(newName, kind);
  // Names are upper-cased in keys, so renaming an existing abc to ABC also ends in kResDuplicate.
  int rc = resSearch(lib, &newKey);
  if (rc == 0) return kResDuplicate;
  // resSearch copies the found entry over its key, so a copy is searched and oldKey stays fit for
  // resFindLoaded.
  ResKey probe = oldKey;
  rc = resSearch(lib, &probe);
  if (rc != 0) return rc;
  bool loaded = lib->flags & kResIndexLoaded;
  if (!loaded && (rc = resLoadIndex(lib)) != 0) return rc;
  auto* entry = reinterpret_cast<ResEntry*>(resEntryAt(lib, resFindLoaded(lib, &oldKey)));
  std::memcpy(entry->name, newKey.res.name, sizeof entry->name);
  lib->flags |= kResIndexModified;
  rc = resWriteThrough(lib);
  // An index loaded just for this call is dropped again, and the first error is the one returned.
  if (!loaded) {
    int dropped = resDropIndex(lib);
    if (rc == 0) rc = dropped;
  }
  return rc;
}
