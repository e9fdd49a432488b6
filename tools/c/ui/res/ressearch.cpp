// Keys, the two library kinds, searches and record loads, and the shared
// load state.
#include <unistd.h>

#include <cstring>

#include "core/cpcase.h"
#include "res/resinternal.h"

namespace {

// One record load shared by all libraries: resSetLoadState fills it before a reader or writer
// runs, and the resLibCurrent calls read it. The next load, from whichever library, overwrites it.
struct LoadState {
  ResRecHeader header;
  ResKey key;
  ResLib* lib;
};
LoadState current{};

constexpr char kResSignature[] = "RESLIB";
constexpr char kResLookAlike[] = "R\x85SLI\x82";
constexpr char kHlpSignature[] = "HLPLIB";

// Answers 0 for a match, as resFindLoaded expects. Kind 0 in the key matches an entry of whatever
// kind, so a search by name alone takes the first entry of that name.
int resMatch(const void* entry, const void* key) {
  const auto* e = static_cast<const ResEntry*>(entry);
  const auto* k = static_cast<const ResEntry*>(key);
  if (k->kind != 0 && k->kind != e->kind) return 1;
  return std::strncmp(e->name, k->name, sizeof e->name);
}

int hlpMatch(const void* entry, const void* key) {
  return static_cast<const HlpEntry*>(entry)->topic == static_cast<const HlpEntry*>(key)->topic ? 0
                                                                                                : 1;
}

void noHook(ResLib*, intptr_t, void*) {}

// The key is passed by value because resSearch overwrites it with the entry found, its position
// already turned into a file offset. The reader starts with the file offset at the first byte of
// the data, where resReadRecHeader leaves it.
int load(ResLib* lib, ResKey key, void* out, ResReader reader) {
  int rc = resSearch(lib, &key);
  if (rc != 0) return rc;
  ResRecHeader header{};
  rc = resReadRecHeader(lib, key.res.position, &header);
  if (rc != 0) return rc;
  // Must come before the reader: resLibReadTexts takes its byte budget from resLibCurrentSize.
  resSetLoadState(lib, &key, &header);
  return reader(lib, out);
}

}  // namespace

int resLibOpen(ResLib* lib, const char* fileName, uint32_t openFlags) {
  int rc =
      resLibOpenFile(lib, fileName, kResSignature, resMatch, noHook, openFlags, sizeof(ResEntry));
  // Only a signature mismatch leads to the second try; other errors go back from the first open
  // unchanged.
  if (rc == kResBadFormat)
    rc =
        resLibOpenFile(lib, fileName, kResLookAlike, resMatch, noHook, openFlags, sizeof(ResEntry));
  return rc;
}

int hlpLibOpen(ResLib* lib, const char* fileName, uint32_t openFlags) {
  return resLibOpenFile(lib, fileName, kHlpSignature, hlpMatch, noHook, openFlags,
                        sizeof(HlpEntry));
}

// The name must leave room for its terminator, since resNameKey would cut a longer one and could
// turn it into the key of another record. Null passes and becomes the empty name.
bool resLibNameFits(const char* name) {
  return !name || strnlen(name, sizeof(ResEntry::name)) < sizeof(ResEntry::name);
}

// The zeroed key and the copy of one byte less than the field keep the name terminated. The name
// is upper-cased here because resMatch compares case exactly.
ResKey resNameKey(const char* name, int kind) {
  ResKey key{};
  if (name) std::strncpy(key.res.name, name, sizeof key.res.name - 1);
  cpStrUprDef(key.res.name);
  key.res.kind = static_cast<uint8_t>(kind);
  return key;
}

ResKey resTopicKey(int topic) {
  ResKey key{};
  // The topic is narrowed to 16 bits, so 65537 would search as topic 1.
  key.hlp.topic = static_cast<int16_t>(topic);
  return key;
}

// Needs the index in memory. It goes through the entries in order, so among duplicates the first
// wins; -1 means none.
int resFindLoaded(ResLib* lib, const ResKey* key) {
  for (int i = 0, n = resEntryCount(lib); i < n; ++i)
    if (lib->compare(resEntryAt(lib, i), key) == 0) return i;
  return -1;
}

// On success the key is replaced by the whole entry, with its position made absolute; on failure
// it stays as passed. Callers that add a record count both kResEmpty and kResNotFound as "not
// there yet".
int resSearch(ResLib* lib, ResKey* key) {
  bool loaded = lib->flags & kResIndexLoaded;
  if (loaded && lib->index.empty()) return kResEmpty;
  if (!loaded) {
    int rc = resLoadIndex(lib);
    if (rc != 0) return rc;
  }
  int found = resFindLoaded(lib, key);
  if (found >= 0) {
    // The copy has to be made before resDropIndex below releases an index loaded just for this
    // search.
    std::memcpy(key, resEntryAt(lib, found), lib->header.entrySize);
    // Entries hold positions relative to the library's base; file reads need them from the start
    // of the file.
    key->res.position += lib->base;
  }
  if (!loaded) resDropIndex(lib);
  return found >= 0 ? 0 : kResNotFound;
}

// Reads and checks the header at an absolute position, then moves the file offset to the data for
// the reader that follows.
int resReadRecHeader(ResLib* lib, int64_t position, ResRecHeader* header) {
  *header = ResRecHeader{};
  // A full-size read may come back short near the end of the file. That is accepted as long as the
  // bytes cover the header size that isLong calls for; a failed read gives -1 and is refused by
  // the same test.
  ssize_t got = ::pread(lib->fd, header, sizeof *header, position);
  int64_t dataStart = position + resHeaderSize(*header);
  if (got < dataStart - position) return kResRead;
  // A short header does not include sizeHigh, so whatever the full-size read put there must not
  // count towards the data size.
  if (header->isLong != 1) header->sizeHigh = 0;
  // The data may end exactly at the area's end: with base 100 and areaEnd 500, an end at 600
  // passes and 601 is refused.
  if (dataStart + resDataSize(*header) > int64_t{lib->base} + lib->header.areaEnd) return kResRead;
  return ::lseek(lib->fd, dataStart, SEEK_SET) == dataStart ? 0 : kResSeek;
}

void resSetLoadState(ResLib* lib, const ResKey* key, const ResRecHeader* header) {
  current.header = *header;
  current.key = *key;
  current.lib = lib;
}

int resLibLoad(ResLib* lib, const char* name, int kind, void* out, ResReader reader) {
  return load(lib, resNameKey(name, kind), out, reader);
}

int hlpLibLoad(ResLib* lib, int topic, void* out, ResReader reader) {
  return load(lib, resTopicKey(topic), out, reader);
}

// Answers a status, not a truth value: 0 means the record exists.
int resLibExists(ResLib* lib, const char* name, int kind) {
  ResKey key = resNameKey(name, kind);
  return resSearch(lib, &key);
}

int resLibEntryHeader(ResLib* lib, const void* entry, ResRecHeader* header, int64_t* dataSize) {
  uint32_t position = 0;
  // Both kinds of entry start with their position, so this works without knowing the kind; memcpy
  // also copes with an unaligned entry.
  std::memcpy(&position, entry, sizeof position);
  int rc = resReadRecHeader(lib, int64_t{lib->base} + position, header);
  if (dataSize) *dataSize = rc == 0 ? resDataSize(*header) : 0;
  return rc;
}

const ResRecHeader* resLibCurrent() { return &current.header; }
int64_t resLibCurrentSize() { return resDataSize(current.header); }
ResKey resLibCurrentEntry() { return current.key; }

ResKey resLibSetCurrentEntry(const ResKey* key) {
  ResKey before = current.key;
  if (key) current.key = *key;
  return before;
}

ResLib* resLibCurrentLib() { return current.lib; }

ResLib* resLibSetCurrentLib(ResLib* lib) {
  ResLib* before = current.lib;
  if (lib) current.lib = lib;
  return before;
}

int resLibCount(const ResLib* lib) { return lib->header.entryCount; }

// Keeps a raw pointer into the index, so the index must stay loaded and unchanged until the walk
// ends.
void resLibIterInit(ResLibIter* iter, const ResLib* lib) {
  iter->count = resEntryCount(lib);
  iter->entrySize = lib->header.entrySize;
  iter->index = lib->index.data();
  iter->next = 0;
}

const void* resLibIterNext(ResLibIter* iter) {
  if (iter->next >= iter->count) return nullptr;
  return iter->index + static_cast<size_t>(iter->next++) * iter->entrySize;
}
