// Stat: the layout the file was created with, with today's record
// count and each key's number of distinct values.  The key buffer is left
// alone (callers keep a name there).
#include <cstring>

#include "btrbytes.h"
#include "btrrecord.h"
#include "btrstatus.h"

namespace {

int64_t countOf(BtrStmt& s) {
  BtrReset r(s);
  return s.step() ? s.integer(0) : 0;
}

}  // namespace

int16_t btrStat(BtrHandle& h, BtrCall& c) {
  if (!btrHasData(c)) return kBtrBadDataLength;
  BtrStore& store = *h.store;
  const BtrFileLayout& layout = store.layout();
  std::string out = layout.serialize();
  size_t layouts = kLayoutSize * (1 + layout.segmentCount());
  if (*c.dataLen < layouts) return kBtrBadDataLength;
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  putLe32(bytes + 6, static_cast<uint32_t>(countOf(store.recOp(BtrStore::kRecCount))));
  uint8_t* seg = bytes + kLayoutSize;
  for (const auto& key : layout.keys) {
    auto distinct = static_cast<uint32_t>(countOf(store.keyOp(key, BtrStore::kDistinct)));
    for (size_t i = 0; i < key.segments.size(); ++i, seg += kLayoutSize) putLe32(seg + 6, distinct);
  }
  size_t n = *c.dataLen >= out.size() ? out.size() : layouts;
  memcpy(c.data, bytes, n);
  *c.dataLen = static_cast<uint32_t>(n);
  return kBtrOk;
}
