// Reading records: by key, in position order, by position.
#include <cstring>

#include "btrbytes.h"
#include "btrkeyform.h"
#include "btrrecord.h"
#include "btrstatus.h"

int16_t btrGetByKey(BtrHandle& h, BtrCall& c, BtrStore::Nav how, bool withData) {
  const BtrKey* key = c.keyNum >= 0 ? h.store->layout().key(c.keyNum) : nullptr;
  if (!key) return kBtrBadKeyNumber;
  if (withData && !btrHasData(c)) return kBtrBadDataLength;
  if (int16_t status = btrCheckKeyBuffer(c, *key)) return status;
  bool follows = how == BtrStore::kNext || how == BtrStore::kPrev;
  if (follows && h.cur.key < 0) return kBtrBadPositioning;
  if (follows && h.cur.key != key->number) return kBtrDifferentKeyNumber;

  std::string probe;
  if (how >= BtrStore::kEqual) btrKeyFromBuffer(*key, h.store->layout().acsMap(), c.key, probe);
  for (;;) {
    BtrStmt& s = h.store->nav(*key, how);
    BtrReset r(s);
    if (follows)
      s.bind(1, h.cur.kb).bind(2, h.cur.seq);
    else if (how >= BtrStore::kEqual)
      s.bind(1, probe);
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
  for (;;) {
    BtrStmt& s = h.store->step(how);
    BtrReset r(s);
    if (follows) s.bind(1, h.cur.pos);
    if (!s.step()) return kBtrEndOfFile;
    bool waited;
    if (int16_t locked = btrLockRead(h, c, s.integer(0), waited)) return locked;
    if (waited) continue;
    int16_t status = btrGiveRecord(*h.store, c, s, 2);
    h.cur.pos = s.integer(0);
    h.cur.ver = s.integer(1);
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
  if (int16_t status = btrStepLockedAt(h, c, s, pos)) return status;
  const uint8_t* fixed = btrFixedOf(*h.store, s, 2);
  h.cur.ver = s.integer(1);
  if (key) btrKeyValue(*key, fixed, c.key);
  int16_t status = btrGiveRecord(*h.store, c, s, 2);
  h.cur.pos = pos;
  h.cur.present = true;
  h.cur.key = -1;
  if (key) btrSetIndexCurrency(h, *key, pos);
  return status;
}
