// The exports of databases, their settings, transactions, texts and table
// creation.
#include "exportguard.h"

namespace {

// The answer of the status exports here when the forward throws; exports returning pointers answer
// null instead, and a few return 0 or an empty text. A value the library returns normally is
// passed on unchanged, even if it equals this one.
constexpr int32_t kFailed = -1;

}  // namespace

// The btapi qualifier in the forward is essential: export and library function share a name, and
// an unqualified call would find the export itself and recurse.
BtDatabase* BtOpenDataBaseSimple(const char* dict, const char* dataDir, int32_t readOnly,
                                 BtErrorInfo* info) {
  return guarded(nullptr,
                 [&] { return btapi::BtOpenDataBaseSimple(dict, dataDir, readOnly, info); });
}

BtDatabase* BtOpenDataBaseSimpleClntID(const char* dict, const char* dataDir, int32_t readOnly,
                                       BtErrorInfo* info, int32_t slot, const BtrvClientId* id) {
  return guarded(nullptr, [&] {
    return btapi::BtOpenDataBaseSimpleClntID(dict, dataDir, readOnly, info, slot, id);
  });
}

// Takes the caller's error, allocation and release callbacks and passes them on untouched, as it
// does the last word.
BtDatabase* BtOpenDataBaseEx2(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info,
                              intptr_t unused) {
  return guarded(nullptr, [&] {
    return btapi::BtOpenDataBaseEx2(dict, dataDir, proc, alloc, release, owner, report, readOnly,
                                    info, unused);
  });
}

// Differs from BtOpenDataBaseEx2 in its tail: a slot and a client id take the place of the unused
// word.
BtDatabase* BtOpenDataBaseEx3(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info, int32_t slot,
                              const BtrvClientId* id) {
  return guarded(nullptr, [&] {
    return btapi::BtOpenDataBaseEx3(dict, dataDir, proc, alloc, release, owner, report, readOnly,
                                    info, slot, id);
  });
}

// With no return value, an exception during closing is dropped and the caller gets no sign of it.
void BtCloseDataBase(BtDatabase* db) {
  guardedVoid([&] { btapi::BtCloseDataBase(db); });
}

// The guard does not write *count when the forward throws, so check the returned pointer before
// using the count.
BtErrorInfo* BtGetErrorInfo(BtDatabase* db, int32_t* count) {
  return guarded(nullptr, [&] { return btapi::BtGetErrorInfo(db, count); });
}

// Answers 0, not kFailed, when the forward throws.
int32_t BtGetLastError(BtDatabase* db) {
  return guarded(0, [&] { return btapi::BtGetLastError(db); });
}

int32_t BtErrorDialog(BtDatabase* db, int32_t status, int32_t flag) {
  return guarded(0, [&] { return btapi::BtErrorDialog(db, status, flag); });
}

BtCollateFn BtSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word) {
  return guarded(nullptr, [&] { return btapi::BtSetAltColProc(db, proc, word); });
}

int32_t BtSetBlobType(BtDatabase* db, int32_t type) {
  return guarded(kFailed, [&] { return btapi::BtSetBlobType(db, type); });
}

int32_t BtSetCnvMode(BtDatabase* db, int32_t mode) {
  return guarded(0, [&] { return btapi::BtSetCnvMode(db, mode); });
}

// Success and failure are told by the pointer here and in the two settings below: null is the
// answer to an exception.
BtDatabase* BtSetBlobBuffSize(BtDatabase* db, int32_t bytes) {
  return guarded(nullptr, [&] { return btapi::BtSetBlobBuffSize(db, bytes); });
}

BtDatabase* BtSetLockFlag(BtDatabase* db, int32_t bias) {
  return guarded(nullptr, [&] { return btapi::BtSetLockFlag(db, bias); });
}

BtDatabase* BtSetNoCurChangeFlag(BtDatabase* db, int32_t flag) {
  return guarded(nullptr, [&] { return btapi::BtSetNoCurChangeFlag(db, flag); });
}

// The guard undoes nothing. After an exception here, or in ending or aborting, the transaction is
// in whatever state the library left it.
int32_t BtBeginTransaction(BtDatabase* db, int32_t mode) {
  return guarded(kFailed, [&] { return btapi::BtBeginTransaction(db, mode); });
}

int32_t BtEndTransaction(BtDatabase* db) {
  return guarded(kFailed, [&] { return btapi::BtEndTransaction(db); });
}

int32_t BtAbortTransaction(BtDatabase* db) {
  return guarded(kFailed, [&] { return btapi::BtAbortTransaction(db); });
}

int32_t BtStopClient(intptr_t unused) {
  return guarded(kFailed, [&] { return btapi::BtStopClient(unused); });
}

// If an exception thrown by proc passes through the library, it ends at this guard too and the
// caller sees kFailed.
int32_t BtLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word) {
  return guarded(kFailed, [&] { return btapi::BtLoopTables(db, proc, word); });
}

int32_t BtCreateTable(BtDatabase* db, const char* structName, const char* fileName) {
  return guarded(kFailed, [&] { return btapi::BtCreateTable(db, structName, fileName); });
}

int32_t BtCreateTableEx(BtDatabase* db, const char* fileName, void* fileDef, int32_t length) {
  return guarded(kFailed, [&] { return btapi::BtCreateTableEx(db, fileName, fileDef, length); });
}

// The fallback is a string literal with static storage, so the pointer stays valid and can be
// printed without a null test.
const char* BtErrorText(int32_t status) {
  return guarded("", [&] { return btapi::BtErrorText(status); });
}
