// btrvDoOp and the single operations over it: one requester call with the
// lock bias, key-number mapping, lock retries and its log line.
#include <cstring>

#include "btrv/btrvblob.h"
#include "btrv/btrvfileop.h"
#include "btrv/btrvmemkind.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/trnlog.h"
#include "console/toolssleep.h"

namespace {

// Runs single operations on a file and records each result in the thread's block. The public calls
// resolve the alias, choose between the memory database and the record manager by kind, and reach
// requesterCall through fileCall, which supplies the file's own buffers. requesterCall settles the
// lock bias, makes the call, logs it and repeats it on a lock conflict. The get-direct family is
// built on btrvGetDirectBias, which takes its target from savedPos.
constexpr int32_t kStatusNotOpen = 3;
constexpr int32_t kStatusShortBuffer = 22;
constexpr int32_t kStatusDeadlock = 78;
constexpr int32_t kStatusRecordInUse = 84;
constexpr int32_t kStatusFileInUse = 85;
constexpr int32_t kStatusRejected = 80;

// Only these three statuses lead to another try in requesterCall.
bool lockConflict(int32_t status) {
  return status == kStatusDeadlock || status == kStatusRecordInUse || status == kStatusFileInUse;
}

// A read of a file with the variable flag asks for the fixed part only: a
// longer record is no fault.
bool fixedPartRead(const BtrvFile* file, int32_t base, uint32_t dataLen) {
  // Inserts and updates are left out, so a 22 from a write stays an error. The 64-bit cast lets
  // the unsigned length and the signed fixed length compare by value.
  return base != kBtrvOpInsert && base != kBtrvOpUpdate && file->variableFlag &&
         static_cast<int64_t>(dataLen) >= file->fixedLen;
}

int32_t requesterCall(BtrvFile* file, BtrvOp op, const BtrvCallArgs& args, bool trnBias) {
  const BtrvOpParts parts = btrvSplitOp(op);
  const int32_t trn = trnBias ? btrvTrnLockBias(file, op) : 0;
  // A thread bias replaces the operation's own and is not added to it: 606 under a thread bias of
  // 200 goes out as 6 + 200 + 500 = 706, and without one as 606.
  const BtrvOp sent = parts.base + (trn != 0 ? trn : parts.bias) + parts.modifiers;
  const BtrvReqSettings* settings = btrvReqSettings();
  int32_t tries = settings->opRepCount;
  BtrvThreadStatus* st = btrvStatus();
  for (;;) {
    // Close and create are recorded by name, the others by object; btrvFreeFile recognises both
    // forms when it clears the pointer.
    st->currentFile = parts.base == kBtrvOpClose || parts.base == kBtrvOpCreate
                          ? static_cast<void*>(file->name)
                          : static_cast<void*>(file);
    st->lastOp = parts.base;
    int32_t status = btrvCall(sent, file->pos, args.data, args.dataLen, args.key,
                              static_cast<int32_t>(args.keyLen), args.keyNum, file->slot);
    // args.dataLen must not be null here, as the returned length decides whether 22 is a success.
    if (status == kStatusShortBuffer && fixedPartRead(file, parts.base, *args.dataLen))
      status = 0;
    else if (status != 0)
      btrvSetFailName(file->name);
    // Stored before the log line, and on every try, so each repeated call is logged with its own
    // status.
    st->lastStatus = status;
    btrvLogLastOp("btrvfile", __LINE__, file->openMode);
    if (!lockConflict(status) || tries == 1) return status;
    // Only counts above 1 go down: 3 gives three calls, while 0 never reaches 1 and goes on for as
    // long as the conflict lasts.
    if (tries > 1) --tries;
    toolsSleep(static_cast<uint32_t>(settings->opSleepTime));
  }
}

// A call with the file's own buffers and its mapped key number.
int32_t fileCall(BtrvFile* file, BtrvOp op, void* data, uint32_t* dataLen, bool trnBias) {
  return requesterCall(
      file, op, {data, dataLen, file->key, file->keyLen, btrvMapKeyNum(file->keyNum, op)}, trnBias);
}

// Get position into the saved position, not into the record buffer.
int32_t getPosition(BtrvFile* file) {
  // Sending savedPos as the data buffer, with a length of its own, leaves the record and
  // file->dataLen untouched.
  uint32_t len = sizeof file->savedPos;
  return fileCall(file, kBtrvOpGetPosition, &file->savedPos, &len, true);
}

// The memory cursor's current record identifier into the saved position.
int32_t memoryPosition(BtrvFile* file) {
  // Does for a memory file what requesterCall does around a call: it fills in file, operation,
  // status and failure name. Without a memory database the thread's last status is returned
  // unchanged.
  const BtrvMemoryOps* ops = btrvMemoryOps();
  BtrvThreadStatus* st = btrvStatus();
  if (!ops) return st->lastStatus;
  st->currentFile = file;
  st->lastOp = kBtrvOpGetPosition;
  st->lastStatus = ops->position(file, &file->savedPos);
  if (st->lastStatus != 0) btrvSetFailName(file->name);
  return st->lastStatus;
}

bool rejected(BtrvFile* file) {
  // The range limit is asked first, and the filter is not called for a record beyond the range.
  return (file->rangeLimit && file->rangeLimit(file)) || (file->filter && file->filter(file));
}

}  // namespace

BtrvOpParts btrvSplitOp(BtrvOp op) {
  // Takes off 1000, then 500, so that only bias and base remain: 1723 leaves 223 and splits into
  // base 23, bias 200 and modifiers 1500.
  BtrvOp rest = op >= 1000 ? op - 1000 : op;
  if (rest >= 500) rest -= 500;
  const int32_t base = op % 100;
  return {base, rest - base, op - rest};
}

int32_t btrvMapKeyNum(int32_t keyNum, BtrvOp op) {
  // Only negative numbers are mapped. -10 becomes -1 for insert, update, get direct and unlock;
  // other negative numbers become 0 for the first two and pass unchanged for the last two. Every
  // other operation gets 0.
  if (keyNum >= 0) return keyNum;
  int32_t base = btrvSplitOp(op).base;
  // Bases from 55 up are mapped like the operation 50 below, so 56 counts as 6.
  if (base >= 55) base -= 50;
  switch (base) {
    case kBtrvOpInsert:
    case kBtrvOpUpdate:
      return keyNum == -10 ? -1 : 0;
    case kBtrvOpGetDirect:
    case kBtrvOpUnlock:
      return keyNum == -10 ? -1 : keyNum;
    default:
      return 0;
  }
}

BtrvFile* btrvResolveAlias(BtrvFile* file) {
  // Follows one link only: an alias flag on the target itself is not looked at.
  return file->aliasFlag && file->aliasTarget ? file->aliasTarget : file;
}

void btrvResetDataLen(BtrvFile* file) {
  file->dataLen = file->variableFlag ? static_cast<uint32_t>(file->fixedLen) : file->bufLen;
}

int32_t btrvNoFile(BtrvOp op) {
  BtrvThreadStatus* st = btrvStatus();
  // Only the base is kept, so a refused 106 is recorded as 6.
  st->lastOp = btrvSplitOp(op).base;
  st->lastStatus = kStatusNotOpen;
  st->currentFile = nullptr;
  btrvSetFailName(nullptr);
  return kStatusNotOpen;
}

int32_t btrvFileCallWith(BtrvFile* file, BtrvOp op, const BtrvCallArgs& args) {
  return requesterCall(file, op, args, true);
}

int32_t btrvRefuseNamed(BtrvOp op, int32_t status, const char* name) {
  BtrvThreadStatus* st = btrvStatus();
  st->lastOp = op;
  st->lastStatus = status;
  btrvSetFailName(name);
  // Points at the thread's own text and not at the argument, so the caller's name need not outlive
  // the call.
  st->currentFile = st->failName;
  return status;
}

int32_t btrvNamedCall(BtrvOp op, const char* name, void* pos, const BtrvCallArgs& args,
                      uint16_t slot) {
  BtrvThreadStatus* st = btrvStatus();
  // Unlike requesterCall this makes one try, adds no bias and records the operation code whole.
  st->lastOp = op;
  st->currentFile = const_cast<char*>(name);
  const int32_t status = btrvCall(op, pos, args.data, args.dataLen, args.key,
                                  static_cast<int32_t>(args.keyLen), args.keyNum, slot);
  st->lastStatus = status;
  if (status != 0) btrvSetFailName(name);
  btrvLogLastOp("btrvfile", __LINE__, 0);
  return status;
}

void btrvLogLastOp(const char* unit, int32_t line, uint8_t mode) {
  TrnLogRec rec;
  btrvFillLogRec(&rec, line, mode);
  rec.source = unit;
  trnLogOp(&rec);
}

int32_t btrvDoOpBias(BtrvFile* file, BtrvOp op, bool trnBias) {
  if (!file) return btrvNoFile(op);
  file = btrvResolveAlias(file);
  // The kind is tested after the alias is resolved, so an alias may lead to a memory file. A kind
  // that is neither memory nor file makes no call.
  if (file->kind == BTRV_KIND_MEMORY) return btrvMemoryOp(file, op);
  if (file->kind != BTRV_KIND_FILE) return btrvStatus()->lastStatus;
  if (file->blob) {
    // The tail belongs to the stream: an update writes the fixed part only,
    // an insert starts an empty complete blob.
    const auto fixed = static_cast<uint32_t>(file->fixedLen);
    const int32_t base = btrvSplitOp(op).base;
    if (base == kBtrvOpUpdate) return btrvBlobPutChunk(file, 0, fixed, file->data);
    if (base == kBtrvOpInsert) {
      // The header goes right behind the fixed part, so the data buffer must have room for fixed +
      // kBtrvBlobHeaderLen bytes.
      auto* header = static_cast<unsigned char*>(file->data) + fixed;
      std::memset(header, 0, kBtrvBlobHeaderLen);
      header[0] = kBtrvBlobComplete;
      file->dataLen = fixed + kBtrvBlobHeaderLen;
    }
  }
  return fileCall(file, op, file->data, &file->dataLen, trnBias);
}

int32_t btrvDoOp(BtrvFile* file, BtrvOp op) { return btrvDoOpBias(file, op, true); }

int32_t btrvGetOp(BtrvFile* file, BtrvOp op) {
  if (!file) return btrvNoFile(op);
  file = btrvResolveAlias(file);
  // Calls write their returned length into dataLen; without the reset a short record would shrink
  // the next read.
  btrvResetDataLen(file);
  return btrvDoOp(file, op);
}

int32_t btrvGetPos(BtrvFile* file) {
  if (!file) return btrvNoFile(kBtrvOpGetPosition);
  file = btrvResolveAlias(file);
  if (file->kind == BTRV_KIND_MEMORY) return memoryPosition(file);
  if (file->kind != BTRV_KIND_FILE) return btrvStatus()->lastStatus;
  return getPosition(file);
}

int32_t btrvGetDirectBias(BtrvFile* file, int32_t bias, bool trnBias) {
  if (!file) return btrvNoFile(kBtrvOpGetDirect + bias);
  file = btrvResolveAlias(file);
  // The position travels in the first bytes of the record buffer. On success the record read
  // replaces it; on failure the bytes saved here go back, so the old record stays whole.
  unsigned char first[sizeof file->savedPos];
  std::memcpy(first, file->data, sizeof first);
  std::memcpy(file->data, &file->savedPos, sizeof first);
  btrvResetDataLen(file);
  const int32_t status = btrvDoOpBias(file, kBtrvOpGetDirect + bias, trnBias);
  if (status != 0) std::memcpy(file->data, first, sizeof first);
  return status;
}

int32_t btrvGetDirect(BtrvFile* file) { return btrvGetDirectBias(file, 0, true); }

int32_t btrvGetDirectOp(BtrvFile* file, int32_t bias) {
  return btrvGetDirectBias(file, bias, true);
}

int32_t btrvGetDirectOpAt(BtrvFile* file, int32_t bias, int32_t position) {
  // Set on the alias target, because btrvGetDirectBias resolves the alias before it reads
  // savedPos. The new position stays there even if the read fails.
  if (file) btrvResolveAlias(file)->savedPos = position;
  return btrvGetDirectBias(file, bias, true);
}

int32_t btrvGetDirectChecked(BtrvFile* file) {
  const int32_t status = btrvGetDirect(file);
  if (status != 0) return status;
  file = btrvResolveAlias(file);
  if (!rejected(file)) return 0;
  BtrvThreadStatus* st = btrvStatus();
  // The read itself succeeded and its record stays in the buffer; the thread's block is rewritten
  // so that it reports the rejection.
  st->lastOp = kBtrvOpGetDirect;
  st->lastStatus = kStatusRejected;
  st->currentFile = file;
  btrvSetFailName(file->name);
  return kStatusRejected;
}

int32_t btrvGotoPos(BtrvFile* file, int32_t position) {
  return btrvGetDirectOpAt(file, 0, position);
}

int32_t btrvGotoPosChecked(BtrvFile* file, int32_t position) {
  if (file) btrvResolveAlias(file)->savedPos = position;
  return btrvGetDirectChecked(file);
}
