/*
 * Answers the extra lock bias for an operation from the thread's block: the flag and open mode are
 * tested first, then the base code.
 */
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"

namespace {

bool takesBias(int32_t base) {
  return (base >= 5 && base <= 13) || (base >= 33 && base <= 39) || base == 23 || base == 24 ||
         base == 44;
}

}  // namespace

int32_t btrvTrnLockBias(const BtrvFile* file, BtrvOp op) {
  const BtrvThreadStatus* st = btrvStatus();
  if (!st->inTransaction || (file && file->openMode != 0)) return 0;
  return takesBias(btrvSplitOp(op).base) ? st->lockBias : 0;
}
