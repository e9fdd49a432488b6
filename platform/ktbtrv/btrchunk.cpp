// Chunks: parts of a record read and written by offset from its start,
// through a caller's pointer (64-bit here, so the descriptors are wider
// than the 32-bit ones by 4 bytes).
//
//   get (23, key number -2): u32 position, u32 subfunction, u32 count 1,
//       u32 offset, u32 length, u64 pointer; 28 bytes
//   update (53): u32 subfunction, u32 count 1, u32 offset, u32 length,
//       u64 pointer; 24 bytes.  Truncate: u32 0x80000004, u32 offset.
// Subfunction 0x80000001 names the offset; 0xC0000001 continues where this
// handle's previous chunk of the same record ended.
#include <algorithm>
#include <cstring>

#include "btrbytes.h"
#include "btrrecord.h"
#include "btrstatus.h"

namespace {

constexpr uint32_t kRandom = 0x80000001, kNextInRecord = 0xC0000001, kTruncate = 0x80000004;

struct Chunk {
  uint32_t offset, length;
  uint8_t* pointer;
};

// A chunk's descriptor from count onwards; 62 when it is not one we serve.
int16_t parseChunk(const BtrHandle& h, int64_t pos, uint32_t sub, const uint8_t* d, Chunk& ch) {
  if ((sub != kRandom && sub != kNextInRecord) || le32(d) != 1) return kBtrBadDescriptor;
  ch.offset = le32(d + 4);
  ch.length = le32(d + 8);
  ch.pointer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(le64(d + 12)));
  if (!ch.pointer && ch.length) return kBtrBadDescriptor;
  if (sub == kNextInRecord) ch.offset = static_cast<uint32_t>(h.chunkPos == pos ? h.chunkEnd : 0);
  return kBtrOk;
}

// The whole record at pos as one image; false when there is none.
bool loadRecord(BtrStore& store, int64_t pos, BtrImage& img) {
  BtrStmt& s = store.step(BtrStore::kStepAt);
  BtrReset r(s);
  if (!s.bind(1, pos).step()) return false;
  img.fixed.assign(reinterpret_cast<const char*>(btrFixedOf(store, s, 2)), s.size(2));
  img.tail = s.bytes(3);
  return true;
}

}  // namespace

int16_t btrGetChunk(BtrHandle& h, BtrCall& c) {
  if (!btrHasData(c) || *c.dataLen < 28) return kBtrBadDataLength;
  int64_t pos = le32(c.data);
  Chunk ch;
  if (int16_t status = parseChunk(h, pos, le32(c.data + 4), c.data + 8, ch)) return status;
  BtrStmt& s = h.store->step(BtrStore::kStepAt);
  BtrReset r(s);
  if (int16_t status = btrStepLockedAt(h, c, s, pos)) return status;
  const uint8_t* fixed = btrFixedOf(*h.store, s, 2);
  h.cur.ver = s.integer(1);
  size_t fixedLen = s.size(2), total = fixedLen + s.size(3);
  if (ch.length && ch.offset >= total) return kBtrChunkOffsetTooBig;
  size_t n = std::min<size_t>(ch.length, total - std::min<size_t>(ch.offset, total));
  for (size_t done = 0; done < n;) {
    size_t at = ch.offset + done;
    const uint8_t* from = at < fixedLen ? fixed + at : s.blob(3) + (at - fixedLen);
    size_t part = std::min(n - done, at < fixedLen ? fixedLen - at : total - at);
    memcpy(ch.pointer + done, from, part);
    done += part;
  }
  *c.dataLen = static_cast<uint32_t>(n);
  h.cur.pos = pos;
  h.cur.present = true;
  h.chunkPos = pos;
  h.chunkEnd = ch.offset + n;
  return kBtrOk;
}

int16_t btrUpdateChunk(BtrHandle& h, BtrCall& c) {
  if (h.readOnly) return kBtrReadOnly;
  if (!btrHasData(c) || *c.dataLen < 8) return kBtrBadDataLength;
  if (!h.cur.present) return kBtrBadPositioning;
  int64_t pos = h.cur.pos;
  uint32_t sub = le32(c.data);
  BtrImage img;
  if (!loadRecord(*h.store, pos, img)) return kBtrBadPositioning;
  size_t fixedLen = img.fixed.size(), total = fixedLen + img.tail.size();
  uint64_t end;
  if (sub == kTruncate) {
    end = le32(c.data + 4);
    if (end < fixedLen) return kBtrBadDescriptor;
    if (end > total) return kBtrChunkOffsetTooBig;
    img.tail.resize(end - fixedLen);
  } else {
    if (*c.dataLen < 24) return kBtrBadDataLength;
    Chunk ch;
    if (int16_t status = parseChunk(h, pos, sub, c.data + 4, ch)) return status;
    end = uint64_t{ch.offset} + ch.length;
    if (ch.offset > total || end > kMaxRecordBytes) return kBtrChunkOffsetTooBig;
    if (end > fixedLen && !h.store->layout().variable()) return kBtrChunkOffsetTooBig;
    std::string whole = img.fixed + img.tail;
    if (end > whole.size()) whole.resize(end);
    if (ch.length) memcpy(whole.data() + ch.offset, ch.pointer, ch.length);
    img.fixed = whole.substr(0, fixedLen);
    img.tail = whole.substr(fixedLen);
  }
  const BtrKey* key = c.keyNum >= 0 ? h.store->layout().key(c.keyNum) : nullptr;
  if (int16_t status = btrWriteRecord(h, pos, img, key ? key->number : -1)) return status;
  h.chunkPos = pos;
  h.chunkEnd = end;
  return kBtrOk;
}
