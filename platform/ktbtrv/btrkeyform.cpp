/*
 * Turns key values into byte strings that sort correctly under memcmp, and reads and writes the
 * integers of automatic numbering. A key taken from a record and one taken from a key buffer both
 * pass through appendSegment, so a searched value and a stored one get the same form; they differ
 * only in where each segment is found. A segment's width in the form depends on its type and
 * length, not its contents, so later segments line up between any two values of a key. Nothing
 * here checks lengths: the layout must have passed btrParseLayout.
 */
#include "btrkeyform.h"

#include <cstring>

namespace {

// Bytes 34 12 give 0x1234. With n above 8 the highest bytes would be shifted out.
uint64_t leUnsigned(const uint8_t* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = n; i-- > 0;) v = v << 8 | p[i];
  return v;
}

// Grows out by n bytes: where they start.
char* grow(std::string& out, size_t n) {
  size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}

void appendReversed(const uint8_t* p, unsigned n, std::string& out) {
  char reversed[256];  // a key, and so each segment, is at most 255 bytes (btrParseLayout)
  for (unsigned i = 0; i < n; ++i) reversed[i] = static_cast<char>(p[n - 1 - i]);
  out.append(reversed, n);
}

// Positive values get the sign bit set and negative ones are complemented, so larger magnitudes
// below zero sort first. In four bytes, -1.0 (BF800000) becomes 407FFFFF, either zero 80000000 and
// 1.0 (3F800000) BF800000.
void appendFloat(const uint8_t* p, unsigned n, std::string& out) {
  uint64_t bits = leUnsigned(p, n);
  uint64_t sign = uint64_t{1} << (8 * n - 1);
  bool zero = (bits & ~sign) == 0;
  if (zero)
    bits = sign;
  else if (bits & sign)
    bits = ~bits;
  else
    bits |= sign;
  for (unsigned i = n; i-- > 0;) out.push_back(static_cast<char>(bits >> (8 * i)));
}

// The last nibble is the sign and the 2n-1 before it are digits. 12 3C becomes 01 12 30 and 12 3D
// becomes 00 ED C0, so negatives sort first, the larger magnitude ahead. A zero counts as positive
// whatever its sign nibble, which gives all zeros one form.
void appendDecimal(const uint8_t* p, unsigned n, std::string& out) {
  uint8_t signNibble = p[n - 1] & 0x0F;
  bool nonZero = false;
  for (unsigned i = 0; i < 2 * n - 1; ++i) {
    uint8_t d = (i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
    nonZero = nonZero || d != 0;
  }
  bool negative = nonZero && (signNibble == 0x0D || signNibble == 0x0B);
  out.push_back(negative ? 0 : 1);
  for (unsigned i = 0; i < n; ++i) {
    uint8_t hi = p[i] >> 4, lo = (i == n - 1) ? 0 : p[i] & 0x0F;
    if (negative) {
      hi = 0x0F - hi;
      if (i != n - 1) lo = 0x0F - lo;
    }
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
}

// used must not exceed width. The zero padding puts a string before its own extensions: AB in four
// bytes is 41 42 00 00, ahead of 41 42 43 00.
void appendText(const uint8_t* p, unsigned used, unsigned width, const uint8_t* acs,
                std::string& out) {
  char* to = grow(out, width);
  if (acs)
    for (unsigned i = 0; i < used; ++i) to[i] = static_cast<char>(acs[p[i]]);
  else
    memcpy(to, p, used);
  memset(to + used, 0, width - used);
}

void appendSegment(const BtrSegment& s, const uint8_t* acs, const uint8_t* p, std::string& out) {
  size_t start = out.size();
  unsigned n = s.length;
  const uint8_t* map = (s.flags & kSegAcs) ? acs : nullptr;
  switch (s.type) {
    case kTypeInteger:
    case kTypeAutoinc:
    case kTypeCurrency:
      appendReversed(p, n, out);
      // Indexed from start because out may already hold earlier segments. In two bytes -1 becomes
      // 7F FF and 1 becomes 80 01, so negatives come first.
      out[start] = static_cast<char>(out[start] ^ 0x80);
      break;
    case kTypeUnbin:
    case kTypeLogical:
      appendReversed(p, n, out);
      break;
    case kTypeFloat:
      appendFloat(p, n, out);
      break;
    case kTypeDate:
      out.push_back(static_cast<char>(p[3]));
      out.push_back(static_cast<char>(p[2]));
      out.push_back(static_cast<char>(p[1]));
      out.push_back(static_cast<char>(p[0]));
      break;
    case kTypeTime:
      appendReversed(p, n, out);
      break;
    case kTypeDecimal:
    case kTypeMoney:
      appendDecimal(p, n, out);
      break;
    case kTypeZstring: {
      // Bytes after the NUL are left out of the form, so leftovers there do not make equal strings
      // differ. Without a NUL the whole segment counts.
      const void* nul = memchr(p, 0, n);
      appendText(p, nul ? static_cast<unsigned>(static_cast<const uint8_t*>(nul) - p) : n, n, map,
                 out);
      break;
    }
    case kTypeLstring:
      // The length byte is capped at n - 1, so a value too large for the segment does not read
      // past it. With n = 10, a length byte of 200 takes 9 bytes.
      appendText(p + 1, p[0] < n - 1 ? p[0] : n - 1, n - 1, map, out);
      break;
    default:
      appendText(p, n, n, map, out);
      break;
  }
  // Only this segment's bytes are turned over, so a key can mix ascending and descending segments.
  if (s.flags & kSegDescending)
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

bool isNull(const BtrSegment& s, const uint8_t* p) {
  for (unsigned i = 0; i < s.length; ++i)
    if (p[i] != s.nullValue) return false;
  return true;
}

}  // namespace

bool btrKeyFromRecord(const BtrKey& key, const uint8_t* acs, const uint8_t* record,
                      std::string& kb) {
  // With kSegNullAll a record is left out when every segment is null, otherwise when at least one
  // is. On false, kb keeps its former contents, so the caller must not use it.
  if (key.flags & (kSegNullAll | kSegNullAny)) {
    bool all = true, any = false;
    for (const auto& s : key.segments) {
      bool null = isNull(s, record + s.offset);
      all = all && null;
      any = any || null;
    }
    if ((key.flags & kSegNullAll) ? all : any) return false;
  }
  kb.clear();
  for (const auto& s : key.segments) appendSegment(s, acs, record + s.offset, kb);
  return true;
}

// Segments lie packed one after another here, so the record offsets are not used. Null rules are
// not applied either: any value searched for gets a form.
void btrKeyFromBuffer(const BtrKey& key, const uint8_t* acs, const uint8_t* value,
                      std::string& kb) {
  kb.clear();
  for (const auto& s : key.segments) {
    appendSegment(s, acs, value, kb);
    value += s.length;
  }
}

void btrKeyValue(const BtrKey& key, const uint8_t* record, uint8_t* value) {
  for (const auto& s : key.segments) {
    memcpy(value, record + s.offset, s.length);
    value += s.length;
  }
}

int64_t btrIntegerAt(const BtrSegment& seg, const uint8_t* record) {
  unsigned n = seg.length;
  uint64_t v = leUnsigned(record + seg.offset, n);
  // Extends the sign: FE FF reads as 0xFFFE, has bit 15 set and becomes -2. Eight bytes are left
  // out because they need no extension and a shift by 64 is undefined.
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

// Writes the low bytes, lowest first; a value too wide for the segment loses its high ones.
void btrPutIntegerAt(const BtrSegment& seg, uint8_t* record, int64_t value) {
  for (unsigned i = 0; i < seg.length; ++i)
    record[seg.offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// Undoes appendSegment for integers of at most 8 bytes: 80 05 is turned to 05 80, the sign bit is
// flipped back to give 05 00, and the result is 5.
int64_t btrIntegerFromForm(const BtrSegment& seg, const uint8_t* form) {
  uint8_t le[8];
  for (unsigned i = 0; i < seg.length; ++i) {
    uint8_t b = form[seg.length - 1 - i];
    if (seg.flags & kSegDescending) b = static_cast<uint8_t>(~b);
    le[i] = b;
  }
  le[seg.length - 1] ^= 0x80;
  BtrSegment at = seg;
  // le holds the segment alone, not a whole record, so the offset must not be added.
  at.offset = 0;
  return btrIntegerAt(at, le);
}
