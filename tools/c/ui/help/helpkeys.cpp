/*
 * Builds the key ranges for the two help files and filters records against them. helpSetKeyRange
 * writes a low and a high key into the handle's second and third key buffers, segment by segment
 * as the key's shape prescribes, and installs a filter. When the record layer calls that filter,
 * it walks the same shape over the current key and both bounds. Setting and filtering therefore
 * depend on the same tables and on the key number stored in the handle.
 */
#include "ui/help/helpkeys.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "btrv/btrvfile.h"
#include "core/cpcase.h"
#include "ui/help/helpfiles.h"

namespace {

constexpr HelpKeySeg kNumber{HelpSegKind::number, 4};
constexpr HelpKeySeg kByte{HelpSegKind::byte, 1};
constexpr HelpKeySeg kSourceName{HelpSegKind::text, kHelpSrcNameSize};
constexpr HelpKeySeg kResourceName{HelpSegKind::text, kHelpResNameSize};

struct KeyShape {
  const HelpKeySeg* segs;
  int count;
};

// The segments lie in the key without gaps, so their sizes give the offsets. The longest keys fill
// the declared key sizes: 4 + 4 + 151 = 159 for the sources and 4 * 4 + 51 + 1 = 68 for the
// entries. The counts in the shape tables are written by hand and must follow the arrays.
constexpr HelpKeySeg kSrcKey0[] = {kNumber};
constexpr HelpKeySeg kSrcKey1[] = {kNumber, kNumber, kSourceName};
constexpr KeyShape kSrcKeys[] = {{kSrcKey0, 1}, {kSrcKey1, 3}};

constexpr HelpKeySeg kFlsKey0[] = {kNumber, kNumber, kNumber, kResourceName, kByte};
constexpr HelpKeySeg kFlsKey1[] = {kNumber, kNumber, kNumber, kNumber, kResourceName, kByte};
constexpr HelpKeySeg kFlsKey2[] = {kNumber, kNumber, kNumber, kByte};
constexpr HelpKeySeg kFlsKey3[] = {kNumber};
constexpr KeyShape kFlsKeys[] = {{kFlsKey0, 5}, {kFlsKey1, 6}, {kFlsKey2, 4}, {kFlsKey3, 1}};

const KeyShape* shapeOf(HelpDataFile which, int32_t key) {
  if (which == HelpDataFile::sources) return key >= 0 && key < 2 ? &kSrcKeys[key] : nullptr;
  return key >= 0 && key < 4 ? &kFlsKeys[key] : nullptr;
}

// Copied bytewise, so that the position in the key buffer needs no alignment.
int32_t numberAt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void putNumber(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

void putText(uint8_t* p, const char* text, std::size_t size) {
  // The segment is cleared and at most size - 1 characters are copied, so a longer text is cut and
  // the last byte stays zero.
  std::memset(p, 0, size);
  std::strncpy(reinterpret_cast<char*>(p), text, size - 1);
}

// A given value becomes both bounds, which makes the match exact; a value not given gets the
// widest bounds. An open number starts at 0, so a negative number in a record falls outside it.
void putRange(const HelpKeySeg& seg, const HelpSegValue& value, uint8_t* low, uint8_t* high) {
  switch (seg.kind) {
    case HelpSegKind::number:
      putNumber(low, value.given ? value.number : 0);
      putNumber(high, value.given ? value.number : std::numeric_limits<int32_t>::max());
      break;
    case HelpSegKind::byte:
      *low = value.given ? static_cast<uint8_t>(value.number) : 0;
      *high = value.given ? static_cast<uint8_t>(value.number) : 0xFF;
      break;
    case HelpSegKind::text:
      if (value.given) {
        putText(low, value.text, seg.size);
        putText(high, value.text, seg.size);
      } else {
        std::memset(low, 0, seg.size);
        std::memset(high, 0xFF, seg.size - 1u);
        high[seg.size - 1] = 0;
      }
      break;
  }
}

int compareText(const uint8_t* a, const uint8_t* b, std::size_t size, bool noCase) {
  const char* x = reinterpret_cast<const char*>(a);
  const char* y = reinterpret_cast<const char*>(b);
  // The comparison ends at a terminator or after size bytes, so bytes behind the end of a text do
  // not matter. strncmp compares bytes as unsigned, which puts the 0xFF filling of an open upper
  // bound above ordinary characters.
  return noCase ? cpStrNICmpDef(x, y, size) : std::strncmp(x, y, size);
}

bool inRange(const HelpKeySeg& seg, const uint8_t* v, const uint8_t* low, const uint8_t* high,
             bool noCase) {
  switch (seg.kind) {
    case HelpSegKind::number:
      return numberAt(low) <= numberAt(v) && numberAt(v) <= numberAt(high);
    case HelpSegKind::byte:
      return *low <= *v && *v <= *high;
    case HelpSegKind::text:
      return compareText(v, low, seg.size, noCase) >= 0 &&
             compareText(v, high, seg.size, noCase) <= 0;
  }
  return false;
}

// Non-zero rejects the record whose key stands in the key buffer.
int rejects(BtrvFile* file, HelpDataFile which) {
  const KeyShape* shape = shapeOf(which, file->keyNum);
  if (!shape) return 1;
  const auto* value = static_cast<const uint8_t*>(file->key);
  const auto* low = static_cast<const uint8_t*>(file->key2);
  const auto* high = static_cast<const uint8_t*>(file->key3);
  const bool noCase = which == HelpDataFile::sources;
  // Each segment must lie within its own bounds; key order alone would let too much through. On
  // entry key 2 with number 120, any first number and source 7, a record with 120, 3, 9 sorts
  // between the low and the high key, yet source 9 is outside 7 to 7 and the record is rejected.
  for (int i = 0; i < shape->count; ++i) {
    const HelpKeySeg& seg = shape->segs[i];
    if (!inRange(seg, value, low, high, noCase)) return 1;
    value += seg.size;
    low += seg.size;
    high += seg.size;
  }
  return 0;
}

int rejectsSource(BtrvFile* file) { return rejects(file, HelpDataFile::sources); }
int rejectsEntry(BtrvFile* file) { return rejects(file, HelpDataFile::entries); }

}  // namespace

// The array must hold at least as many values as the key has segments, in the same order. A null
// file or an unknown key number leaves the handle as it was.
void helpSetKeyRange(BtrvFile* file, HelpDataFile which, int32_t key, const HelpSegValue* values) {
  const KeyShape* shape = shapeOf(which, key);
  if (!file || !shape) return;
  auto* low = static_cast<uint8_t*>(file->key2);
  auto* high = static_cast<uint8_t*>(file->key3);
  for (int i = 0; i < shape->count; ++i) {
    putRange(shape->segs[i], values[i], low, high);
    low += shape->segs[i].size;
    high += shape->segs[i].size;
  }
  // The filter reads the key number back from the handle to choose the shape, so it must be the
  // one the bounds were built for.
  file->keyNum = key;
  file->filter = which == HelpDataFile::sources ? rejectsSource : rejectsEntry;
  file->rangeLimit = nullptr;
}
