// The calling thread's record-access status: the outcome of its last
// file-layer operation, its transaction state and the name of the file
// whose operation failed last.
//
// Each thread has its own block, zero-filled, made on its first use by
// btrvStatus.  btrvStatusThreadFree calls the block's exit callback with
// its argument and frees it; a thread that ends without calling it frees
// its block the same way as it ends.  btrvStatusInit and btrvStatusDone
// count the references of the runtime start; the last done frees the
// calling thread's block.
//
// The current file is the BtrvFile of the last operation; after an open
// that failed, a create and a close (last operation 0 with a non-zero
// status, 14 and 1) it is a name text instead.  The failure name holds
// PATH_MAX bytes, so every name an open accepts fits whole.
//
// btrvLastFileName is the name for messages: the failure name after a
// failed operation; the current file's name text after 1 and 14; otherwise
// the current file's name; "Unknown" when there is none.
#pragma once

#include <climits>
#include <cstdint>

struct TrnLogRec;

typedef void (*BtrvThreadExitFn)(intptr_t argument);

struct BtrvThreadStatus {
  int32_t lastStatus;
  int32_t lastOp;  // base code: no lock bias, no modifiers
  int32_t inTransaction;
  int32_t lockBias;  // added inside the current concurrent transaction
  void* currentFile;
  uint8_t useTrnMgr;
  char failName[PATH_MAX];
  intptr_t exitArgument;
  BtrvThreadExitFn exitCallback;
  int32_t trnRetries;  // the transaction runner's counter
};

BtrvThreadStatus* btrvStatus();
void btrvStatusThreadFree();
void btrvStatusInit();
void btrvStatusDone();
int32_t btrvStatusRefs();

int32_t* btrvLastStatusPtr();
int32_t* btrvLastOpPtr();
void** btrvLastFilePtr();
char* btrvFailNameBuf();
int32_t* btrvInTransactionPtr();
int32_t* btrvTrnRetryCountPtr();
uint8_t* btrvUseTrnMgrPtr();
void btrvSetUseTrnMgr(uint8_t use);

// Copies the name (null: the empty text) into the failure name, cut to its
// size.
void btrvSetFailName(const char* name);

// What an inner operation must not overwrite for the outer one's report.
struct BtrvSavedStatus {
  int32_t lastOp;
  int32_t lastStatus;
  void* currentFile;
};
struct BtrvSavedStatusEx {
  BtrvSavedStatus status;
  char failName[PATH_MAX];
};

void btrvSaveStatus(BtrvSavedStatus* saved);
void btrvRestoreStatus(const BtrvSavedStatus* saved);
void btrvSaveStatusEx(BtrvSavedStatusEx* saved);
void btrvRestoreStatusEx(const BtrvSavedStatusEx* saved);

const char* btrvLastFileName();

// A log record of the thread's last operation: operation and status from
// the block, the file by the btrvLastFileName rule, count 0, the
// in-transaction flag, source unit "btrvfile", the line and the mode.
void btrvFillLogRec(TrnLogRec* rec, int32_t line, int32_t mode);
