// Reading records: by key, in position order, by position.
#include <algorithm>
#include <cstring>

#include "btrbytes.h"
#include "btrkeyform.h"
#include "btrrecord.h"
#include "btrstatus.h"

namespace {

constexpr size_t kFirstBatch = 8, kLongestBatch = 512;

// Gives the caller a record read ahead and makes it the current one.
int16_t giveAhead(BtrHandle& h, BtrCall& c, const BtrAhead::Row& r) {
  size_t whole = r.fixedLen + r.tailLen, given = std::min<size_t>(*c.dataLen, whole);
  memcpy(c.data, h.ahead.bytes.data() + r.recAt, given);
  *c.dataLen = static_cast<uint32_t>(given);
  h.cur.pos = r.pos;
  h.cur.ver = r.ver;
  h.cur.present = true;
  h.seen.refer(r.pos, r.ver, h.ahead.stamp, h.ahead.bytes.data() + r.recAt);
  return given < whole ? kBtrBadDataLength : kBtrOk;
}

// How many rows the next read-ahead takes: more each time a walk goes on
// past the last ones read.
size_t nextBatch(const BtrAhead& a, bool goingOn) {
  return goingOn ? std::min(a.batch * 2, kLongestBatch) : kFirstBatch;
}

// Serves a get-next from the entries read ahead when they still hold (the
// file is as a read now would see it: inside the shared read transaction,
// as that transaction sees it); false when they do not (the caller reads
// the file).
bool nextAhead(BtrHandle& h, BtrCall& c, const BtrKey& key, int16_t& status) {
  BtrAhead& a = h.ahead;
  if (a.key != key.number || a.next >= a.rows.size() || h.cur.key != key.number ||
      h.cur.seq != a.afterSeq || h.cur.kb != a.afterEntry() || a.stamp != h.store->snapshotStamp())
    return false;
  const BtrAhead::Row& r = a.rows[a.next++];
  status = giveAhead(h, c, r);
  btrKeyValue(key, reinterpret_cast<const uint8_t*>(a.bytes.data() + r.recAt), c.key);
  h.cur.kb.assign(a.bytes, r.kbAt, r.kbLen);
  h.cur.seq = a.afterSeq = r.seq;
  return true;
}

// Reads ahead the entries after the handle's index currency, more of them
// each time a walk goes on past the last ones.
void readAhead(BtrHandle& h, const BtrKey& key) {
  BtrAhead& a = h.ahead;
  bool goingOn = a.key == key.number && !a.rows.empty() && a.next == a.rows.size() &&
                 h.cur.seq == a.afterSeq && h.cur.kb == a.afterEntry();
  a.batch = nextBatch(a, goingOn);
  a.key = key.number;
  h.seen.leaveAhead();
  a.clear();
  a.afterKb = h.cur.kb;
  a.afterSeq = h.cur.seq;
  // The stamp is taken first: a commit after it makes the rows stale even
  // when they were read after that commit.
  a.stamp = h.store->snapshotStamp();
  if (!a.stamp) return;
  BtrStmt& s = h.store->navAhead(key);
  BtrReset r(s);
  s.bind(1, h.cur.kb).bind(2, h.cur.seq).bind(3, static_cast<int64_t>(a.batch));
  bool hasTail = h.store->layout().variable(), inRow = h.store->entryInRow(key);
  int kbCol = hasTail ? 4 : 3;
  size_t length = h.store->layout().recordLength;
  const uint8_t* acs = h.store->layout().acsMap();
  std::string kb;
  while (s.step()) {
    const uint8_t* fixed = btrFixedOf(*h.store, s, 2);
    if (inRow) {
      a.take(s, fixed, length, hasTail, s.blob(kbCol), s.size(kbCol), s.integer(kbCol + 1));
    } else {
      btrKeyFromRecord(key, acs, fixed, kb);
      a.take(s, fixed, length, hasTail, kb.data(), kb.size(), 0);
    }
  }
}

// The same in position order: a step-next walks on through the records
// read ahead after the current position while nobody changed the file.
bool stepAhead(BtrHandle& h, BtrCall& c, int16_t& status) {
  BtrAhead& a = h.ahead;
  if (a.key != BtrAhead::kAheadByPosition || a.next >= a.rows.size() || h.cur.key != -1 ||
      h.cur.pos != a.afterSeq || a.stamp != h.store->snapshotStamp())
    return false;
  const BtrAhead::Row& r = a.rows[a.next++];
  status = giveAhead(h, c, r);
  a.afterSeq = r.pos;
  return true;
}

void readAheadByPosition(BtrHandle& h) {
  BtrAhead& a = h.ahead;
  bool goingOn = a.key == BtrAhead::kAheadByPosition && !a.rows.empty() &&
                 a.next == a.rows.size() && h.cur.pos == a.afterSeq;
  a.batch = nextBatch(a, goingOn);
  a.key = BtrAhead::kAheadByPosition;
  h.seen.leaveAhead();
  a.clear();
  a.afterKb.clear();
  a.afterSeq = h.cur.pos;
  a.stamp = h.store->snapshotStamp();  // first, as above
  if (!a.stamp) return;
  BtrStmt& s = h.store->step(BtrStore::kStepAhead);
  BtrReset r(s);
  s.bind(1, h.cur.pos).bind(2, static_cast<int64_t>(a.batch));
  bool hasTail = h.store->layout().variable();
  size_t length = h.store->layout().recordLength;
  while (s.step()) a.take(s, btrFixedOf(*h.store, s, 2), length, hasTail, nullptr, 0, 0);
}

}  // namespace

void BtrAhead::take(const BtrStmt& s, const uint8_t* fixed, size_t fixedLen, bool hasTail,
                    const void* kb, size_t kbLen, int64_t seq) {
  Row r;
  r.seq = seq;
  r.pos = s.integer(0);
  r.ver = s.integer(1);
  r.kbAt = bytes.size();
  r.kbLen = kbLen;
  r.recAt = r.kbAt + kbLen;
  r.fixedLen = fixedLen;
  const uint8_t* tail = hasTail ? s.blob(3) : nullptr;
  r.tailLen = tail ? s.size(3) : 0;
  bytes.resize(r.recAt + fixedLen + r.tailLen);
  char* at = bytes.data() + r.kbAt;
  if (kbLen) memcpy(at, kb, kbLen);
  memcpy(at + kbLen, fixed, fixedLen);
  if (r.tailLen) memcpy(at + kbLen + fixedLen, tail, r.tailLen);
  rows.push_back(r);
}

int16_t btrGetByKey(BtrHandle& h, BtrCall& c, BtrStore::Nav how, bool withData) {
  const BtrKey* key = c.keyNum >= 0 ? h.store->layout().key(c.keyNum) : nullptr;
  if (!key) return kBtrBadKeyNumber;
  if (withData && !btrHasData(c)) return kBtrBadDataLength;
  if (int16_t status = btrCheckKeyBuffer(c, *key)) return status;
  bool follows = how == BtrStore::kNext || how == BtrStore::kPrev;
  if (follows && h.cur.key < 0) return kBtrBadPositioning;
  if (follows && h.cur.key != key->number) return kBtrDifferentKeyNumber;

  // A plain get-next walks on through entries read ahead.
  if (how == BtrStore::kNext && withData && !c.bias) {
    int16_t status;
    if (nextAhead(h, c, *key, status)) return status;
    readAhead(h, *key);
    if (nextAhead(h, c, *key, status)) return status;
  }
  std::string probe;
  if (how >= BtrStore::kEqual) btrKeyFromBuffer(*key, h.store->layout().acsMap(), c.key, probe);
  for (;;) {
    BtrStmt& s = h.store->nav(*key, how);
    BtrReset r(s);
    if (follows)
      s.bind(1, h.cur.kb).bind(2, h.cur.seq);
    else if (how >= BtrStore::kEqual)
      s.bind(1, probe);
    uint64_t stamp = h.store->snapshotStamp();
    if (!s.step()) return how == BtrStore::kEqual ? kBtrKeyNotFound : kBtrEndOfFile;
    const uint8_t* fixed = btrFixedOf(*h.store, s, 4);
    int16_t status = kBtrOk;
    if (withData) {
      bool waited;
      if (int16_t locked = btrLockRead(h, c, s.integer(2), waited)) return locked;
      if (waited) continue;
      status = btrGiveRecord(*h.store, c, s, 4);
      h.cur.pos = s.integer(2);
      h.cur.ver = s.integer(3);
      h.cur.present = true;
      h.seen.take(h.cur.pos, h.cur.ver, stamp, fixed, h.store->layout().recordLength);
    }
    btrKeyValue(*key, fixed, c.key);
    h.cur.key = key->number;
    h.cur.kb = s.bytes(0);
    h.cur.seq = s.integer(1);
    return status;
  }
}

int16_t btrStep(BtrHandle& h, BtrCall& c, BtrStore::Step how) {
  if (!btrHasData(c)) return kBtrBadDataLength;
  bool follows = how == BtrStore::kStepNext || how == BtrStore::kStepPrev;
  if (follows && !h.cur.pos) return kBtrBadPositioning;
  // A plain step-next walks on through records read ahead.
  if (how == BtrStore::kStepNext && !c.bias && h.cur.key == -1) {
    int16_t status;
    if (stepAhead(h, c, status)) return status;
    readAheadByPosition(h);
    if (stepAhead(h, c, status)) return status;
  }
  for (;;) {
    BtrStmt& s = h.store->step(how);
    BtrReset r(s);
    if (follows) s.bind(1, h.cur.pos);
    uint64_t stamp = h.store->snapshotStamp();
    if (!s.step()) return kBtrEndOfFile;
    bool waited;
    if (int16_t locked = btrLockRead(h, c, s.integer(0), waited)) return locked;
    if (waited) continue;
    int16_t status = btrGiveRecord(*h.store, c, s, 2);
    h.cur.pos = s.integer(0);
    h.cur.ver = s.integer(1);
    h.seen.take(h.cur.pos, h.cur.ver, stamp, btrFixedOf(*h.store, s, 2),
                h.store->layout().recordLength);
    h.cur.present = true;
    h.cur.key = -1;
    return status;
  }
}

int16_t btrGetPosition(BtrHandle& h, BtrCall& c) {
  if (!btrHasData(c) || *c.dataLen < 4) return kBtrBadDataLength;
  if (!h.cur.present) return kBtrBadPositioning;
  putLe32(c.data, static_cast<uint32_t>(h.cur.pos));
  *c.dataLen = 4;
  return kBtrOk;
}

int16_t btrGetDirect(BtrHandle& h, BtrCall& c) {
  if (!btrHasData(c) || *c.dataLen < 4) return kBtrBadDataLength;
  const BtrKey* key;
  if (int16_t status = btrKeyOfCall(*h.store, c, key)) return status;
  int64_t pos = le32(c.data);
  BtrStmt& s = h.store->step(BtrStore::kStepAt);
  BtrReset r(s);
  uint64_t stamp = h.store->snapshotStamp();
  if (int16_t status = btrStepLockedAt(h, c, s, pos)) return status;
  const uint8_t* fixed = btrFixedOf(*h.store, s, 2);
  h.cur.ver = s.integer(1);
  // After a wait the record was read again, later than the stamp: the
  // image is only trusted while nothing changed since the stamp anyway.
  h.seen.take(pos, h.cur.ver, stamp, fixed, h.store->layout().recordLength);
  if (key) btrKeyValue(*key, fixed, c.key);
  int16_t status = btrGiveRecord(*h.store, c, s, 2);
  h.cur.pos = pos;
  h.cur.present = true;
  h.cur.key = -1;
  if (key) btrSetIndexCurrency(h, *key, pos, fixed);
  return status;
}
