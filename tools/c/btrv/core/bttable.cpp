// Dictionary-mode tables: opened for a structure and checked against it,
// read and written with the current-record flag kept.
#include <algorithm>
#include <cstring>

#include "btrv/core/btfield.h"
#include "btrv/core/btstruct.h"

namespace {

// Opens a file for a structure and then moves data between bound variables, record and key buffer
// around each operation. An opened table joins its structure's list and holds one reference to it,
// which tblClose gives back. Reads pass through afterRead, and the hasCurrent flag it sets decides
// whether tblFetch steps on or starts from an end of the file.
constexpr int32_t kEndOfFile = 9;

BtTable* plain(BtStrucTable* t) { return &t->table; }

// A successful read sets the current-record flag and fills the bound
// variables.
int32_t afterRead(BtStrucTable* t, int32_t status) {
  if (status == 0) {
    t->hasCurrent = 1;
    fldPullBound(t);
  }
  return status;
}

}  // namespace

void tblBuildKey(BtStrucTable* t) {
  if (!t || !t->strucP) return;
  BtTable* b = plain(t);
  const BtStruct* s = t->strucP;
  BtKeySegIter it;
  if (StrucKeySegFirst(&it, s, b->keyNum) != 0) return;
  auto* key = static_cast<uint8_t*>(b->key);
  const auto* record = static_cast<const uint8_t*>(b->record);
  int32_t at = 0;
  while (const BtStrucSeg* seg = StrucKeySegNext(&it)) {
    if (seg->field < 0) continue;
    const BtStrucField& f = s->fields[seg->field];
    // The last two limits can be zero or negative, hence the test before the cast to size_t. A
    // 10-byte segment over a 6-byte field copies 6 bytes and still moves on by 10.
    const int32_t n =
        std::min<int32_t>({seg->size, f.size, b->keyLen - at, b->recordSize - f.offset});
    if (n > 0) std::memcpy(key + at, record + f.offset, size_t(n));
    at += seg->size;
    if (at >= b->keyLen) break;
  }
}

BtStrucTable* tblOpenStruct(BtDatabase* db, BtStruct* s, int32_t mode, int32_t keyNum,
                            const char* fileName) {
  if (!db || !s) return nullptr;
  const int32_t room = db->blobRoom;
  // Set only for the duration of the open; the old value is put back below on success and failure
  // alike.
  if (s->varRoom) db->blobRoom = s->varRoom;
  const bool blobWanted = s->blobKind == 2 || db->blobType;
  void* stat = nullptr;
  auto* t = reinterpret_cast<BtStrucTable*>(
      BtOpenFileEx(db, sizeof(BtStrucTable), fileName ? fileName : s->name,
                   s->owner[0] ? s->owner : db->owner, mode, blobWanted, &stat));
  if (t) {
    fldInitBindings(t);
    BtMismatch mismatch;
    if (!db->sqlMode && StrucCheckFile(&mismatch, plain(t), s, stat, false) != 0) {
      // The table has not joined the structure's list yet, so the file is closed directly and not
      // through tblDetach.
      btCloseTableFile(plain(t));
      t = nullptr;
    } else {
      t->table.keyNum = keyNum;
      ringAppend(&s->tables, t);
      // No reference is added here: on success the caller's own passes to the table, and on
      // failure the caller keeps it.
      t->strucP = s;
      t->hasCurrent = 0;
      StrucClearRecord(s, t->table.record, t->table.recordSize);
    }
  }
  db->release(stat);
  db->blobRoom = room;
  return t;
}

BtStrucTable* tblOpen(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                      const char* fileName) {
  BtStruct* s = StrucGetByName(db, structName);
  if (!s) return nullptr;
  BtStrucTable* t = tblOpenStruct(db, s, mode, keyNum, fileName);
  // Gives back the reference StrucGetByName took, as no table holds it.
  if (!t) StrucRelease(s);
  return t;
}

int32_t tblDetach(BtStrucTable* t) {
  if (!t) return -1;
  if (t->strucP) ringRemove(&t->strucP->tables, t);
  fldUnbindAll(t);
  return btCloseTableFile(plain(t));
}

int32_t tblClose(BtStrucTable* t) {
  if (!t) return -1;
  // Fetched first, because t is not touched after the detach. The release comes last: if it frees
  // the structure, this table is already off its list and is not closed twice.
  BtStruct* s = t->strucP;
  const int32_t status = tblDetach(t);
  StrucRelease(s);
  return status;
}

int32_t tblFetch(BtStrucTable* t, BtrvOp op) {
  if (!t) return -1;
  if (!t->hasCurrent) op = op == 7 ? 13 : 12;
  const int32_t status = btGet(plain(t), op, 0);
  // After the end, the next fetch starts over: op 6 is sent as 12, op 7 as 13.
  if (status == kEndOfFile) t->hasCurrent = 0;
  return afterRead(t, status);
}

int32_t tblGetByKey(BtStrucTable* t, BtrvOp op) {
  if (!t) return -1;
  // Must precede tblBuildKey, which reads the key from the record and would otherwise miss new
  // values in the variables.
  fldPushBound(t);
  tblBuildKey(t);
  return afterRead(t, btGet(plain(t), op, 0));
}

int32_t tblGetOp(BtStrucTable* t, BtrvOp op) {
  if (!t) return -1;
  return afterRead(t, btGet(plain(t), op, 0));
}

int32_t tblGetDirect(BtStrucTable* t, int32_t position) {
  if (!t) return -1;
  return afterRead(t, btGetDirect(plain(t), position, 0));
}

int32_t tblGetPos(BtStrucTable* t, int32_t* position) {
  if (!t) return -1;
  return btGetPosition(plain(t), position);
}

int32_t tblWrite(BtStrucTable* t, BtrvOp op, int32_t length) {
  if (!t) return -1;
  fldPushBound(t);
  const int32_t status = btWrite(plain(t), op, length);
  // The variables are not filled again, as the record was just taken from them.
  if (status == 0) t->hasCurrent = 1;
  return status;
}

int32_t tblDelete(BtStrucTable* t) {
  if (!t) return -1;
  // Leaves hasCurrent alone, so a following tblFetch sends its op unchanged.
  return btDelete(plain(t));
}

int32_t tblReset(BtStrucTable* t) {
  if (!t) return -1;
  // Only local state changes; nothing is sent to the record manager.
  t->table.db->lastStatus = 0;
  t->hasCurrent = 0;
  return 0;
}
