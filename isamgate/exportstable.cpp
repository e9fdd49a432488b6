// The exports of tables and their records.
#include "exportguard.h"

namespace {

// isamgate.h gives callers -1 as the failure answer of the status calls, so this value is part of
// the interface. Calls that fail with 0 or null pass that to guarded directly.
constexpr int32_t kFailed = -1;

}  // namespace

BtTable* BtOpenTable(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                     const char* fileName) {
  // The btapi:: qualifier is needed: the plain name would find this export itself. The first
  // argument is the answer for a failed call.
  return guarded(nullptr,
                 [&] { return btapi::BtOpenTable(db, structName, mode, keyNum, fileName); });
}

void BtCloseTable(BtTable* t) {
  guardedVoid([&] { btapi::BtCloseTable(t); });
}

// A caller's loop has to stop on -1 as well as on status 9, the end of the file; a null handle
// answers -1 every time.
int32_t BtFetchNext(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtFetchNext(t); });
}

int32_t BtFetchPrev(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtFetchPrev(t); });
}

int32_t BtGetEQ(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtGetEQ(t); });
}

int32_t BtGetGE(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtGetGE(t); });
}

int32_t BtGetLE(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtGetLE(t); });
}

int32_t BtGetGT(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtGetGT(t); });
}

int32_t BtGetLT(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtGetLT(t); });
}

int32_t BtUpdate(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtUpdate(t); });
}

int32_t BtInsert(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtInsert(t); });
}

int32_t BtDelete(BtTable* t) {
  return guarded(kFailed, [&] { return btapi::BtDelete(t); });
}

// Only the returned status has a fallback here. After -1 the content of *position means nothing.
int32_t BtGetPos(BtTable* t, int32_t* position) {
  return guarded(kFailed, [&] { return btapi::BtGetPos(t, position); });
}

int32_t BtGetDirect(BtTable* t, int32_t position) {
  return guarded(kFailed, [&] { return btapi::BtGetDirect(t, position); });
}

int32_t BtUnlock(BtTable* t, int32_t keyNum, int32_t position) {
  return guarded(kFailed, [&] { return btapi::BtUnlock(t, keyNum, position); });
}

void BtReset(BtTable* t) {
  guardedVoid([&] { btapi::BtReset(t); });
}

int32_t BtReleasePos(BtTable* t, int32_t position) {
  return guarded(0, [&] { return btapi::BtReleasePos(t, position); });
}

// An answer of 0 is ambiguous: the previous key may have been 0, the key number may have been
// refused, or the call may have failed.
int32_t BtChangeKeyPath(BtTable* t, int32_t keyNum) {
  return guarded(0, [&] { return btapi::BtChangeKeyPath(t, keyNum); });
}

void BtClearRecordBuff(BtTable* t) {
  guardedVoid([&] { btapi::BtClearRecordBuff(t); });
}

void* BtGetRecBuffer(BtTable* t, int32_t* length) {
  return guarded(nullptr, [&] { return btapi::BtGetRecBuffer(t, length); });
}

void* BtGetVarlenInfo(BtTable* t, int32_t* size) {
  return guarded(nullptr, [&] { return btapi::BtGetVarlenInfo(t, size); });
}

int32_t BtGetVarlenSize(BtTable* t) {
  return guarded(0, [&] { return btapi::BtGetVarlenSize(t); });
}

// Failure answers null although the table still exists, so a caller that overwrites its only
// handle with the answer can no longer close the table.
BtTable* BtSetVarlenSize(BtTable* t, int32_t size) {
  return guarded(nullptr, [&] { return btapi::BtSetVarlenSize(t, size); });
}
