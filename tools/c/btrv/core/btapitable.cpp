// The record-access API: tables and their records.
#include <cstring>

#include "btrv/core/btapi.h"

namespace {

constexpr int32_t kNoTable = -1;

BtStrucTable* strucTable(BtTable* t) { return reinterpret_cast<BtStrucTable*>(t); }

// A table of an SQL-mode database: the file itself, no structure.
BtTable* openPlain(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                   const char* fileName) {
  auto* t = reinterpret_cast<BtStrucTable*>(BtOpenFileEx(
      db, sizeof(BtStrucTable), fileName ? fileName : structName, "", mode, db->blobType, nullptr));
  if (!t) return nullptr;
  t->table.keyNum = keyNum;
  t->strucP = nullptr;
  t->hasCurrent = 0;
  fldInitBindings(t);
  return &t->table;
}

bool hasBlob(const BtTable* t) { return t->blob != nullptr; }

}  // namespace

BT_API_BEGIN

BtTable* BtOpenTable(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                     const char* fileName) {
  if (!db) return nullptr;
  if (!db->dictTable) return openPlain(db, structName, mode, keyNum, fileName);
  BtStrucTable* t = tblOpen(db, structName, mode, keyNum, fileName);
  return t ? &t->table : nullptr;
}

void BtCloseTable(BtTable* t) { tblClose(strucTable(t)); }

int32_t BtFetchNext(BtTable* t) { return tblFetch(strucTable(t), 6); }
int32_t BtFetchPrev(BtTable* t) { return tblFetch(strucTable(t), 7); }
int32_t BtGetEQ(BtTable* t) { return tblGetByKey(strucTable(t), 5); }
int32_t BtGetGE(BtTable* t) { return tblGetByKey(strucTable(t), 9); }
int32_t BtGetLE(BtTable* t) { return tblGetByKey(strucTable(t), 11); }
int32_t BtGetGT(BtTable* t) { return tblGetByKey(strucTable(t), 8); }
int32_t BtGetLT(BtTable* t) { return tblGetByKey(strucTable(t), 10); }
int32_t BtUpdate(BtTable* t) { return tblWrite(strucTable(t), 3, -1); }
int32_t BtInsert(BtTable* t) { return tblWrite(strucTable(t), 2, -1); }
int32_t BtDelete(BtTable* t) { return tblDelete(strucTable(t)); }
void BtReset(BtTable* t) { tblReset(strucTable(t)); }
int32_t BtGetPos(BtTable* t, int32_t* position) { return tblGetPos(strucTable(t), position); }
int32_t BtGetDirect(BtTable* t, int32_t position) { return tblGetDirect(strucTable(t), position); }
int32_t BtReleasePos(BtTable*, int32_t) { return 0; }

int32_t BtChangeKeyPath(BtTable* t, int32_t keyNum) {
  if (!t || keyNum < -1 || keyNum > kBtMaxKeyNum) return 0;
  const int32_t old = t->keyNum;
  t->keyNum = keyNum;
  return old;
}

// isamgate's callers get the record's bytes zeroed and nothing more: no
// NUMERIC field is set to a zero value.
void BtClearRecordBuff(BtTable* t) {
#ifdef KT_ISAMGATE
  if (t && t->record && t->recordSize > 0) std::memset(t->record, 0, size_t(t->recordSize));
#else
  if (t) StrucClearRecord(strucTable(t)->strucP, t->record, t->recordSize);
#endif
}

void* BtGetRecBuffer(BtTable* t, int32_t* length) {
  if (!t) return nullptr;
  if (length) *length = t->fixedLen;
  return t->record;
}

void* BtGetVarlenInfo(BtTable* t, int32_t* size) {
  if (!t || hasBlob(t)) return nullptr;
  if (size) *size = t->recordSize - t->fixedLen;
  return static_cast<unsigned char*>(t->record) + t->fixedLen;
}

int32_t BtGetVarlenSize(BtTable* t) {
  if (!t || hasBlob(t)) return 0;
  return int32_t(t->dataLen) - t->fixedLen;
}

BtTable* BtSetVarlenSize(BtTable* t, int32_t size) {
  if (t && !hasBlob(t) && size >= 0 && size <= t->recordSize - t->fixedLen)
    t->dataLen = uint32_t(t->fixedLen + size);
  return t;
}

int32_t BtUnlock(BtTable* t, int32_t keyNum, int32_t position) {
  return t ? btUnlock(t, keyNum, position) : kNoTable;
}
}
