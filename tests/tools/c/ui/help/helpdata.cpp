/*
 * Builds small help data files from arrays of rows, going through the record-access layer so that
 * lookups meet real keyed files. Each writer describes its keys as lists of segments, which become
 * the create buffer; the file is then created, opened and filled with one insert per row, a
 * callback placing the row's values in the record. The record manager has to be taken before
 * anything is written and dropped once the files are no longer used.
 */
#include "helpdata.h"

#include <stdlib.h>

#include <cstring>
#include <vector>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "kttest.h"
#include "ui/help/helpfiles.h"

namespace {

struct Seg {
  uint16_t offset;
  uint16_t length;
  uint8_t type;  // 1 integer, 11 zstring, 14 unsigned binary
};
constexpr uint8_t kInt = 1, kZstring = 11, kUnbin = 14;

// Low byte first, whatever the host's order: 4096 is written as 0x00 0x10.
void put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, uint16_t(v));
  put16(s, uint16_t(v >> 16));
}

// The create buffer: one key per list of segments.
std::string layout(uint16_t recordLength, const std::vector<std::vector<Seg>>& keys) {
  // The header takes 16 bytes and each segment another 16, so the two keys of the sources, with
  // four segments in all, make 80 bytes. The fields have no separators; their order and sizes must
  // stay as they are.
  std::string s;
  put16(s, recordLength);
  put16(s, 4096);
  put16(s, uint16_t(keys.size()));
  put32(s, 0);
  put16(s, 0);
  put16(s, 0);
  put16(s, 0);
  for (const auto& key : keys) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      // 0x10 says that another segment of the same key follows, so the last one goes without it:
      // 0x113, 0x113, 0x103 for a key of three.
      const uint16_t flags = 0x100 | 0x2 | 0x1 | (i + 1 < key.size() ? 0x10 : 0);
      // Positions count from 1 in the create buffer but from 0 in Seg, so offset 12 is written as
      // 13.
      put16(s, key[i].offset + 1);
      put16(s, key[i].length);
      put16(s, flags);
      put32(s, 0);
      s += char(key[i].type);
      s += std::string(5, '\0');
    }
  }
  return s;
}

// The first failing status ends the work and is returned. A failed open skips the loop, and the
// file is closed after a failed insert too.
template <typename Fill>
int32_t writeFile(const std::string& path, uint16_t recordLength, uint32_t keyLength,
                  const std::vector<std::vector<Seg>>& keys, int count, Fill fill) {
  std::string fileDef = layout(recordLength, keys);
  uint32_t len = uint32_t(fileDef.size());
  if (int32_t status = btrvCreate(path.c_str(), fileDef.data(), &len, 0)) return status;
  BtrvFile* file = nullptr;
  int32_t status = btrvOpen(&file, path.c_str(), 0, recordLength, keyLength, 0, nullptr, nullptr,
                            nullptr, nullptr);
  for (int i = 0; status == 0 && i < count; ++i) {
    auto* record = static_cast<uint8_t*>(file->data);
    // The buffer is used again for each row; clearing it keeps a longer name of the row before
    // from showing behind a shorter one.
    std::memset(record, 0, recordLength);
    fill(record, i);
    file->dataLen = recordLength;
    status = btrvDoOp(file, 2);
  }
  btrvClose(&file);
  return status;
}

void putNumber(uint8_t* record, std::size_t offset, int32_t v) {
  std::memcpy(record + offset, &v, sizeof v);
}

// A null text leaves the cleared bytes, which read as an empty string. The text must fit its
// segment with its terminator: at most 50 characters for a resource name.
void putText(uint8_t* record, std::size_t offset, const char* text) {
  if (text) std::strcpy(reinterpret_cast<char*>(record + offset), text);
}

}  // namespace

void helpDataTakeRecordManager() {
  btrvStatusInit();
  btrvFileListInit();
  btrvCallLockInit();
  setenv("KT_BTRV_REQUESTER", (kttest::binDir() + "/libktbtrv.so").c_str(), 1);
}

// Undoes the setup in exactly the reverse order.
void helpDataDropRecordManager() {
  unsetenv("KT_BTRV_REQUESTER");
  btrvCallLockDone();
  btrvFileListDone();
  btrvStatusDone();
}

int32_t helpDataWriteSources(const std::string& dir, const HelpSource* rows, int count) {
  const std::vector<std::vector<Seg>> keys = {{{0, 4, kInt}},
                                              {{4, 4, kInt}, {8, 4, kInt}, {12, 151, kZstring}}};
  return writeFile(dir + "/help_src.dbt", kHelpSrcRecord, kHelpSrcKey, keys, count,
                   [&](uint8_t* r, int i) {
                     putNumber(r, 0, rows[i].number);
                     putNumber(r, 4, rows[i].sourceClass);
                     putNumber(r, 8, rows[i].kind);
                     putText(r, 12, rows[i].name);
                   });
}

int32_t helpDataWriteEntries(const std::string& dir, const HelpEntry* rows, int count) {
  const Seg field{16, 4, kInt}, first{20, 4, kInt}, source{24, 4, kInt}, kind{28, 4, kInt},
      name{32, 51, kZstring}, last{83, 1, kUnbin};
  // The place in this list is the key number that lookups ask for, so new keys belong at the end.
  const std::vector<std::vector<Seg>> keys = {{first, source, kind, name, last},
                                              {field, first, source, kind, name, last},
                                              {field, first, source, last},
                                              {{0, 4, kInt}}};
  return writeFile(dir + "/help_fls.dbt", kHelpFlsRecord, kHelpFlsKey, keys, count,
                   [&](uint8_t* r, int i) {
                     const HelpEntry& e = rows[i];
                     putNumber(r, 0, e.number);
                     putNumber(r, 8, e.page);
                     putNumber(r, 12, e.fileSource);
                     putNumber(r, 16, e.field);
                     putNumber(r, 20, e.first);
                     putNumber(r, 24, e.source);
                     putNumber(r, 28, e.resourceKind);
                     putText(r, 32, e.resourceName);
                     r[83] = e.lastByte;
                   });
}

// Copied out rather than read through a cast, since the record's address need not be aligned for
// an int32_t.
int32_t helpDataNumber(const void* record, std::size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
