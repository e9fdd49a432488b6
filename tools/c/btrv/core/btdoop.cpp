// The operation wrapper and the table operations that run through it.
#include <cstring>

#include "btrv/btrvreq.h"
#include "btrv/core/btcoreop.h"
#include "btrv/trnlog.h"
#include "sys/ktlhost.h"

namespace {

// Sends table operations to the engine and records their outcome in the database record. btGet and
// btWrite settle the key number, lock bias and data length, btDoOp checks the key number and
// builds the call from the table's own buffers, and btCallTable sends it, repeats it on lock
// conflicts and reports what still fails. Position, unlock and owner calls bring their own data
// buffers and go to btCallTable directly. Where a function changes the table's keyNum for a call,
// it restores it before returning.
constexpr int32_t kNoTable = 3;
constexpr int32_t kBadKeyNum = 6;
constexpr int32_t kShortBuffer = 22;

bool locked(int32_t status) { return status == 84 || status == 85; }

// Physical order: the step operations instead of the keyed ones.
BtrvOp stepFor(BtrvOp op) {
  // Next, previous, first and last become their step forms; other operations, such as get direct,
  // have no such form here and pass unchanged.
  switch (op) {
    case 6:
      return 24;
    case 7:
      return 35;
    case 12:
      return 33;
    case 13:
      return 34;
    default:
      return op;
  }
}

int32_t biasFor(const BtTable* t, int32_t bias) {
  // An explicit bias wins; then the transaction's bias, for tables with openMode 0 and no lock
  // override; the database's default comes last.
  if (bias) return bias;
  const BtDatabase* db = t->db;
  if (db->trnLockBias && !t->openMode && !db->lockOverride) return db->trnLockBias;
  return db->lockBias;
}

bool keyAllowed(const BtTable* t) { return t->keyNum >= -1 && t->keyNum <= kBtMaxKeyNum; }
// Key number -1 (physical order) goes as 0.
int32_t sentKey(const BtTable* t) { return t->keyNum == -1 ? 0 : t->keyNum; }

// Leaves the same trace in lastOp, current and lastStatus as a failed engine call, so
// btGetLastError answers alike although nothing was sent.
int32_t refuse(BtTable* t, BtrvOp op, int32_t status) {
  t->db->lastOp = op;
  t->db->current = t;
  t->db->lastStatus = status;
  btReportError(t->db, kBtEventStatus, nullptr);
  return status;
}

// The fixed part of the current record as one chunk (the tail stays).
int32_t updateFixedPart(BtTable* t, int32_t keyNum) {
  unsigned char request[kBlobPutChunkLen];
  blobPutRequest(request, 0, uint32_t(t->fixedLen), t->record);
  uint32_t len = sizeof request;
  return btCallTable(t, {kBtrvOpUpdateChunk, 0, request, &len, t->key, t->keyLen, keyNum});
}

}  // namespace

#ifndef KT_ISAMGATE
void btTraceOp(const BtDatabase* db, int32_t line) {
  TrnLogRec rec{db->lastOp,
                db->current ? db->current->name : "Unknown",
                db->lastStatus,
                0,
                db->trnDepth,
                "bt",
                line,
                0,
                db->current ? db->current->openMode : 0};
  ktlHostMessage(kKtlMsgOperation, &rec);
}

void btTraceTrn(int32_t message) { ktlHostMessage(message, nullptr); }
#endif

int32_t btCallTable(BtTable* t, const BtCall& c) {
  BtDatabase* db = t->db;
  const int32_t tries = btrvReqSettings()->opRepCount;
  db->lastOp = c.op;
  db->current = t;
  int32_t status = 0;
  for (int32_t tried = 1;; ++tried) {
    status = btrvCallEx(c.op + c.bias, t->pos, c.data, c.dataLen, c.key, c.keyLen, c.keyNum,
                        db->slot, &db->clientId);
    db->lastStatus = status;
    // Traced inside the loop, so each attempt appears with the engine's own status, before the
    // adjustments below turn some into 0.
    btTraceOp(db, __LINE__);
    // With a limit of 3 the call goes out three times with two sleeps between; a limit of 0 or
    // less repeats until the lock clears.
    if (!locked(status) || (tries > 0 && tried >= tries)) break;
    btReportError(db, kBtEventRetry, &btrvReqSettings()->opSleepTime);
    db->lastStatus = 0;
  }
  // A blob table is read with room for the fixed part only, so status 22 is the normal answer for
  // a longer record and counts as success once the whole fixed part has arrived.
  if (t->blob && status == kShortBuffer && *c.dataLen >= uint32_t(t->fixedLen)) status = 0;
  // A caller can name one status it expects as a normal outcome; it becomes 0 with an empty data
  // length. A passed value of 0 turns this off.
  if (c.passed != 0 && status == c.passed) {
    status = 0;
    *c.dataLen = 0;
  }
  db->lastStatus = status;
  // Reported after both adjustments, so tolerated statuses do not reach the error callback.
  if (status != 0) btReportError(db, kBtEventStatus, nullptr);
  return status;
}

int32_t btDoOp(BtrvOp op, BtTable* t, int32_t bias) {
  if (!t) return kNoTable;
  if (!keyAllowed(t)) return refuse(t, op, kBadKeyNum);
  return btCallTable(t, {op, bias, t->record, &t->dataLen, t->key, t->keyLen, sentKey(t)});
}

int32_t btGet(BtTable* t, BtrvOp op, int32_t bias) {
  if (!t) return kNoTable;
  bias = biasFor(t, bias);
  const int32_t keyNum = t->keyNum;
  if (keyNum == -1) {
    op = stepFor(op);
    t->keyNum = 0;
  }
  unsigned char head[4] = {};
  const bool direct = op == kBtrvOpGetDirect;
  if (direct) {
    // Get direct takes the 4-byte position from the start of the data buffer, which is the record
    // itself. The bytes it covers are kept and put back if the call fails.
    std::memcpy(head, t->record, sizeof head);
    std::memcpy(t->record, &t->savedPos, sizeof head);
  }
  t->dataLen = uint32_t(t->blob ? t->fixedLen : t->recordSize);
  const int32_t status = btDoOp(op, t, bias);
  t->keyNum = keyNum;
  if (direct && status != 0) std::memcpy(t->record, head, sizeof head);
  return status;
}

int32_t btGetDirect(BtTable* t, int32_t position, int32_t bias) {
  if (!t) return kNoTable;
  // Position 0 means the one last saved, for example by btGetPosition.
  if (position != 0) t->savedPos = position;
  return btGet(t, kBtrvOpGetDirect, bias);
}

int32_t btGetPosition(BtTable* t, int32_t* position) {
  if (!t) return kNoTable;
  // The position arrives in a local buffer, so the table's current record stays as it was.
  unsigned char at[4] = {};
  uint32_t len = sizeof at;
  const int32_t status =
      btCallTable(t, {kBtrvOpGetPosition, 0, at, &len, t->key, t->keyLen, sentKey(t)});
  if (status == 0) {
    std::memcpy(&t->savedPos, at, sizeof at);
    if (position) *position = t->savedPos;
  }
  return status;
}

int32_t btWrite(BtTable* t, BtrvOp op, int32_t length) {
  if (!t) return kNoTable;
  const int32_t keyNum = t->keyNum;
  if (t->db->noCurrencyChange) t->keyNum = 0;
  int32_t status = 0;
  if (t->blob && op == kBtrvOpUpdate) {
    // A plain update would send the fixed part as the whole record and lose the blob tail, so blob
    // tables go through the chunk call instead. That path bypasses btDoOp and needs its own key
    // number check.
    status = keyAllowed(t) ? updateFixedPart(t, sentKey(t)) : refuse(t, op, kBadKeyNum);
  } else {
    if (t->blob && op == kBtrvOpInsert) {
      auto* header = static_cast<unsigned char*>(t->record) + t->fixedLen;
      // A new blob record starts with a blank header marked complete in place of a tail. The
      // record buffer needs that many bytes beyond fixedLen, and the caller's length is ignored.
      std::memset(header, 0, kBtrvBlobHeaderLen);
      header[0] = kBtrvBlobComplete;
      length = kBtrvBlobHeaderLen;
    }
    // With a fixed part of 100, length 20 sends 120 bytes; a negative length keeps the dataLen
    // already in the table.
    if (length >= 0) t->dataLen = uint32_t(t->fixedLen + length);
    status = btDoOp(op, t, 0);
  }
  t->keyNum = keyNum;
  return status;
}

int32_t btDelete(BtTable* t) { return btDoOp(kBtrvOpDelete, t, 0); }

int32_t btUnlock(BtTable* t, int32_t keyNum, int32_t position) {
  if (!t) return kNoTable;
  // Only key number -1 names a single record by its position; other key numbers send no data.
  uint32_t len = keyNum == -1 ? sizeof position : 0;
  return btCallTable(
      t, {kBtrvOpUnlock, 0, keyNum == -1 ? &position : nullptr, &len, t->key, t->keyLen, keyNum});
}

int32_t btSetOwner(BtTable* t, const char* owner) {
  if (!t) return kNoTable;
  if (t->db->sqlMode) {
    t->db->lastStatus = 0;
    return 0;
  }
  // Holds eight characters and a terminator; a longer owner name is cut. The name is sent in both
  // the data and the key buffer.
  char data[9] = {}, key[9] = {};
  if (owner) std::memcpy(data, owner, strnlen(owner, 8));
  std::memcpy(key, data, sizeof key);
  uint32_t len = sizeof data;
  const int32_t status = btCallTable(t, {kBtrvOpSetOwner, 0, data, &len, key, sizeof key, 1});
  // An ordinary memset just before return may be optimized away and leave the owner name on the
  // stack.
  explicit_bzero(data, sizeof data);
  explicit_bzero(key, sizeof key);
  return status;
}
