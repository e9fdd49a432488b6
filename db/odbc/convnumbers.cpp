// Number conversions: plain and binary copies, 64-bit integers as text,
// FDecimal_t and Numeric96_t as numeric structures and as text.
#include <sqlext.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversions.h"
#include "dbcommon.h"
#include "moduletrace.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "numeric/numericformat.h"

namespace {

// Both arguments are signed byte counts, so a negative length would pass through unchanged.
int32_t least(int32_t a, int32_t b) { return a < b ? a : b; }

// The shorter of the two lengths is copied and the rest of the destination keeps its old bytes.
// The indicator is left as the caller set it, and this is what separates this copy from binaryTo.
void plainTo(const ConvContext&, void* dst, int32_t dstLength, SQLLEN*, const void* src,
             int32_t srcLength, const SQLLEN*) {
  std::memcpy(dst, src, least(dstLength, srcLength));
}

// Raw bytes carry no terminator, so the indicator has to give the count. A source of 20 bytes into
// a destination of 16 copies 16 and reports 16.
void binaryTo(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
              int32_t srcLength, const SQLLEN*) {
  int32_t n = least(dstLength, srcLength);
  std::memcpy(dst, src, n);
  *dstInd = n;
}

void int64To(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
             int32_t, const SQLLEN*) {
  int64_t v;
  // Copied instead of read through a cast pointer, so src need not be aligned for a 64-bit
  // integer.
  std::memcpy(&v, src, sizeof v);
  std::snprintf(static_cast<char*>(dst), dstLength, "%" PRId64, v);
  *dstInd = SQL_NTS;
}

// The text must end with a zero byte, because srcLength is not used. strtoll skips leading blanks,
// stops at the first character that is not a digit, gives 0 when there are no digits and clamps at
// the int64_t limits. The destination must have room for 8 bytes.
void int64From(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
               const SQLLEN*) {
  int64_t v = std::strtoll(static_cast<const char*>(src), nullptr, 10);
  std::memcpy(dst, &v, sizeof v);
  *dstInd = 8;
}

void uint64To(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd, const void* src,
              int32_t, const SQLLEN*) {
  uint64_t v;
  std::memcpy(&v, src, sizeof v);
  std::snprintf(static_cast<char*>(dst), dstLength, "%" PRIu64, v);
  *dstInd = SQL_NTS;
}

void uint64From(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src, int32_t,
                const SQLLEN*) {
  uint64_t v = std::strtoull(static_cast<const char*>(src), nullptr, 10);
  std::memcpy(dst, &v, sizeof v);
  *dstInd = 8;
}

// ---- Numeric structures ------------------------------------------------------

using Magnitude = unsigned __int128;

// val holds the least significant byte first, so the loop starts at the top byte. With val[0] =
// 0x39, val[1] = 0x30 and zeros above, the result is 0x3039, that is 12345.
Magnitude magnitudeOf(const SQL_NUMERIC_STRUCT& n) {
  Magnitude m = 0;
  for (int i = 15; i >= 0; --i) m = (m << 8) | n.val[i];
  return m;
}

// The reverse of magnitudeOf. All 16 bytes are written, with zeros above the highest used one.
void setMagnitude(SQL_NUMERIC_STRUCT& n, Magnitude m) {
  for (int i = 0; i < 16; ++i, m >>= 8) n.val[i] = static_cast<SQLCHAR>(m & 0xFF);
}

// FDecimal_t holds the amount times 10000, so the integer goes out unchanged with scale 4: 1.5 is
// stored as 15000. In the ODBC structure sign is 1 for zero and positive values and 0 for negative
// ones.
void decimalNumericTo(const ConvContext&, void* dst, int32_t, SQLLEN*, const void* src, int32_t,
                      const SQLLEN*) {
  FDecimal_t v;
  std::memcpy(&v, src, sizeof v);
  SQL_NUMERIC_STRUCT n{};
  n.precision = 19;
  n.scale = 4;
  n.sign = v.value >= 0 ? 1 : 0;
  // Negating in unsigned arithmetic gives INT64_MIN its magnitude of 2^63, where a signed negation
  // would overflow.
  uint64_t magnitude =
      v.value >= 0 ? static_cast<uint64_t>(v.value) : ~static_cast<uint64_t>(v.value) + 1;
  setMagnitude(n, magnitude);
  std::memcpy(dst, &n, sizeof n);
}

// The whole 128-bit magnitude at any scale, brought to four decimals with
// rounding half away from zero; a value outside the FDecimal_t range fails.
void decimalNumericFrom(const ConvContext&, void* dst, int32_t, SQLLEN*, const void* src, int32_t,
                        const SQLLEN*) {
  SQL_NUMERIC_STRUCT n;
  std::memcpy(&n, src, sizeof n);
  Magnitude m = magnitudeOf(n);
  // ODBC allows a negative scale, which means trailing zeros before the decimal point, so the byte
  // is read as signed.
  int scale = static_cast<SQLSCHAR>(n.scale);
  // 2^63 is the magnitude of INT64_MIN, one more than the largest positive value.
  const Magnitude limit = static_cast<Magnitude>(INT64_MAX) + 1;
  // The check comes before each multiplication, so m stays far below the 128-bit limit even for a
  // very negative scale. A value of 0.12 with scale 2 goes from 12 to 1200.
  for (; scale < 4; ++scale) {
    if (m > limit) throw ConvFailure{};
    m *= 10;
  }
  // Half away from zero depends on the first dropped digit alone, which is the one removed at
  // scale 5. 0.123456 arrives as 123456 with scale 6, becomes 12345 without rounding, then 1234
  // with rest 5 and so 1235, that is 0.1235.
  for (; scale > 4; --scale) {
    Magnitude rest = m % 10;
    m /= 10;
    if (scale == 5 && rest >= 5) ++m;
  }
  bool negative = (n.sign & 1) == 0;
  // Exactly 2^63 is accepted for a negative value, where it is INT64_MIN, and refused for a
  // positive one.
  if (m > limit || (m == limit && !negative)) throw ConvFailure{};
  FDecimal_t v{negative ? static_cast<int64_t>(-m) : static_cast<int64_t>(m)};
  std::memcpy(dst, &v, sizeof v);
}

// A value in any state but kNumericNormal has no numeric structure and fails the conversion. The
// others go through convertDecimal first, since the structure is sent with a fixed scale of 12.
void numericNumericTo(const ConvContext&, void* dst, int32_t, SQLLEN*, const void* src, int32_t,
                      const SQLLEN*) {
  Numeric96_t v;
  std::memcpy(&v, src, sizeof v);
  if (v.state != kNumericNormal) throw ConvFailure{};
  Numeric96_t r;
  convertDecimal(&r, &v, 12, 0, 4);
  SQL_NUMERIC_STRUCT n{};
  n.precision = 32;
  n.scale = 12;
  // words[0] is the most significant of the 96-bit two's complement.
  Magnitude m = (static_cast<Magnitude>(r.words[0]) << 64) |
                (static_cast<Magnitude>(r.words[1]) << 32) | r.words[2];
  bool negative = (r.words[0] & 0x80000000u) != 0;
  // The complement also sets the bits above the 96 in use, and the mask removes them. Three words
  // of 0xFFFFFFFF become the magnitude 1 with sign 0.
  if (negative) m = ((~m) + 1) & ((static_cast<Magnitude>(1) << 96) - 1);
  n.sign = negative ? 0 : 1;
  setMagnitude(n, m);
  std::memcpy(dst, &n, sizeof n);
}

void numericNumericFrom(const ConvContext&, void* dst, int32_t, SQLLEN*, const void* src, int32_t,
                        const SQLLEN*) {
  SQL_NUMERIC_STRUCT n;
  std::memcpy(&n, src, sizeof n);
  // Works on the local copy, so the driver's buffer stays as fetched. Scale and magnitude are read
  // after this call because it may change both.
  if (!numericFitScale(reinterpret_cast<tagSQL_NUMERIC_STRUCT*>(&n))) throw ConvFailure{};
  int scale = static_cast<SQLSCHAR>(n.scale);
  if (scale > 12) odbcTrace("KTDCommandO", __LINE__, "Parameter", "Invalid scale", 4, "%d", scale);
  Magnitude m = magnitudeOf(n);
  // Back to the 96-bit two's complement that the words hold: magnitude 1 with sign 0 becomes three
  // words of 0xFFFFFFFF.
  if ((n.sign & 1) == 0) m = ((~m) + 1) & ((static_cast<Magnitude>(1) << 96) - 1);
  Numeric96_t v{};
  v.state = kNumericNormal;
  v.exponent = static_cast<int16_t>(scale);
  v.words[0] = static_cast<uint32_t>(m >> 64);
  v.words[1] = static_cast<uint32_t>(m >> 32);
  v.words[2] = static_cast<uint32_t>(m);
  std::memcpy(dst, &v, sizeof v);
}

// ---- Numbers as text ---------------------------------------------------------

void decimalTextTo(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd,
                   const void* src, int32_t, const SQLLEN*) {
  FDecimal_t v;
  std::memcpy(&v, src, sizeof v);
  uint64_t magnitude =
      v.value >= 0 ? static_cast<uint64_t>(v.value) : ~static_cast<uint64_t>(v.value) + 1;
  char digits[kDecimalTextSize];
  // The sign is printed apart from the digits, or values between -1 and 0 would lose it: -5000
  // gives 0 and 5000 and must read -0.5000.
  std::snprintf(digits, sizeof digits, "%s%" PRIu64 ".%04" PRIu64, v.value < 0 ? "-" : "",
                magnitude / 10000, magnitude % 10000);
  // Right-aligned in 19 characters: 1.5000 gets 13 leading blanks. A longer text is not shortened
  // by the width, only by dstLength.
  std::snprintf(static_cast<char*>(dst), dstLength, "%19s", digits);
  *dstInd = SQL_NTS;
}

void decimalTextFrom(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src,
                     int32_t, const SQLLEN*) {
  FDecimal_t v{0};
  // No length is passed on, so the source text has to end with a zero byte.
  fdecParse(&v, static_cast<const char*>(src));
  std::memcpy(dst, &v, sizeof v);
  *dstInd = 8;
}

void numericTextTo(const ConvContext&, void* dst, int32_t dstLength, SQLLEN* dstInd,
                   const void* src, int32_t, const SQLLEN*) {
  Numeric96_t v;
  std::memcpy(&v, src, sizeof v);
  // The state is tested first, so numericFormat sees normal values only. A negative result from it
  // fails the conversion too.
  if (v.state != kNumericNormal ||
      numericFormat(&v, static_cast<char*>(dst), dstLength, 0, 12, false) < 0)
    throw ConvFailure{};
  *dstInd = SQL_NTS;
}

void numericTextFrom(const ConvContext&, void* dst, int32_t, SQLLEN* dstInd, const void* src,
                     int32_t, const SQLLEN*) {
  Numeric96_t v{};
  numericFromText(&v, static_cast<const char*>(src));
  std::memcpy(dst, &v, sizeof v);
  *dstInd = 16;
}

}  // namespace

namespace conv {
// In each pair the first function converts towards the database and the second back from it. The
// two copies do not depend on the direction, so one function fills both places.
const ConvPair plainCopy{plainTo, plainTo};
const ConvPair binaryCopy{binaryTo, binaryTo};
const ConvPair int64Text{int64To, int64From};
const ConvPair uint64Text{uint64To, uint64From};
const ConvPair decimalNumeric{decimalNumericTo, decimalNumericFrom};
const ConvPair decimalText{decimalTextTo, decimalTextFrom};
const ConvPair numericNumeric{numericNumericTo, numericNumericFrom};
const ConvPair numericText{numericTextTo, numericTextFrom};
}  // namespace conv
