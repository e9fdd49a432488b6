// The record-access API: databases, their settings, transactions, texts and
// table creation.
#include "btrv/btrvstatus.h"
#include "btrv/core/btapi.h"
#include "sys/ktlhost.h"

namespace {

constexpr int16_t kChooseSlot = -1;

// Every open ends so: the data directory set again, blob type 1.
BtDatabase* opened(BtDatabase* db, const char* dataDir) {
  if (db) {
    db->dataDir = dataDir;
    btSetBlobTypeRaw(db, 1);
  }
  return db;
}

}  // namespace

BT_API_BEGIN

BtDatabase* BtOpenDataBaseSimple(const char* dict, const char* dataDir, int32_t readOnly,
                                 BtErrorInfo* info) {
  return BtOpenDataBaseSimpleClntID(dict, dataDir, readOnly, info, kChooseSlot, nullptr);
}

BtDatabase* BtOpenDataBaseSimpleClntID(const char* dict, const char* dataDir, int32_t readOnly,
                                       BtErrorInfo* info, int32_t slot, const BtrvClientId* id) {
  return opened(bshLoginEx4(dict, nullptr, nullptr, nullptr, nullptr, 0, readOnly != 0, info,
                            dataDir, int16_t(slot), id),
                dataDir);
}

BtDatabase* BtOpenDataBaseEx2(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info, intptr_t) {
  return BtOpenDataBaseEx3(dict, dataDir, proc, alloc, release, owner, report, readOnly, info,
                           kChooseSlot, nullptr);
}

BtDatabase* BtOpenDataBaseEx3(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info, int32_t slot,
                              const BtrvClientId* id) {
  return opened(bshLoginEx4(dict, proc, alloc, release, owner, uint8_t(report), readOnly != 0, info,
                            dataDir, int16_t(slot), id),
                dataDir);
}

#ifndef KT_ISAMGATE
BtDatabase* BtOpenDataBaseEx(const char* dict, const char* dataDir, BtErrorProc proc,
                             BtAllocFn alloc, BtReleaseFn release, const char* owner,
                             int32_t report, intptr_t) {
  return BtOpenDataBaseEx3(dict, dataDir, proc, alloc, release, owner, report, 1, nullptr,
                           kChooseSlot, nullptr);
}

BtDatabase* BtOpenDataBaseHost(const char* dict, const char* dataDir, const char* owner,
                               int32_t report) {
  return BtOpenDataBaseEx3(dict, dataDir, btHostErrorProc, nullptr, nullptr, owner, report, 1,
                           nullptr, kChooseSlot, nullptr);
}
#endif

void BtCloseDataBase(BtDatabase* db) { btCloseDatabase(db); }

BtErrorInfo* BtGetErrorInfo(BtDatabase* db, int32_t* count) { return btGetErrorInfo(db, count); }

int32_t BtGetLastError(BtDatabase* db) { return db ? db->lastStatus : 0; }

int32_t BtErrorDialog(BtDatabase* db, int32_t status, int32_t flag) {
  return flag ? btErrorDialogOn(db, status) : btErrorDialogOff(db, status);
}

BtCollateFn BtSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word) {
  return btSetAltColProc(db, proc, word);
}

int32_t BtSetBlobType(BtDatabase* db, int32_t type) { return btSetBlobTypeRaw(db, type); }

BtDatabase* BtSetBlobBuffSize(BtDatabase* db, int32_t bytes) {
  btSetBlobBuffSize(db, bytes);
  return db;
}

BtDatabase* BtSetLockFlag(BtDatabase* db, int32_t bias) {
  btSetLockFlag(db, bias);
  return db;
}

BtDatabase* BtSetNoCurChangeFlag(BtDatabase* db, int32_t flag) {
  if (db) db->noCurrencyChange = uint8_t(flag);
  return db;
}

int32_t BtSetCnvMode(BtDatabase* db, int32_t mode) {
  if (!db) return 0;
  const int32_t old = db->convMode;
  db->convMode = uint8_t(mode);
  return old;
}

int32_t BtBeginTransaction(BtDatabase* db, int32_t mode) { return btBeginTransaction(db, mode); }
int32_t BtEndTransaction(BtDatabase* db) { return btEndTransaction(db); }
int32_t BtAbortTransaction(BtDatabase* db) { return btAbortTransaction(db); }
int32_t BtStopClient(intptr_t) { return btStopClient(); }
const char* BtErrorText(int32_t status) { return btrvStatusTextEx(status, 0); }

int32_t BtLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word) {
  return bshLoopTables(db, proc, word);
}

int32_t BtCreateTable(BtDatabase* db, const char* structName, const char* fileName) {
  return bshCreateFile(db, structName, fileName);
}

int32_t BtCreateTableEx(BtDatabase* db, const char* fileName, void* fileDef, int32_t length) {
  if (!db || !fileName || !fileDef || length <= 0) return -1;
  return btCreateTableFile(db, fileName, fileDef, uint32_t(length));
}
}
