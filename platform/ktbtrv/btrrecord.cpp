/*
 * Checks and copies shared by the record operations: bad arguments come back as a status, while a
 * row of the wrong length is thrown as a fault.
 */
#include "btrrecord.h"

#include <algorithm>
#include <cstring>

#include "btrstatus.h"

const uint8_t* btrFixedOf(const BtrStore& store, const BtrStmt& row, int col) {
  if (row.size(col) != store.layout().recordLength) throw BtrFault{kBtrIoError};
  return row.blob(col);
}

int16_t btrGiveRecord(const BtrStore& store, BtrCall& c, const BtrStmt& row, int col) {
  const uint8_t* fixed = btrFixedOf(store, row, col);
  size_t fixedLen = row.size(col), tailLen = row.size(col + 1);
  size_t room = *c.dataLen;
  // With room 100, fixed part 80 and tail 50, this copies 80 and then 20 bytes, and the answer is
  // 22.
  size_t first = std::min(room, fixedLen), second = std::min(room - first, tailLen);
  memcpy(c.data, fixed, first);
  if (second) memcpy(c.data + first, row.blob(col + 1), second);
  *c.dataLen = static_cast<uint32_t>(first + second);
  return first + second < fixedLen + tailLen ? kBtrBadDataLength : kBtrOk;
}

int16_t btrCheckKeyBuffer(const BtrCall& c, const BtrKey& key) {
  if (!c.key) return kBtrBadDataLength;
  return c.keyLen < key.length ? kBtrKeyBufferShort : kBtrOk;
}

int16_t btrKeyOfCall(const BtrStore& store, const BtrCall& c, const BtrKey*& key) {
  key = nullptr;
  if (c.keyNum == -1) return kBtrOk;
  if (c.keyNum >= 0) key = store.layout().key(c.keyNum);
  if (!key) return kBtrBadKeyNumber;
  return btrCheckKeyBuffer(c, *key);
}

void btrSetIndexCurrency(BtrHandle& h, const BtrKey& key, int64_t pos, const uint8_t* fixed) {
  // entryOf fills the handle's kb and seq directly; without an entry the key becomes -1, and a
  // following get-next is refused for want of a position.
  h.cur.key = h.store->entryOf(key, pos, fixed, h.cur.kb, h.cur.seq) ? key.number : -1;
}
