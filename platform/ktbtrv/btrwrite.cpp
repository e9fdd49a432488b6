// Writing records: insert, update, delete, and the write every one of them
// (and the chunk update) shares.
#include <cstring>
#include <limits>
#include <vector>

#include "btrkeyform.h"
#include "btrrecord.h"
#include "btrstatus.h"

namespace {

// The largest value of an AUTOINC segment over all records.  The key that
// starts with the segment knows it at once; elsewhere every record is read.
int64_t largestValue(BtrStore& store, const BtrKey& key, const BtrSegment& seg) {
  if (&seg == &key.segments[0]) {
    bool down = seg.flags & kSegDescending;
    BtrStmt& s = store.nav(key, down ? BtrStore::kFirst : BtrStore::kLast);
    BtrReset r(s);
    return s.step() && s.size(0) >= seg.length ? btrIntegerFromForm(seg, s.blob(0)) : 0;
  }
  int64_t most = 0;
  BtrStmt s(store.db(), "SELECT fixed FROM rec");
  while (s.step())
    if (s.size(0) == store.layout().recordLength)
      most = std::max(most, btrIntegerAt(seg, s.blob(0)));
  return most;
}

// AUTOINC segments holding 0 take the largest value so far plus one.
void numberRecord(BtrStore& store, std::string& fixed) {
  auto* rec = reinterpret_cast<uint8_t*>(fixed.data());
  for (const auto& key : store.layout().keys)
    for (const auto& seg : key.segments)
      if (seg.type == kTypeAutoinc && btrIntegerAt(seg, rec) == 0)
        btrPutIntegerAt(seg, rec, largestValue(store, key, seg) + 1);
}

struct KeyChange {
  bool wasIn = false, isIn = false, changed = false;
  bool entered = false;  // the new entry is in already
  std::string kb, oldKb;
  int64_t seq = 0;
};

// The entry of a record in one key, written after its old one is gone.
int16_t enterKey(BtrStore& store, const BtrKey& key, int64_t pos, int64_t ver, const BtrImage& img,
                 KeyChange& k) {
  if (k.wasIn) store.dropEntry(key, pos, k.oldKb);
  if (!k.isIn || k.entered) return kBtrOk;
  k.seq = 0;
  if (key.flags & kSegDuplicates) {
    BtrStmt& last = store.keyOp(key, BtrStore::kLastSeq);
    BtrReset r(last);
    if (last.bind(1, k.kb).step()) k.seq = last.integer(0) + 1;
  }
  int rc = store.addEntry(key, k.kb, k.seq, pos, ver, img.fixed, img.tail);
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return kBtrDuplicateKey;
  if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
  return kBtrOk;
}

// The version after v: one more, and 1 again after the largest (0 is never
// a version: a handle that saw none checks nothing).
int64_t nextVersion(int64_t v) {
  return v >= 1 && v < std::numeric_limits<int64_t>::max() ? v + 1 : 1;
}

// The record at pos as a write finds it, its version and fixed part: 8 when
// it is gone, 80 when it is not the one the handle saw.  The image the
// handle's last read took serves while the file is as it was then.
int16_t readForWrite(BtrStore& store, const BtrSeen& last, int64_t pos, int64_t seen, int64_t& ver,
                     std::string& fixed) {
  if (last.pos == pos && last.stamp && last.stamp == store.changeStamp()) {
    if (seen && last.ver != seen) return kBtrChangedMeanwhile;
    ver = last.ver;
    fixed.assign(last.image(), store.layout().recordLength);
    return kBtrOk;
  }
  BtrStmt& s = store.step(BtrStore::kStepAt);
  BtrReset r(s);
  if (!s.bind(1, pos).step()) return kBtrBadPositioning;
  if (seen && s.integer(1) != seen) return kBtrChangedMeanwhile;
  ver = s.integer(1);
  fixed.assign(reinterpret_cast<const char*>(btrFixedOf(store, s, 2)), store.layout().recordLength);
  return kBtrOk;
}

int16_t writeInside(BtrStore& store, const BtrSeen& last, int64_t& pos, int64_t& ver, BtrImage& img,
                    std::vector<KeyChange>& keys) {
  const BtrFileLayout& layout = store.layout();
  const uint8_t* acs = layout.acsMap();
  std::string old;
  if (pos) {
    if (int16_t status = readForWrite(store, last, pos, ver, ver, old)) return status;
    ver = nextVersion(ver);
  } else {
    numberRecord(store, img.fixed);
    ver = 1;
  }
  const auto* rec = reinterpret_cast<const uint8_t*>(img.fixed.data());
  // The keys whose new entry may meet an equal value: unique keys taking a
  // new one.  One of them, entered before anything else is written, fails
  // with nothing to undo; otherwise a savepoint guards the write.
  size_t risky = 0, first = layout.keys.size();
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    const BtrKey& key = layout.keys[i];
    KeyChange& k = keys[i];
    k.isIn = btrKeyFromRecord(key, acs, rec, k.kb);
    if (pos) {
      k.wasIn = btrKeyFromRecord(key, acs, reinterpret_cast<const uint8_t*>(old.data()), k.oldKb);
      k.changed = k.wasIn != k.isIn || (k.isIn && k.oldKb != k.kb);
      if (k.changed && !(key.flags & kSegModifiable)) return kBtrKeyNotModifiable;
    } else {
      k.changed = k.isIn;
    }
    if (k.changed && k.isIn && !(key.flags & kSegDuplicates)) {
      ++risky;
      first = i;
    }
  }
  int64_t at = pos ? pos : store.nextPosition();
  // The first one goes in on its own only where its entry is one insert:
  // a key indexed on pos loses its old entry first.
  bool alone = risky == 1 && at && !store.entryInRow(layout.keys[first]);
  if (risky && !alone) store.guardWrite();
  if (alone) {
    KeyChange& k = keys[first];
    k.entered = true;
    int rc = store.addEntry(layout.keys[first], k.kb, 0, at, ver, img.fixed, img.tail);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return kBtrDuplicateKey;
    if (rc != SQLITE_OK) throw BtrFault{btrSqliteStatus(rc)};
  }
  if (pos) {
    store.recOp(BtrStore::kRecUpdate)
        .bind(1, img.fixed)
        .bindOrNull(2, img.tail)
        .bind(3, pos)
        .bind(4, ver);
    if (int rc = store.recOp(BtrStore::kRecUpdate).run()) throw BtrFault{btrSqliteStatus(rc)};
  } else {
    pos = store.insertRecord(img.fixed, img.tail, at);
  }
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    if (keys[i].changed) {
      if (int16_t status = enterKey(store, layout.keys[i], pos, ver, img, keys[i])) return status;
    } else if (keys[i].isIn) {
      store.refreshCopy(layout.keys[i], pos, keys[i].kb, ver, img.fixed, img.tail);
    }
  }
  return kBtrOk;
}

// The record image a caller's data buffer holds: the fixed part, and the
// rest as the tail in a file of variable-length records.
int16_t imageOf(const BtrStore& store, const BtrCall& c, BtrImage& img) {
  if (!btrHasData(c)) return kBtrBadDataLength;
  const BtrFileLayout& layout = store.layout();
  uint32_t length = *c.dataLen;
  if (length < layout.recordLength || length > kMaxRecordBytes) return kBtrBadDataLength;
  const char* bytes = reinterpret_cast<const char*>(c.data);
  img.fixed.assign(bytes, layout.recordLength);
  if (layout.variable()) img.tail.assign(bytes + layout.recordLength, length - layout.recordLength);
  return kBtrOk;
}

// An update or delete ends the handle's single lock.
void endSingleLock(BtrHandle& h) {
  if (h.singleLock) h.store->locks().drop(h.singleLock);
  h.singleLock = 0;
}

// Runs one write of a record at pos (0: a new one) under its record lock:
// 84 while another client holds it.  Inside a concurrent transaction the
// lock stays until the transaction ends; under an exclusive transaction's
// file lock, which keeps every other client from taking a record lock, it
// is enough that nobody else holds the record's lock now (see keepLocked).
// A record the transaction inserts needs none, as no other client sees it
// before the end.
template <typename Write>
int16_t underRecordLock(BtrStore& store, int64_t& pos, Write write) {
  BtrLocks& locks = store.locks();
  int64_t locked = 0;
  if (pos && store.holdsFileLock()) {
    if (store.othersMayHoldRecords() && (locks.heldByOther(pos) || locks.listedByOther(pos)))
      return kBtrRecordInUse;
  } else if (pos) {
    if (int16_t status = locks.hold(pos, false, kBtrRecordInUse)) return status;
    locked = pos;
  }
  int16_t status;
  try {
    store.begin();
  } catch (...) {
    if (locked) locks.drop(locked);  // refused (85, 37, ...): nothing was written
    throw;
  }
  try {
    status = write();
    if (status) {
      store.rollback();
    } else {
      store.noteWrite(pos);
      store.commit();
    }
  } catch (...) {
    store.rollback();
    if (locked) locks.drop(locked);
    throw;
  }
  if (locked) {
    if (!status && store.inTransaction())
      store.keepLocked(locked);
    else
      locks.drop(locked);
  }
  return status;
}

// The shared front of insert and update.
int16_t writeFromCall(BtrHandle& h, BtrCall& c, int64_t pos) {
  if (h.readOnly) return kBtrReadOnly;
  if (pos && !h.cur.present) return kBtrBadPositioning;
  const BtrKey* key;
  if (int16_t status = btrKeyOfCall(*h.store, c, key)) return status;
  BtrImage img;
  if (int16_t status = imageOf(*h.store, c, img)) return status;
  if (int16_t status = btrWriteRecord(h, pos, img, c.keyNum)) return status;
  endSingleLock(h);
  memcpy(c.data, img.fixed.data(), img.fixed.size());
  if (key) btrKeyValue(*key, reinterpret_cast<const uint8_t*>(img.fixed.data()), c.key);
  return kBtrOk;
}

}  // namespace

int16_t btrWriteRecord(BtrHandle& h, int64_t& pos, BtrImage& img, int keyNum) {
  BtrStore& store = *h.store;
  std::vector<KeyChange> keys(store.layout().keys.size());
  int64_t at = pos, ver = pos ? h.cur.ver : 0;
  if (int16_t status = underRecordLock(
          store, at, [&] { return writeInside(store, h.seen, at, ver, img, keys); }))
    return status;
  pos = at;
  h.cur.pos = at;
  h.cur.ver = ver;
  h.cur.present = true;
  const BtrKey* key = keyNum >= 0 ? store.layout().key(keyNum) : nullptr;
  if (!key) return kBtrOk;
  const KeyChange& k = keys[static_cast<size_t>(key - store.layout().keys.data())];
  if (!k.isIn) {
    h.cur.key = -1;
  } else if (k.changed) {
    h.cur.key = keyNum;
    h.cur.kb = k.kb;
    h.cur.seq = k.seq;
  } else {
    btrSetIndexCurrency(h, *key, at, reinterpret_cast<const uint8_t*>(img.fixed.data()));
  }
  return kBtrOk;
}

int16_t btrInsert(BtrHandle& h, BtrCall& c) { return writeFromCall(h, c, 0); }

int16_t btrUpdate(BtrHandle& h, BtrCall& c) { return writeFromCall(h, c, h.cur.pos); }

int16_t btrDelete(BtrHandle& h) {
  if (h.readOnly) return kBtrReadOnly;
  if (!h.cur.present) return kBtrBadPositioning;
  BtrStore& store = *h.store;
  int64_t pos = h.cur.pos;
  int16_t status = underRecordLock(store, pos, [&]() -> int16_t {
    int64_t ver;
    std::string fixed;
    if (int16_t changed = readForWrite(store, h.seen, pos, h.cur.ver, ver, fixed)) return changed;
    const uint8_t* acs = store.layout().acsMap();
    std::string kb;
    for (const auto& key : store.layout().keys)
      if (btrKeyFromRecord(key, acs, reinterpret_cast<const uint8_t*>(fixed.data()), kb))
        store.dropEntry(key, pos, kb);
    store.dropRecord(pos);
    return kBtrOk;
  });
  if (status) return status;
  endSingleLock(h);
  h.cur.present = false;
  return kBtrOk;
}
