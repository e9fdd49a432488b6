/*
 * Keeps one process-wide pointer to the memory database's operations and runs memory-file
 * operations through it; only the pointer is stored, so the table must outlive its use.
 */
#include "btrv/btrvmemkind.h"

#include <atomic>

#include "btrv/btrvthread.h"
#include "btrv/trnlog.h"

namespace {

std::atomic<const BtrvMemoryOps*> installed{nullptr};

}  // namespace

void btrvSetMemoryOps(const BtrvMemoryOps* ops) { installed.store(ops); }

const BtrvMemoryOps* btrvMemoryOps() { return installed.load(); }

int32_t btrvMemoryOp(BtrvFile* file, BtrvOp op) {
  const BtrvMemoryOps* ops = installed.load();
  BtrvThreadStatus* st = btrvStatus();
  // Leaves before the thread's block is changed, so nothing is logged either.
  if (!ops) return st->lastStatus;
  const int32_t base = btrvSplitOp(op).base;
  st->currentFile = file;
  st->lastOp = base;
  const int32_t status = ops->serve(file, base);
  st->lastStatus = status;
  if (status != 0) btrvSetFailName(file->name);
  TrnLogRec rec;
  btrvFillLogRec(&rec, __LINE__, file->openMode);
  rec.source = "btrvfile";
  trnLogOpEx(&rec, 1);
  return status;
}
