// Transactions of a database's client, and the creation of table files
// with and without a database.
#include <cstring>

#include "btrv/btrvreq.h"
#include "btrv/core/btcoreop.h"
#include "sys/ktlhost.h"

namespace {

// Runs the operations that need no open table: begin, end and abort of a transaction, and file
// creation. Calls for a database go through send with its client, and keep stores the outcome in
// the database and reports a failure. A begin that succeeds raises the transaction depth, and
// finish lowers it again for end and abort.
constexpr int32_t kConcurrentModes = 1000;
constexpr int32_t kEndAborts = -7;

// One call without a table: empty buffers (or the given create buffers),
// the database's client.
int32_t send(const BtDatabase* db, BtrvOp op, void* pos = nullptr, void* data = nullptr,
             uint32_t* dataLen = nullptr, const char* key = nullptr) {
  // Serves as the position block when the caller has none; its content is dropped on return.
  uint8_t scratch[128] = {};
  uint32_t none = 0;
  // The length includes the terminator; without a key it is 0.
  const int32_t keyLen = key ? int32_t(std::strlen(key) + 1) : 0;
  return btrvCallEx(op, pos ? pos : scratch, data, dataLen ? dataLen : &none,
                    const_cast<char*>(key), keyLen, 0, db->slot, &db->clientId);
}

// The bookkeeping of a database-level operation.
int32_t keep(BtDatabase* db, BtrvOp op, int32_t status) {
  db->current = nullptr;
  db->lastOp = op;
  db->lastStatus = status;
  btTraceOp(db, __LINE__);
  if (status != 0) btReportError(db, kBtEventStatus, nullptr);
  return status;
}

// Lowers the depth and clears the lock bias whatever the status is.
int32_t finish(BtDatabase* db, BtrvOp op, int32_t status, int32_t message) {
  keep(db, op, status);
  --db->trnDepth;
  db->trnLockBias = 0;
  btTraceTrn(message);
  return status;
}

}  // namespace

int32_t btBeginTransaction(BtDatabase* db, int32_t mode) {
  if (!db) return -1;
  int32_t bias = 0;
  BtrvOp op = kBtrvOpBegin + mode;
  // Mode 100 sends kBtrvOpBegin + 100. Mode 1200 sends the concurrent begin with bias 200 or, with
  // noConcurrentTrn set, kBtrvOpBegin + 200 with bias 0.
  if (mode > kConcurrentModes) {
    if (btrvReqSettings()->noConcurrentTrn == 0) {
      op = kBtrvOpConcurrentBegin;
      bias = mode - kConcurrentModes;
    } else {
      op = kBtrvOpBegin + (mode - kConcurrentModes);
    }
  }
  // Recorded as a plain begin whichever variant was sent. A failure leaves depth and bias as they
  // were.
  const int32_t status = keep(db, kBtrvOpBegin, send(db, op));
  if (status != 0) return status;
  ++db->trnDepth;
  db->trnLockBias = bias;
  btTraceTrn(kKtlMsgBeginTrn);
  return 0;
}

int32_t btEndTransaction(BtDatabase* db) {
  if (!db) return -1;
  const int32_t status = send(db, kBtrvOpEnd);
  // The end is traced but not reported, and finish is left to the abort so that the depth drops
  // once. The database then shows the abort's operation and status, while the caller gets -7.
  if (status == kEndAborts) {
    db->lastOp = kBtrvOpEnd;
    db->lastStatus = status;
    btTraceOp(db, __LINE__);
    btTraceTrn(kKtlMsgEndTrn);
    btAbortTransaction(db);
    return kEndAborts;
  }
  return finish(db, kBtrvOpEnd, status, kKtlMsgEndTrn);
}

int32_t btAbortTransaction(BtDatabase* db) {
  if (!db) return -1;
  return finish(db, kBtrvOpAbort, send(db, kBtrvOpAbort), kKtlMsgAbortTrn);
}

int32_t btCreateTableFile(BtDatabase* db, const char* name, void* spec, uint32_t specLen) {
  if (!db) return -1;
  // Refused without a call or an error report.
  if (db->sqlMode) {
    db->current = nullptr;
    db->lastOp = kBtrvOpCreate;
    db->lastStatus = -1;
    return -1;
  }
  uint8_t pos[128] = {};
  // specLen is a copy, so a length written back by the call does not reach the caller.
  return keep(db, kBtrvOpCreate, send(db, kBtrvOpCreate, pos, spec, &specLen, name));
}

int32_t btCreateFileStandalone(void* table, void* spec, uint32_t* specLen) {
  auto* t = static_cast<BtTable*>(table);
  // A temporary database that only carries the status to btReportError; the call itself uses the
  // default client. The table must already hold its name.
  BtDatabase db;
  btInitDatabase(&db);
  uint32_t none = 0;
  db.lastOp = kBtrvOpCreate;
  db.lastStatus = btrvCall(kBtrvOpCreate, t->pos, spec, specLen ? specLen : &none, t->name,
                           int32_t(std::strlen(t->name) + 1), 0, kBtrvDefaultClient);
  if (db.lastStatus != 0) btReportError(&db, kBtEventStatus, nullptr);
  return db.lastStatus;
}
