// Record locks of reads, and their release by unlock (27).
#include "btrbytes.h"
#include "btrrecord.h"
#include "btrstatus.h"

int16_t btrLockRead(BtrHandle& h, const BtrCall& c, int64_t pos, bool& waited) {
  waited = false;
  if (!c.bias) return kBtrOk;
  BtrLocks& locks = h.store->locks();
  // Without a sidecar to write locks in, the file can only be read here.
  if (!locks.canLock()) return kBtrReadOnly;
  if (int16_t status = h.store->claimFile()) return status;
  bool wait = c.bias == 100 || c.bias == 300, multiple = c.bias >= 300;
  if (multiple ? h.multiLocks.count(pos) != 0 : h.singleLock == pos) return kBtrOk;
  int16_t status = locks.hold(pos, false, kBtrRecordInUse);
  if (status == kBtrRecordInUse && wait) {
    status = locks.hold(pos, true, kBtrRecordInUse);
    waited = status == kBtrOk;
  }
  if (status) return status;
  // An exclusive transaction that claimed the file between the first look
  // and this lock may have written the record without keeping its lock.
  if (int16_t claimed = h.store->claimFile()) {
    locks.drop(pos);
    return claimed;
  }
  if (h.singleLock) locks.drop(h.singleLock);
  h.singleLock = 0;
  if (multiple)
    h.multiLocks.insert(pos);
  else
    h.singleLock = pos;
  return kBtrOk;
}

int16_t btrStepLockedAt(BtrHandle& h, const BtrCall& c, BtrStmt& at, int64_t pos) {
  if (pos == 0 || !at.bind(1, pos).step()) return kBtrBadRecordAddress;
  bool waited;
  if (int16_t locked = btrLockRead(h, c, pos, waited)) return locked;
  if (!waited) return kBtrOk;
  at.reset();
  return at.bind(1, pos).step() ? kBtrOk : kBtrBadRecordAddress;
}

void btrDropHandleLocks(BtrHandle& h) {
  BtrLocks& locks = h.store->locks();
  if (h.singleLock) locks.drop(h.singleLock);
  h.singleLock = 0;
  for (int64_t pos : h.multiLocks) locks.drop(pos);
  h.multiLocks.clear();
}

int16_t btrUnlock(BtrHandle& h, BtrCall& c) {
  BtrLocks& locks = h.store->locks();
  if (c.keyNum == -2) {
    for (int64_t pos : h.multiLocks) locks.drop(pos);
    h.multiLocks.clear();
    return kBtrOk;
  }
  if (c.keyNum == -1) {
    if (!btrHasData(c) || *c.dataLen < 4) return kBtrBadDataLength;
    if (!h.multiLocks.erase(le32(c.data))) return kBtrNotLocked;
    locks.drop(le32(c.data));
    return kBtrOk;
  }
  if (c.keyNum < 0 || !h.singleLock) return kBtrNotLocked;
  locks.drop(h.singleLock);
  h.singleLock = 0;
  return kBtrOk;
}
