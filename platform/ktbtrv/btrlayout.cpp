/*
 * Takes a create buffer apart into keys and segments, refusing it at the first check that fails,
 * and writes a layout back into the same format. btrParseLayout reads the file layout, then the
 * segments key by key, then the collating sequence. For each segment, segmentType settles the type
 * before checkSegment tests rules that depend on it. The result is built in a local layout and
 * moved out at the end, so a refused buffer leaves the caller's layout untouched. The raw bytes
 * kept along the way are what serialize starts from.
 */
#include "btrlayout.h"

#include <cstring>
#include <set>

#include "btrbytes.h"
#include "btrstatus.h"

// Searches by number rather than by index, since numbers taken from byte 14 may have gaps or come
// in any order.
const BtrKey* BtrFileLayout::key(int number) const {
  for (const auto& k : keys)
    if (k.number == number) return &k;
  return nullptr;
}

size_t BtrFileLayout::segmentCount() const {
  size_t n = 0;
  for (const auto& k : keys) n += k.segments.size();
  return n;
}

const uint8_t* BtrFileLayout::acsMap() const {
  // Skips the 0xAC and the 8-byte name. The pointer leads into acs and lasts only as long as that
  // string is left alone.
  return acs.empty() ? nullptr : reinterpret_cast<const uint8_t*>(acs.data()) + 9;
}

// Byte 14 is filled in for every segment, but the file flags are not changed to say so. A reader
// must pass numbered as true to btrParseLayout to be sure of getting the same key numbers back.
std::string BtrFileLayout::serialize() const {
  std::string out(reinterpret_cast<const char*>(head), kLayoutSize);
  putLe32(reinterpret_cast<uint8_t*>(out.data()) + 6, 0);
  for (const auto& k : keys)
    for (const auto& s : k.segments) {
      uint8_t raw[kLayoutSize];
      memcpy(raw, s.raw, kLayoutSize);
      putLe32(raw + 6, 0);
      raw[14] = static_cast<uint8_t>(k.number);
      out.append(reinterpret_cast<const char*>(raw), kLayoutSize);
    }
  return out + acs;
}

namespace {

bool validPageSize(unsigned size) {
  // 1536 passes as a multiple of 512; 6144 does not, as above 4096 only two sizes are taken.
  return (size >= 512 && size <= 4096 && size % 512 == 0) || size == 8192 || size == 16384;
}

// The type of a segment and whether its length suits it; 49 for a type
// this record manager does not order.
int16_t segmentType(uint16_t flags, uint8_t extended, uint16_t length, uint8_t& type) {
  // Without the extended flag the type byte is ignored and the length is not tested here.
  if (!(flags & kSegExtended)) {
    type = (flags & kSegBinary) ? kTypeUnbin : kTypeString;
    return kBtrOk;
  }
  type = extended;
  auto oneOf = [length](std::initializer_list<int> sizes) {
    for (int s : sizes)
      if (length == s) return true;
    return false;
  };
  bool fits;
  switch (extended) {
    case kTypeString:
    case kTypeLstring:
    case kTypeZstring:
    case kTypeUnbin:
    case kTypeDecimal:
    case kTypeMoney:
      fits = true;
      break;
    case kTypeInteger:
      fits = oneOf({1, 2, 4, 8});
      break;
    case kTypeFloat:
      fits = oneOf({4, 8});
      break;
    case kTypeDate:
    case kTypeTime:
      fits = length == 4;
      break;
    case kTypeLogical:
      fits = oneOf({1, 2});
      break;
    case kTypeAutoinc:
      fits = oneOf({2, 4, 8});
      break;
    case kTypeCurrency:
      fits = length == 8;
      break;
    default:
      return kBtrBadKeyType;
  }
  return fits ? kBtrOk : kBtrBadKeyLength;
}

bool isStringType(uint8_t type) {
  return type == kTypeString || type == kTypeLstring || type == kTypeZstring;
}

// Flags every segment of a key must agree on.
constexpr uint16_t kKeyWideFlags = kSegDuplicates | kSegModifiable | kSegNullAll | kSegNullAny;

int16_t checkSegment(const BtrFileLayout& layout, const BtrKey& key, const BtrSegment& s) {
  if (s.length == 0) return kBtrBadKeyLength;
  // The sum is computed as int, so it cannot wrap at 16 bits. In a 100-byte record, offset 96 with
  // length 4 passes and offset 97 fails.
  if (s.offset + s.length > layout.recordLength) return kBtrBadKeyPosition;
  // key.flags come from the first segment, so this compares each later segment with it.
  if ((s.flags & kKeyWideFlags) != (key.flags & kKeyWideFlags)) return kBtrBadKeyFlags;
  if ((s.flags & kSegNullAll) && (s.flags & kSegNullAny)) return kBtrBadKeyFlags;
  if ((s.flags & kSegAcs) && !isStringType(s.type)) return kBtrBadKeyFlags;
  if (s.type == kTypeAutoinc && (s.flags & kSegDuplicates)) return kBtrBadKeyFlags;
  return kBtrOk;
}

}  // namespace

int16_t btrParseLayout(const uint8_t* data, uint32_t length, bool numbered, BtrFileLayout& out) {
  if (!data || length < kLayoutSize) return kBtrBadDataLength;
  BtrFileLayout layout{};
  memcpy(layout.head, data, kLayoutSize);
  layout.recordLength = le16(data);
  layout.fileFlags = le16(data + 10);
  unsigned keyCount = le16(data + 4);
  if (layout.recordLength == 0) return kBtrBadRecordLength;
  if (!validPageSize(le16(data + 2))) return kBtrBadPageSize;
  // Numbers run from 0 to 118, which allows 119 keys.
  if (keyCount > kMaxKeyNumber + 1) return kBtrBadKeyCount;
  numbered = numbered || (layout.fileFlags & kFileKeyNumbers);

  size_t at = kLayoutSize;
  bool wantsAcs = false;
  std::set<int> numbers;
  for (unsigned k = 0; k < keyCount; ++k) {
    BtrKey key{};
    // The count in the file layout is of keys, not segments: a key goes on until a segment lacks
    // kSegContinues, and each one is checked against the buffer's end before it is read.
    for (bool more = true; more;) {
      if (at + kLayoutSize > length) return kBtrBadDataLength;
      const uint8_t* raw = data + at;
      at += kLayoutSize;
      BtrSegment s{};
      memcpy(s.raw, raw, kLayoutSize);
      unsigned position = le16(raw);
      s.length = le16(raw + 2);
      s.flags = le16(raw + 4);
      s.nullValue = raw[11];
      // The first segment speaks for the whole key; byte 14 of the later ones is not looked at.
      if (key.segments.empty()) {
        key.flags = s.flags;
        key.number = numbered ? raw[14] : static_cast<int>(k);
      }
      // Positions count from 1, and 0 would wrap to offset 65535 below.
      if (position == 0) return kBtrBadKeyPosition;
      s.offset = static_cast<uint16_t>(position - 1);
      if (int16_t st = segmentType(s.flags, raw[10], s.length, s.type)) return st;
      if (int16_t st = checkSegment(layout, key, s)) return st;
      // Keeps a key's length within one byte, like the keyLen of a call; appendReversed also
      // relies on it for its fixed buffer.
      if (key.length + s.length > 255) return kBtrBadKeyLength;
      key.length = static_cast<uint16_t>(key.length + s.length);
      wantsAcs = wantsAcs || (s.flags & kSegAcs);
      more = s.flags & kSegContinues;
      key.segments.push_back(s);
    }
    // insert reports a number already taken, so two keys cannot share one.
    if (key.number > kMaxKeyNumber || !numbers.insert(key.number).second) return kBtrBadKeyCount;
    layout.keys.push_back(std::move(key));
  }
  // The sequence is looked for right after the last segment and only when a segment uses it;
  // otherwise further bytes are ignored.
  if (wantsAcs) {
    if (at + kAcsSize > length || data[at] != 0xAC) return kBtrBadAcs;
    layout.acs.assign(reinterpret_cast<const char*>(data + at), kAcsSize);
  }
  out = std::move(layout);
  return kBtrOk;
}
