// The dictionary read through the database's dictionary table: a
// structure's records, and the walk over the 'f' records.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btdictrec.h"

namespace {

using namespace btdict;

// Reads table definitions out of the dictionary table with keyed gets. bshGetStruct finds the 'f'
// record by name, takes the file id from its first four bytes and lets readList collect the
// matching 'd' and 'k' records into two rings, which bshFreeStructRecs releases. bshLoopTables
// visits the 'f' records in name order and calls back for each. All of them share the one record
// buffer, key buffer and position of db->dictTable, so whatever must outlive the next get is
// copied out first.
constexpr int32_t kByName = 1;
constexpr int32_t kByFile = 2;
constexpr int32_t kEndOfFile = 9;
constexpr int32_t kNotFound = 4;

// The letter of the current record; 0 for records too short to hold one.
uint8_t letterOf(const BtTable* t) {
  return t->fixedLen > int32_t(kLetterAt) ? static_cast<const uint8_t*>(t->record)[kLetterAt] : 0;
}

// The key buffer holds the bytes (cut to the key length), zero beyond.
void setKey(BtTable* t, const void* bytes, size_t n) {
  // Without the clearing, bytes of an earlier, longer search would stay in the key and change
  // where the get lands.
  std::memset(t->key, 0, size_t(t->keyLen));
  std::memcpy(t->key, bytes, std::min(n, size_t(t->keyLen)));
}

// A get on the dictionary table with the key number for it.
int32_t dictGet(BtTable* t, int32_t keyNum, BtrvOp op) {
  const int32_t kept = t->keyNum;
  // btGet takes the key number from the table, so it is swapped for this one call and put back
  // whatever the status.
  t->keyNum = keyNum;
  const int32_t status = btGet(t, op, 0);
  t->keyNum = kept;
  return status;
}

// A copy of the current record (87 bytes, the rest zero).
void copyRecord(uint8_t (&out)[kBshRecordLen], const BtTable* t) {
  std::memset(out, 0, sizeof out);
  // A record with a 40-byte fixed part fills 40 bytes and leaves 47 zero, so the fixed offsets can
  // be read without a length check.
  std::memcpy(out, t->record, std::min<size_t>(kBshRecordLen, size_t(t->fixedLen)));
}

int freeRec(void* element) {
  auto* rec = static_cast<BshRec*>(element);
  rec->db->release(rec);
  return 0;
}

// Appends the 'd' or 'k' records of the file in number order; 0 at the
// normal end (9, 4, another file or letter), else the status.
int32_t readList(BtDatabase* db, RingList* list, int32_t fileId, char letter) {
  BtTable* t = db->dictTable;
  // File id, letter and two zero bytes: the smallest key for that pair, so the greater-or-equal
  // get (9) lands on the first record of the list and get next (6) goes on from there.
  uint8_t key[7] = {};
  std::memcpy(key, &fileId, 4);
  key[4] = uint8_t(letter);
  setKey(t, key, sizeof key);
  for (int32_t status = dictGet(t, kByFile, 9);; status = dictGet(t, kByFile, 6)) {
    if (status == kEndOfFile || status == kNotFound) {
      db->lastStatus = 0;
      return 0;
    }
    if (status != 0) return status;
    uint8_t r[kBshRecordLen];
    copyRecord(r, t);
    // The first record of another file or letter ends the list, so a file with no such records
    // gives an empty list and 0.
    if (r[kLetterAt] != uint8_t(letter) || get32(r + kOwnerFileAt) != fileId) return 0;
    auto* rec = static_cast<BshRec*>(db->alloc(sizeof(BshRec)));
    // Records appended so far stay in the ring; bshGetStruct releases them when it sees the
    // failure.
    if (!rec) {
      db->lastStatus = -1;
      btReportError(db, kBtEventNoMemory, const_cast<char*>("AddInList"));
      return -1;
    }
    rec->db = db;
    std::memcpy(rec->bytes, r, sizeof r);
    ringAppend(list, rec);
  }
}

int32_t countOne(const BshTableInfo*, intptr_t count) {
  ++*reinterpret_cast<int32_t*>(count);
  return 0;
}

}  // namespace

BshStructRecs* bshGetStruct(BtDatabase* db, const char* name) {
  if (!db || !db->dictTable || !name) return nullptr;
  BtTable* t = db->dictTable;
  auto* recs = static_cast<BshStructRecs*>(db->alloc(sizeof(BshStructRecs)));
  if (!recs) {
    db->lastStatus = -1;
    btReportError(db, kBtEventNoMemory, const_cast<char*>("bshGetStruct"));
    return nullptr;
  }
  // Both rings are set up before the first exit that calls bshFreeStructRecs, which clears them
  // even when they are empty.
  ringInit(&recs->fields, 0, int32_t(offsetof(BshRec, link)));
  ringInit(&recs->keys, 0, int32_t(offsetof(BshRec, link)));
  uint8_t key[1 + kNameBytes] = {'f'};
  // A name longer than 13 bytes is cut, and a shorter one is padded by the zeros of the
  // initializer.
  std::memcpy(key + 1, name, strnlen(name, kNameBytes));
  setKey(t, key, sizeof key);
  if (dictGet(t, kByName, 5) != 0) {
    bshFreeStructRecs(recs, db);
    return nullptr;
  }
  copyRecord(recs->file, t);
  const int32_t fileId = get32(recs->file);
  if (readList(db, &recs->fields, fileId, 'd') != 0 ||
      readList(db, &recs->keys, fileId, 'k') != 0) {
    bshFreeStructRecs(recs, db);
    return nullptr;
  }
  return recs;
}

void bshFreeStructRecs(BshStructRecs* recs, BtDatabase* db) {
  if (!recs || !db) return;
  ringClear(&recs->fields, freeRec);
  ringClear(&recs->keys, freeRec);
  db->release(recs);
}

int32_t bshLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word) {
  if (!db || !db->dictTable) return -1;
  BtTable* t = db->dictTable;
  const uint8_t key[2] = {'f', 0};
  setKey(t, key, sizeof key);
  int32_t status = dictGet(t, kByName, 9);
  while (status == 0 && letterOf(t) == 'f') {
    int32_t position = 0;
    // The position is taken before the callback, which may itself move the dictionary table.
    if ((status = btGetPosition(t, &position)) != 0) break;
    if (proc) {
      uint8_t r[kBshRecordLen];
      copyRecord(r, t);
      BshTableInfo info{};
      const auto* text = reinterpret_cast<const char*>(r);
      std::memcpy(info.name, r + kFileNameAt, strnlen(text + kFileNameAt, kNameBytes));
      info.id = get32(r);
      info.flags = int16_t(get16(r + kFileFlagsAt));
      info.maxVarLen = get16(r + kMaxVarLenAt);
      std::memcpy(info.contents, r + kFileContentsAt,
                  strnlen(text + kFileContentsAt, kFileContentsLen));
      // A nonzero answer ends the walk early and still gives 0, the same as a full walk.
      if (proc(&info, word) != 0) return 0;
    }
    const int32_t keyNum = t->keyNum;
    t->keyNum = kByName;
    // Goes back to the saved record on the name key, so that the get next below follows this table
    // in name order wherever the callback left the position.
    status = btGetDirect(t, position, 0);
    t->keyNum = keyNum;
    if (status == 0) status = dictGet(t, kByName, 6);
  }
  if (status == kEndOfFile) {
    db->lastStatus = 0;
    return 0;
  }
  return status;
}

int32_t bshCountTables(BtDatabase* db) {
  if (!db || !db->dictTable) return -1;
  int32_t count = 0;
  bshLoopTables(db, countOne, reinterpret_cast<intptr_t>(&count));
  db->lastStatus = 0;
  return count;
}
