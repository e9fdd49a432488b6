/*
 * Three-way comparison of raw record bytes, giving -1, 0 or 1, which supplies the sort order for
 * key lists and their indexes. A key comparison walks its segments and hands each field to a
 * comparison chosen by type, then by length. The integer, floating and money comparisons pass
 * lengths they don't handle down that chain, so an integer of length 3 ends as a comparison of
 * first bytes.
 */
#include "mdb/mdbcompare.h"

#include <cstdint>
#include <cstring>

#include "numeric/ext80.h"

namespace {

template <class T>
int order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

template <class T>
T load(const unsigned char* p) {
  // Fields may start at any offset, so the value is copied out instead of being read through a
  // possibly misaligned pointer.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bytes compare unsigned, so 0x80 sorts after 0x7F.
int firstByte(const unsigned char* a, const unsigned char* b) { return order(a[0], b[0]); }

double ext80At(const unsigned char* p) {
  Ext80 e;
  std::memcpy(e.bytes, p, sizeof e.bytes);
  return ext80ToDouble(&e);
}

int money(int32_t len, const unsigned char* a, const unsigned char* b) {
  if (len == 8) return order(load<int64_t>(a), load<int64_t>(b));
  if (len == 10) return order(ext80At(a), ext80At(b));
  return firstByte(a, b);
}

int floating(int32_t len, const unsigned char* a, const unsigned char* b) {
  if (len == 4) return order(load<float>(a), load<float>(b));
  if (len == 8) return order(load<double>(a), load<double>(b));
  if (len == 10) return order(ext80At(a), ext80At(b));
  return money(len, a, b);
}

int integer(int32_t len, const unsigned char* a, const unsigned char* b) {
  if (len == 1) return order(static_cast<int8_t>(a[0]), static_cast<int8_t>(b[0]));
  if (len == 2) return order(load<int16_t>(a), load<int16_t>(b));
  if (len == 4) return order(load<int32_t>(a), load<int32_t>(b));
  return floating(len, a, b);
}

int unsignedWord(int32_t len, const unsigned char* a, const unsigned char* b) {
  if (len == 2) return order(load<uint16_t>(a), load<uint16_t>(b));
  if (len >= 4) return order(load<uint32_t>(a), load<uint32_t>(b));
  return firstByte(a, b);
}

int string(int32_t len, const unsigned char* a, const unsigned char* b) {
  for (int32_t i = 0; i < len; ++i) {
    if (a[i] != b[i]) return order(a[i], b[i]);
    // Both bytes are zero here, so whatever follows the terminator is ignored. A string filling
    // its whole field needs no terminator.
    if (a[i] == 0) break;
  }
  return 0;
}

}  // namespace

int mdbCompareField(const MdbField& field, const unsigned char* a, const unsigned char* b) {
  // Both pointers arrive at the start of a record; the comparisons below expect the start of the
  // field.
  a += field.offset;
  b += field.offset;
  switch (field.type) {
    case kMdbTypeInteger:
    case kMdbTypeAutoInc:
      return integer(field.length, a, b);
    case kMdbTypeFloat:
      return floating(field.length, a, b);
    case kMdbTypeMoney:
      return money(field.length, a, b);
    case kMdbTypeChar:
      return firstByte(a, b);
    case kMdbTypeString:
      return string(field.length, a, b);
    case kMdbTypeDate:
    case kMdbTypeTime:
      return unsignedWord(field.length, a, b);
    case kMdbTypeNumeric:
      // The money value widened to a decimal keeps the money's order.
      return money(8, a, b);
    default:
      return 0;
  }
}

int mdbCompareKey(const MdbTemplate* t, const MdbKey* key, const unsigned char* a,
                  const unsigned char* b) {
  // Without a key all records tie, which leaves a keyless list in insertion order.
  if (!key) return 0;
  for (uint32_t i = 0; i < key->segCount; ++i) {
    const MdbSegment& s = key->segments[i];
    const int r = mdbCompareField(t->fields[s.field], a, b);
    // The first differing segment decides. If segment 0 ties and a descending segment 1 holds 5
    // against 3, the result 1 becomes -1.
    if (r != 0) return s.flags & kMdbSegDescending ? -r : r;
  }
  return 0;
}
