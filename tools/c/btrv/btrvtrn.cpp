// Begin, end and abort of a transaction through the call gate, and the
// lock bias that operations inside one add.
#include "btrv/btrvtrn.h"

#include "btrv/btrvfile.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/trnlog.h"

namespace {

constexpr BtrvOp kConcurrent = 1000;

bool takesBias(int32_t base) {
  return (base >= 5 && base <= 13) || (base >= 33 && base <= 39) || base == 23 || base == 24 ||
         base == 44;
}

// One transaction call: no file, an empty data buffer and key.
int32_t transactionCall(BtrvOp op, BtrvOp sent, uint16_t slot) {
  BtrvThreadStatus* st = btrvStatus();
  // With no file and an empty failure name, btrvLastFileName gives an empty text after a failure
  // and "Unknown" after a success.
  st->currentFile = nullptr;
  btrvSetFailName(nullptr);
  // Records the base code, not the one sent: a concurrent begin goes out as 1019 but is kept as
  // 19.
  st->lastOp = op;
  unsigned char pos[128] = {};
  char none[1] = {};
  uint32_t len = 0;
  const int32_t status = btrvCall(sent, pos, none, &len, none, 0, 0, slot);
  st->lastStatus = status;
  if (status != 0) btrvLogLastOp("btrvfile", __LINE__, 0);
  return status;
}

}  // namespace

int32_t btrvBeginTransaction(int32_t mode, uint16_t slot) {
  BtrvThreadStatus* st = btrvStatus();
  const int32_t biasBefore = st->lockBias;
  // A plain begin must not inherit the bias of an earlier concurrent transaction.
  st->lockBias = 0;
  BtrvOp sent = kBtrvOpBegin + mode;
  if (mode >= kConcurrent) {
    // Mode 1300 leaves a rest of 300: normally 1019 is sent and the bias becomes 300; with
    // noConcurrentTrn set, 319 is sent and the bias stays 0.
    const int32_t rest = mode - kConcurrent;
    if (btrvReqSettings()->noConcurrentTrn == 0) {
      st->lockBias = rest;
      sent = kConcurrent + kBtrvOpBegin;
    } else {
      sent = kBtrvOpBegin + rest;
    }
  }
  const int32_t status = transactionCall(kBtrvOpBegin, sent, slot);
  if (status != 0) {
    // The flag was not touched, so a transaction already open goes on with its former bias.
    st->lockBias = biasBefore;
    return status;
  }
  trnLogBeginTransaction();
  st->inTransaction = 1;
  btrvNotifyOp(kBtrvOpBegin, slot);
  return 0;
}

int32_t btrvBeginTran(int32_t mode) { return btrvBeginTransaction(mode, kBtrvDefaultClient); }

int32_t btrvEndTransaction(uint16_t slot) {
  const int32_t status = transactionCall(kBtrvOpEnd, kBtrvOpEnd, slot);
  BtrvThreadStatus* st = btrvStatus();
  if (status != 0) {
    // The abort's own status is dropped. It also overwrites lastOp and lastStatus, so the end's
    // values are put back for the caller's report.
    btrvAbortTransaction(slot);
    st->lastOp = kBtrvOpEnd;
    st->lastStatus = status;
    return status;
  }
  // The flag changes before the handlers are notified, so they see the thread outside the
  // transaction. lockBias keeps its value, but btrvTrnLockBias tests the flag first.
  st->inTransaction = 0;
  trnLogEndTransaction(0);
  btrvNotifyOp(kBtrvOpEnd, slot);
  return 0;
}

int32_t btrvEndTran() { return btrvEndTransaction(kBtrvDefaultClient); }

int32_t btrvAbortTransaction(uint16_t slot) {
  const int32_t status = transactionCall(kBtrvOpAbort, kBtrvOpAbort, slot);
  if (status != 0) return status;
  btrvStatus()->inTransaction = 0;
  trnLogEndTransaction(1);
  btrvNotifyOp(kBtrvOpAbort, slot);
  return 0;
}

int32_t btrvAbortTran() { return btrvAbortTransaction(kBtrvDefaultClient); }

int32_t btrvTrnLockBias(const BtrvFile* file, BtrvOp op) {
  const BtrvThreadStatus* st = btrvStatus();
  // A null file skips the open-mode test and can still get the bias.
  if (!st->inTransaction || (file && file->openMode != 0)) return 0;
  return takesBias(btrvSplitOp(op).base) ? st->lockBias : 0;
}
