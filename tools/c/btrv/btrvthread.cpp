/*
 * Keeps one status block per thread, made on demand by btrvStatus, through which the accessors
 * here reach it. File-layer code writes the outcome of an operation into the block, and
 * btrvLastFileName and btrvFillLogRec turn it into a name or a log record. An inner operation can
 * be bracketed by a save and a restore so that the outer outcome survives. The block goes away
 * through freeBlock, at the thread's end or earlier on request.
 */
#include "btrv/btrvthread.h"

#include <cstring>

#include "btrv/btrvfile.h"
#include "btrv/trnlog.h"

namespace {

const char kUnknown[] = "Unknown";

// The block itself is reached through a plain pointer, which stays
// readable while the thread's objects are destroyed; the owner frees it as
// the thread ends, before the exit steps of the main thread run.
thread_local BtrvThreadStatus* block = nullptr;

void freeBlock() {
  BtrvThreadStatus* b = block;
  if (!b) return;
  // Cleared before the callback runs, so a callback that comes back to freeBlock finds null and
  // the block is not deleted twice.
  block = nullptr;
  if (b->exitCallback) b->exitCallback(b->exitArgument);
  delete b;
}

struct BlockOwner {
  ~BlockOwner() { freeBlock(); }
};
thread_local BlockOwner owner;

// A plain count with no lock, shared by all threads: init and done must not run at the same time.
int32_t statusRefs = 0;

}  // namespace

BtrvThreadStatus* btrvStatus() {
  if (!block) {
    block = new BtrvThreadStatus{};
    static_cast<void>(&owner);  // makes the owner, so the thread's end frees the block
  }
  return block;
}

void btrvStatusThreadFree() { freeBlock(); }

void btrvStatusInit() { ++statusRefs; }

void btrvStatusDone() {
  // A done without a matching init is ignored, so the count never drops below 0.
  if (statusRefs <= 0) return;
  if (--statusRefs == 0) btrvStatusThreadFree();
}

int32_t btrvStatusRefs() { return statusRefs; }

// This pointer and those below lead into the calling thread's block and die with it; fetch them
// again after btrvStatusThreadFree.
int32_t* btrvLastStatusPtr() { return &btrvStatus()->lastStatus; }
int32_t* btrvLastOpPtr() { return &btrvStatus()->lastOp; }
void** btrvLastFilePtr() { return &btrvStatus()->currentFile; }
char* btrvFailNameBuf() { return btrvStatus()->failName; }
int32_t* btrvInTransactionPtr() { return &btrvStatus()->inTransaction; }
int32_t* btrvTrnRetryCountPtr() { return &btrvStatus()->trnRetries; }
uint8_t* btrvUseTrnMgrPtr() { return &btrvStatus()->useTrnMgr; }
void btrvSetUseTrnMgr(uint8_t use) { btrvStatus()->useTrnMgr = use; }

void btrvSetFailName(const char* name) {
  char* out = btrvStatus()->failName;
  if (name == out) return;
  const size_t len = name ? strnlen(name, PATH_MAX - 1) : 0;
  // memmove, because name may point into the failure name itself, where the ranges can overlap.
  std::memmove(out, name ? name : "", len);
  out[len] = '\0';
}

void btrvSaveStatus(BtrvSavedStatus* saved) {
  const BtrvThreadStatus* st = btrvStatus();
  *saved = {st->lastOp, st->lastStatus, st->currentFile};
}

void btrvRestoreStatus(const BtrvSavedStatus* saved) {
  BtrvThreadStatus* st = btrvStatus();
  st->lastOp = saved->lastOp;
  st->lastStatus = saved->lastStatus;
  st->currentFile = saved->currentFile;
}

void btrvSaveStatusEx(BtrvSavedStatusEx* saved) {
  btrvSaveStatus(&saved->status);
  std::memcpy(saved->failName, btrvStatus()->failName, PATH_MAX);
}

void btrvRestoreStatusEx(const BtrvSavedStatusEx* saved) {
  btrvRestoreStatus(&saved->status);
  std::memcpy(btrvStatus()->failName, saved->failName, PATH_MAX);
}

const char* btrvLastFileName() {
  const BtrvThreadStatus* st = btrvStatus();
  // The order of the tests matters: currentFile may hold a name text instead of a BtrvFile, and
  // the cast to BtrvFile further down is reached only after failures, null, close and create are
  // ruled out.
  if (st->lastStatus != 0) return st->failName;
  if (!st->currentFile) return kUnknown;
  if (st->lastOp == kBtrvOpClose || st->lastOp == kBtrvOpCreate)
    return static_cast<const char*>(st->currentFile);
  const char* name = static_cast<const BtrvFile*>(st->currentFile)->name;
  return name ? name : kUnknown;
}

void btrvFillLogRec(TrnLogRec* rec, int32_t line, int32_t mode) {
  const BtrvThreadStatus* st = btrvStatus();
  *rec = TrnLogRec{
      st->lastOp, btrvLastFileName(), st->lastStatus, 0, st->inTransaction, "btrvfile", line, 0,
      mode};
}
