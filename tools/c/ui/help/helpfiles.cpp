/*
 * Finds help records by number, by name or by field, and resolves a help query to a file name and
 * a page. Each search runs through lookup, which opens a closed file for the time of the search or
 * saves and restores the state of an open one. Inside it a set-range function describes the wanted
 * key through helpSetKeyRange, and btrvGetRecord then fetches the first match. The two files have
 * one process-wide handle and state stack each, shared by the searches and by the callers that
 * open the files themselves.
 */
#include "ui/help/helpfiles.h"

#include <cstring>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "files/fsname.h"
#include "ui/help/helpkeys.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kGetFirst = 12;
constexpr int32_t kReadOnly = -2;
constexpr int32_t kBadName = 11;
constexpr int32_t kCannotOpen = 1;

// A null handle means the file is closed; lookup and saveState choose their course by it. The
// stack holds the states pushed for this file.
struct DataFile {
  const char* name;
  HelpDataFile which;
  uint32_t recordSize;
  uint32_t keySize;
  BtrvFile* handle;
  BtrvStateStack stack;
};

DataFile sources{"help_src", HelpDataFile::sources, kHelpSrcRecord, kHelpSrcKey, nullptr, nullptr};
DataFile entries{"help_fls", HelpDataFile::entries, kHelpFlsRecord, kHelpFlsKey, nullptr, nullptr};

int32_t openFile(DataFile& f, int32_t mode) {
  // A file that is already open keeps the mode it was opened with, whatever mode is asked for now.
  if (f.handle) return 0;
  char name[kToolsPathMax];
  if (toolsDbtName(name, sizeof name, f.name) != 0) return kBadName;
  return btrvOpen(&f.handle, name, mode, f.recordSize, f.keySize, 0, nullptr, nullptr, nullptr,
                  nullptr);
}

int32_t saveState(DataFile& f, bool save, int flag) {
  if (!f.handle) return 0;
  return save ? btrvPushState(&f.stack, f.handle, flag, flag)
              : btrvPopState(&f.stack, f.handle, flag);
}

// Runs search on the file, opened for it when it is closed, with the state
// of a file open for another purpose put back afterwards.
template <typename Search>
int32_t lookup(DataFile& f, void* out, Search search) {
  const bool ownOpen = !f.handle;
  std::vector<uint8_t> key;
  if (ownOpen) {
    if (openFile(f, kReadOnly) != 0) return kCannotOpen;
  } else {
    if (const int32_t status = saveState(f, true, 1)) return status;
    // The key bytes are kept apart from the pushed state and written back after the pop, since the
    // search leaves another key in the buffer.
    const auto* bytes = static_cast<const uint8_t*>(f.handle->key);
    key.assign(bytes, bytes + f.handle->keyLen);
  }
  const int32_t status = search();
  // The record has to be copied while it still stands in the handle's buffer, before the close or
  // the pop. A failed search leaves out untouched.
  if (status == 0 && out) std::memcpy(out, f.handle->data, f.recordSize);
  if (ownOpen) {
    btrvClose(&f.handle);
  } else {
    saveState(f, false, 1);
    std::memcpy(f.handle->key, key.data(), key.size());
  }
  return status;
}

int32_t numberAt(const uint8_t* record, std::size_t offset) {
  int32_t v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

}  // namespace

int32_t helpSrcOpen(int32_t mode) { return openFile(sources, mode); }
int32_t helpFlsOpen(int32_t mode) { return openFile(entries, mode); }
int32_t helpSrcClose() { return btrvClose(&sources.handle); }
int32_t helpFlsClose() { return btrvClose(&entries.handle); }
BtrvFile* helpSrcFile() { return sources.handle; }
BtrvFile* helpFlsFile() { return entries.handle; }

void helpSrcSetRange(int32_t key, int32_t number, int32_t sourceClass, int32_t kind,
                     const char* name) {
  if (key == 0) {
    const HelpSegValue values[] = {helpIs(number)};
    helpSetKeyRange(sources.handle, HelpDataFile::sources, key, values);
    return;
  }
  const HelpSegValue values[] = {sourceClass ? helpIs(sourceClass) : helpAny(),
                                 kind ? helpIs(kind) : helpAny(), helpText(name)};
  helpSetKeyRange(sources.handle, HelpDataFile::sources, key, values);
}

void helpFlsSetRange(int32_t key, int32_t first, int32_t source, int32_t number, uint8_t lastByte,
                     int32_t resourceKind, const char* resourceName) {
  const HelpSegValue f = first ? helpIs(first) : helpAny();
  // Source 0 is matched exactly and only a negative one leaves the segment open, unlike first and
  // resourceKind, where 0 does.
  const HelpSegValue s = source >= 0 ? helpIs(source) : helpAny();
  const HelpSegValue k = resourceKind ? helpIs(resourceKind) : helpAny();
  const HelpSegValue n = helpText(resourceName);
  const HelpSegValue b = lastByte ? helpIs(lastByte) : helpAny();
  // Each row lists its values in the segment order of the matching key shape in helpkeys.cpp, so
  // the two must change together. The unused tail of a shorter row is not read, because
  // helpSetKeyRange stops at the shape's segment count.
  const HelpSegValue byKey[4][6] = {{f, s, k, n, b},
                                    {helpIs(number), f, s, k, n, b},
                                    {helpIs(number), f, s, b},
                                    {helpIs(number)}};
  if (key >= 0 && key < 4) helpSetKeyRange(entries.handle, HelpDataFile::entries, key, byKey[key]);
}

int32_t helpSrcSaveState(bool save, int flag) { return saveState(sources, save, flag); }
int32_t helpFlsSaveState(bool save, int flag) { return saveState(entries, save, flag); }

int32_t helpSrcById(int32_t number, void* out) {
  if (number == 0) return 1;
  // The range is set inside the search, not before it: helpSetKeyRange does nothing on a null
  // handle, and on an open file the caller's range must be saved before it is overwritten.
  return lookup(sources, out, [&] {
    helpSrcSetRange(0, number, 0, 0, nullptr);
    return btrvGetRecord(sources.handle, kGetFirst, nullptr);
  });
}

int32_t helpSrcFind(int32_t sourceClass, int32_t kind, const char* name, void* out) {
  if (sourceClass == 0) return 1;
  return lookup(sources, out, [&] {
    helpSrcSetRange(1, 0, sourceClass, kind, name);
    return btrvGetRecord(sources.handle, kGetFirst, nullptr);
  });
}

int32_t helpFlsFind(uint8_t lastByte, int32_t first, int32_t source, int32_t resourceKind,
                    const char* resourceName, int32_t field, int32_t number, void* out) {
  const int32_t byField = resourceName ? 1 : 2;
  return lookup(entries, out, [&] {
    const int32_t key = field != 0 ? byField : number != 0 ? 3 : 0;
    helpFlsSetRange(key, first, source, field != 0 ? field : number, lastByte, resourceKind,
                    resourceName);
    int32_t status = btrvGetRecord(entries.handle, kGetFirst, nullptr);
    // Any non-zero status leads to the second try, not just a missing record. With field 120, last
    // byte 3 and no name, key 2 is searched with the byte segment 3 to 3 and then with 0 to 255.
    // The retry uses the field key even when the first try went by key 0 or 3.
    if (status != 0 && lastByte != 0) {
      helpFlsSetRange(byField, first, source, field, 0, resourceKind, resourceName);
      status = btrvGetRecord(entries.handle, kGetFirst, nullptr);
    }
    return status;
  });
}

// Empties file first, so a failing step leaves an empty text and page unchanged. The same holds
// for the answer 0 when the entry names no source, so a caller has to look at the text as well as
// the status.
int helpFilesLookup(const HelpQuery& query, char* file, std::size_t size, int32_t* page) {
  if (size > 0) file[0] = 0;
  uint8_t source[kHelpSrcRecord];
  int status = helpSrcFind(1, query.sourceKind, query.sourceName, source);
  if (status != 0) return status;
  uint8_t entry[kHelpFlsRecord];
  // The number is passed as 0, so the first try goes by field, or by key 0 when the query has no
  // field.
  status = helpFlsFind(query.variant, query.first, numberAt(source, 0), query.resourceKind,
                       query.resourceName, query.field, 0, entry);
  if (status != 0) return status;
  const int32_t holder = numberAt(entry, kHelpFlsSourceAt);
  if (holder == 0) return 0;  // the entry names no help source
  if ((status = helpSrcById(holder, source)) != 0) return status;
  const char* name = reinterpret_cast<const char*>(source + kHelpSrcNameAt);
  const std::size_t length = strnlen(name, kHelpSrcNameSize - 1);
  // The name needs room for its terminator: 150 characters take a size of at least 151. A size of
  // 0 ends here too, before anything is written.
  if (length >= size) return -1;
  std::memcpy(file, name, length);
  file[length] = 0;
  *page = numberAt(entry, kHelpFlsPageAt);
  return 0;
}

std::string& toolsPathAddSlash(std::string& path) {
  fsAddSlash(path);
  return path;
}
