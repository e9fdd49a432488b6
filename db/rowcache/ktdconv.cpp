/*
 * Holds a table of conversion functions built at compile time, with a row for each source type, a
 * column for each target type and null where a pair has no conversion. ktdFindConversion looks up
 * a pair and hands back the function, which can then be called for value after value. Each
 * function is an instance of convert, whose chain of type tests leaves one branch per pair.
 * Conversions between texts mostly go to helpers that answer the bytes written with the
 * terminator, or -3 for a cut text; fixed-size and binary targets answer 0.
 */
#include "ktdconv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "codepage/cpgconvert.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"

namespace {

// ---- Reading and writing values of packed cells -------------------------

template <typename T>
T load(const KTDColumnDesc& d) {
  T v;
  // Copying bytes works at any alignment. The descriptor's size is not consulted, so the cell must
  // hold at least sizeof(T) bytes.
  std::memcpy(&v, d.valuePtr(), sizeof v);
  return v;
}

template <typename T>
void store(const KTDColumnDesc& d, T v) {
  std::memcpy(reinterpret_cast<unsigned char*>(d.value), &v, sizeof v);
}

constexpr bool isUnsigned(uint32_t t) {
  return t == KTDBYTE || t == KTDUSHORT || t == KTDULONG || t == KTDUBIGINT;
}

constexpr int widthOf(uint32_t t) {
  switch (t) {
    case KTDBYTE:
    case KTDCHAR:
    case KTDBIT:
      return 1;
    case KTDSHORT:
    case KTDUSHORT:
      return 2;
    case KTDLONG:
    case KTDULONG:
      return 4;
    default:
      return 8;
  }
}

// An integer widened by its own signedness to 64 bits.
template <uint32_t S>
int64_t readInteger(const KTDColumnDesc& d) {
  switch (S) {
    case KTDBYTE:
      return load<uint8_t>(d);
    case KTDCHAR:
      return load<int8_t>(d);
    case KTDSHORT:
      return load<int16_t>(d);
    case KTDUSHORT:
      return load<uint16_t>(d);
    case KTDLONG:
      return load<int32_t>(d);
    case KTDULONG:
      return load<uint32_t>(d);
    default:
      // A KTDUBIGINT above the signed range comes out negative with its bits intact; convert casts
      // it back to unsigned before making a floating value of it.
      return load<int64_t>(d);
  }
}

// Two's complement cut to the target width.
template <uint32_t D>
void writeInteger(const KTDColumnDesc& d, int64_t v) {
  // No range check takes place: 300 written to a KTDBYTE leaves 44, and -1 written to a KTDUSHORT
  // leaves 65535.
  if constexpr (widthOf(D) == 1)
    store<uint8_t>(d, uint8_t(v));
  else if constexpr (widthOf(D) == 2)
    store<uint16_t>(d, uint16_t(v));
  else if constexpr (widthOf(D) == 4)
    store<uint32_t>(d, uint32_t(v));
  else
    store<uint64_t>(d, uint64_t(v));
}

// Truncation toward zero into a range; values outside it (and NaN) saturate,
// since the conversion itself leaves them undefined.
template <typename I>
I truncated(double x) {
  if (std::isnan(x)) return 0;
  if (x <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  // As a double the int64_t maximum rounds up to 2^63, so ">=" is needed to catch 2^63 itself,
  // which the cast could not represent.
  if (x >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return I(x);
}

constexpr bool isInteger(uint32_t t) {
  switch (t) {
    case KTDBYTE:
    case KTDCHAR:
    case KTDSHORT:
    case KTDUSHORT:
    case KTDLONG:
    case KTDULONG:
    case KTDBIGINT:
    case KTDUBIGINT:
      return true;
    default:
      return false;
  }
}

constexpr bool isFloating(uint32_t t) { return t == KTDFLOAT || t == KTDDOUBLE; }
constexpr bool isText(uint32_t t) { return t == KTDLPSTR || t == KTDBINARY; }

// A floating value in an integer target: 32-bit truncation, 64-bit for the
// wide and the unsigned 32-bit targets, then cut.
template <uint32_t D>
void writeTruncated(const KTDColumnDesc& d, double x) {
  // The width of the first step shows in the result: 3e9 saturates at 2147483647 for a KTDLONG but
  // arrives whole in a KTDULONG. For a KTDSHORT, 70000.9 is truncated to 70000 and then cut to
  // 4464.
  if constexpr (D == KTDULONG || D == KTDBIGINT || D == KTDUBIGINT)
    writeInteger<D>(d, truncated<int64_t>(x));
  else
    writeInteger<D>(d, truncated<int32_t>(x));
}

template <uint32_t S>
double readFloating(const KTDColumnDesc& d) {
  if constexpr (S == KTDFLOAT)
    return load<float>(d);
  else
    return load<double>(d);
}

template <uint32_t D>
void writeFloating(const KTDColumnDesc& d, double x) {
  if constexpr (D == KTDFLOAT)
    store<float>(d, float(x));
  else
    store<double>(d, x);
}

// A float widened through its six-decimal text, so 0.1 becomes exactly 0.1.
double floatThroughText(float f) {
  char text[64];
  // The largest float needs 39 digits before the point, so 64 bytes are enough. Six decimals also
  // mean that 1e-7 becomes 0 and that 1.23456789 becomes 1.234568.
  std::snprintf(text, sizeof text, "%8f", double(f));
  return std::strtod(text, nullptr);
}

// The raw integer counts ten-thousandths, so 15000 is 1.5. Raw values beyond 2^53 may lose their
// last digits in the double.
double decimalAsDouble(const KTDColumnDesc& d) { return double(load<int64_t>(d)) / 10000.0; }

Numeric96_t numericOf(const KTDColumnDesc& d) { return load<Numeric96_t>(d); }

// The matrix's reading of an integer for a decimal target: 32 bits signed
// (the unsigned 32-bit value bit for bit), 64 bits for the wide types.
template <uint32_t S>
int64_t integerForDecimal(const KTDColumnDesc& d) {
  if constexpr (S == KTDBIGINT || S == KTDUBIGINT)
    return load<int64_t>(d);
  else
    return int32_t(readInteger<S>(d));
}

Numeric96_t numericFromRawDecimal(int64_t raw) {
  // The high word goes first; rawDecimalFromNumeric joins the pair in the same order, and the two
  // must stay in step.
  uint32_t words[2] = {uint32_t(uint64_t(raw) >> 32), uint32_t(uint64_t(raw))};
  Numeric96_t n;
  numericFromWords(&n, 4, words, 2);
  return n;
}

int64_t rawDecimalFromNumeric(const Numeric96_t& n) {
  uint32_t words[2];
  numericToWords(&n, 4, words, 2);
  // The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return int64_t(uint64_t(words[0]) << 32 | words[1]);
}

bool numericBit(const Numeric96_t& n) {
  // Outside the normal state the words are not looked at: NaN gives true and any other special
  // state false.
  if (n.state != kNumericNormal) return n.state == kNumericNaN;
  return n.words[0] != 0 || n.words[1] != 0 || n.words[2] != 0;
}

// ---- Texts -----------------------------------------------------------------

size_t textLength(const KTDColumnDesc& d) {
  // The slot size bounds the search, so a text that fills its slot without a terminator is still
  // measured correctly.
  return strnlen(reinterpret_cast<const char*>(d.valuePtr()), size_t(std::max(d.size, 0)));
}

size_t wideLength(const KTDColumnDesc& d) {
  // size counts bytes, so it is halved into units and an odd last byte is ignored: 7 bytes hold at
  // most 3 units.
  size_t units = size_t(std::max(d.size, 0)) / 2, n = 0;
  for (; n < units; ++n) {
    uint16_t u;
    std::memcpy(&u, d.valuePtr() + 2 * n, 2);
    if (u == 0) break;
  }
  return n;
}

int32_t textAnswer(size_t length, bool cut) { return cut ? -3 : int32_t(length + 1); }

int32_t textToText(const KTDColumnDesc& s, const KTDColumnDesc& t) {
  if (t.size < 1) return -3;
  auto* out = reinterpret_cast<char*>(t.value);
  // A source slot smaller than the target fits whole, and the zero fill then supplies the
  // terminator and clears the rest of the target.
  if (s.size < t.size) {
    std::memset(out, 0, size_t(t.size));
    size_t n = textLength(s);
    std::memcpy(out, s.valuePtr(), n);
    return textAnswer(n, false);
  }
  std::memcpy(out, s.valuePtr(), size_t(t.size - 1));
  out[t.size - 1] = 0;
  size_t n = strnlen(out, size_t(t.size - 1));
  // A larger source slot does not by itself mean a cut. With a 4-byte target, "ab" from a 10-byte
  // slot answers 3, while "abcdef" leaves "abc" and answers -3.
  return textAnswer(n, n < textLength(s));
}

int32_t textToBytes(const KTDColumnDesc& s, const KTDColumnDesc& t) {
  // Bytes are copied up to the smaller of the two sizes, terminators and all. The rest of a larger
  // target keeps its old content.
  std::memcpy(reinterpret_cast<void*>(t.value), s.valuePtr(),
              size_t(std::max(0, std::min(s.size, t.size))));
  return 0;
}

int32_t textToWide(const KTDColumnDesc& s, const KTDColumnDesc& t, uint32_t cp) {
  int units = t.size / 2;
  if (units < 1) return -3;
  size_t n = textLength(s);
  // The extra unit leaves room for the terminator set below, even when each byte gives one unit.
  std::vector<char16_t> wide(n + 1);
  int got = n == 0 ? 0
                   : cpgMultiToWide(cp, 0, reinterpret_cast<const char*>(s.valuePtr()), int(n),
                                    wide.data(), int(n));
  // A negative count from the conversion is taken as an empty text, and one unit of the target is
  // kept for the terminator.
  size_t keep = std::min<size_t>(size_t(std::max(got, 0)), size_t(units - 1));
  wide[keep] = 0;
  std::memcpy(reinterpret_cast<void*>(t.value), wide.data(), 2 * (keep + 1));
  // The answer is in bytes: in an 8-byte target "abc" fills all four units and answers 8, while
  // "abcd" is cut to three and answers -3.
  return keep < size_t(std::max(got, 0)) ? -3 : int32_t(2 * (keep + 1));
}

int32_t wideToText(const KTDColumnDesc& s, const KTDColumnDesc& t, uint32_t cp) {
  if (t.size < 1) return -3;
  size_t n = wideLength(s);
  std::vector<char16_t> wide(n + 1);
  std::memcpy(wide.data(), s.valuePtr(), 2 * n);
  std::vector<char> text(2 * n + 1);
  int got = n == 0 ? 0
                   : cpgWideToMulti(cp, 0, wide.data(), int(n), text.data(), int(text.size()),
                                    nullptr, nullptr);
  // Here the count is in bytes, so a 4-byte target keeps at most 3 of them before the terminator.
  size_t keep = std::min<size_t>(size_t(std::max(got, 0)), size_t(t.size - 1));
  text[keep] = 0;
  std::memcpy(reinterpret_cast<void*>(t.value), text.data(), keep + 1);
  return textAnswer(keep, keep < size_t(std::max(got, 0)));
}

int32_t wideToWide(const KTDColumnDesc& s, const KTDColumnDesc& t) {
  int units = t.size / 2;
  if (units < 1) return -3;
  size_t n = wideLength(s), keep = std::min<size_t>(n, size_t(units - 1));
  auto* out = reinterpret_cast<unsigned char*>(t.value);
  // memmove allows source and target to overlap. The terminator is written only afterwards, so it
  // cannot overwrite units still to be moved.
  std::memmove(out, s.valuePtr(), 2 * keep);
  std::memset(out + 2 * keep, 0, 2);
  return keep < n ? -3 : int32_t(2 * (keep + 1));
}

// ---- The functions of the matrix -------------------------------------------

template <uint32_t S, uint32_t D>
int32_t convert(const KTDColumnDesc& s, const KTDColumnDesc& t, uint32_t cp) {
  // The order of the branches matters where their conditions overlap. KTDFLOAT to KTDDOUBLE must
  // stand before the general floating pair, and the timestamp's halves before its plain copy; a
  // new special case likewise goes ahead of the broader one.
  if constexpr (isInteger(S) && isInteger(D)) {
    writeInteger<D>(t, readInteger<S>(s));
  } else if constexpr (isInteger(S) && isFloating(D)) {
    int64_t v = readInteger<S>(s);
    // Without the cast to unsigned, the largest KTDUBIGINT would become -1.0 instead of about
    // 1.8e19.
    writeFloating<D>(t, isUnsigned(S) ? double(uint64_t(v)) : double(v));
  } else if constexpr (isInteger(S) && D == KTDBIT) {
    store<uint8_t>(t, readInteger<S>(s) != 0);
  } else if constexpr (isInteger(S) && D == KTDDECIMAL) {
    FDecimal_t v;
    fdecFromInteger(&v, decScaleFDecimal, static_cast<long long>(integerForDecimal<S>(s)));
    store(t, v);
  } else if constexpr (isInteger(S) && D == KTDNUMERIC) {
    Numeric96_t n;
    if constexpr (S == KTDBIGINT)
      numericFromInt64(&n, load<int64_t>(s));
    else
      numericFromLong(&n, int32_t(readInteger<S>(s)));
    store(t, n);
  } else if constexpr (isFloating(S) && isInteger(D)) {
    writeTruncated<D>(t, readFloating<S>(s));
  } else if constexpr (S == KTDFLOAT && D == KTDDOUBLE) {
    store<double>(t, floatThroughText(load<float>(s)));
  } else if constexpr (isFloating(S) && isFloating(D)) {
    writeFloating<D>(t, readFloating<S>(s));
  } else if constexpr (isFloating(S) && D == KTDDECIMAL) {
    FDecimal_t v;
    if constexpr (S == KTDFLOAT)
      fdecFromFloat(&v, decScaleFDecimal, load<float>(s));
    else
      fdecFromDouble(&v, decScaleFDecimal, load<double>(s));
    store(t, v);
  } else if constexpr (isFloating(S) && D == KTDNUMERIC) {
    Numeric96_t n;
    numericFromDouble(&n, readFloating<S>(s));
    store(t, n);
  } else if constexpr (isFloating(S) && D == KTDBIT) {
    // A NaN differs from 0 and so sets the bit, in line with numericBit.
    store<uint8_t>(t, readFloating<S>(s) != 0);
  } else if constexpr (S == KTDDECIMAL && isInteger(D)) {
    // The fraction is dropped toward zero: raw 19999, or 1.9999, gives 1, and raw -15000 gives -1.
    writeTruncated<D>(t, decimalAsDouble(s));
  } else if constexpr (S == KTDDECIMAL && isFloating(D)) {
    writeFloating<D>(t, decimalAsDouble(s));
  } else if constexpr (S == KTDDECIMAL && D == KTDDECIMAL) {
    // The raw integer is copied without passing through a double, so large amounts keep their last
    // digits.
    store(t, load<int64_t>(s));
  } else if constexpr (S == KTDDECIMAL && D == KTDNUMERIC) {
    store(t, numericFromRawDecimal(load<int64_t>(s)));
  } else if constexpr (S == KTDDECIMAL && D == KTDBIT) {
    store<uint8_t>(t, load<int64_t>(s) != 0);
  } else if constexpr (S == KTDNUMERIC && isFloating(D)) {
    Numeric96_t n = numericOf(s);
    writeFloating<D>(t, numericToDouble(&n));
  } else if constexpr (S == KTDNUMERIC && isInteger(D)) {
    Numeric96_t n = numericOf(s);
    writeInteger<D>(t, numericToLong(&n, 0, 4));
  } else if constexpr (S == KTDNUMERIC && D == KTDDECIMAL) {
    store(t, rawDecimalFromNumeric(numericOf(s)));
  } else if constexpr (S == KTDNUMERIC && D == KTDNUMERIC) {
    store(t, numericOf(s));
  } else if constexpr (S == KTDNUMERIC && D == KTDBIT) {
    store<uint8_t>(t, numericBit(numericOf(s)));
  } else if constexpr (S == KTDBIT && isFloating(D)) {
    writeFloating<D>(t, load<uint8_t>(s) != 0 ? 1.0 : 0.0);
  } else if constexpr (S == KTDBIT) {
    writeInteger<D>(t, load<uint8_t>(s) != 0 ? 1 : 0);
  } else if constexpr (S == KTDCHAR && D == KTDLPSTR) {
    store<uint8_t>(t, load<uint8_t>(s));
  } else if constexpr (isText(S) && D == KTDCHAR) {
    // Only the first byte is taken. ktdFindConversion offers this pair only for source sizes up to
    // 2, room for one character and its terminator.
    store<uint8_t>(t, load<uint8_t>(s));
  } else if constexpr (isText(S) && D == KTDLPSTR) {
    return textToText(s, t);
  } else if constexpr (isText(S) && D == KTDBINARY) {
    return textToBytes(s, t);
  } else if constexpr (isText(S) && D == KTDLPWSTR) {
    return textToWide(s, t, cp);
  } else if constexpr (S == KTDLPWSTR && D == KTDLPSTR) {
    return wideToText(s, t, cp);
  } else if constexpr (S == KTDLPWSTR && D == KTDLPWSTR) {
    return wideToWide(s, t);
  } else if constexpr (S == KTDTIMESTAMP && D == KTDTIME) {
    // The date lies in the low 32 bits of a timestamp and the time in the high 32; the three
    // branches below rely on the same layout.
    store<uint32_t>(t, uint32_t(load<uint64_t>(s) >> 32));
  } else if constexpr (S == KTDTIMESTAMP && D == KTDDATE) {
    store<uint32_t>(t, uint32_t(load<uint64_t>(s)));
  } else if constexpr (S == KTDDATE && D == KTDTIMESTAMP) {
    store<uint64_t>(t, load<uint32_t>(s));
  } else if constexpr (S == KTDTIME && D == KTDTIMESTAMP) {
    // The date half stays zero, which ktdCompareDates treats as 01.01.0001.
    store<uint64_t>(t, uint64_t(load<uint32_t>(s)) << 32);
  } else if constexpr (S == KTDTIMESTAMP) {
    store<uint64_t>(t, load<uint64_t>(s));
  } else {
    store<uint32_t>(t, load<uint32_t>(s));  // a date or a time to its own type
  }
  return 0;
}

// ---- The matrix ------------------------------------------------------------

constexpr uint32_t kTypes[] = {KTDBYTE,    KTDCHAR,    KTDSHORT,   KTDUSHORT,   KTDLONG,
                               KTDULONG,   KTDBIGINT,  KTDUBIGINT, KTDFLOAT,    KTDDOUBLE,
                               KTDDECIMAL, KTDNUMERIC, KTDBIT,     KTDLPSTR,    KTDBINARY,
                               KTDLPWSTR,  KTDDATE,    KTDTIME,    KTDTIMESTAMP};
// A type's position in kTypes is both its row and its column. A new type needs an entry there, its
// rules in hasConversion and a fitting branch in convert.
constexpr int kCount = int(std::size(kTypes));

constexpr bool isNumber(uint32_t t) {
  return isInteger(t) || isFloating(t) || t == KTDDECIMAL || t == KTDNUMERIC;
}

// The marked cells: which pairs have a conversion at all.
constexpr bool hasConversion(uint32_t s, uint32_t d) {
  if (isNumber(s)) {
    // Numbers convert to each other and to a bit, with KTDSHORT to KTDDECIMAL as the one blank
    // pair, although convert has a branch that would accept it.
    if (isNumber(d) || d == KTDBIT) return !(s == KTDSHORT && d == KTDDECIMAL);
    return s == KTDCHAR && d == KTDLPSTR;
  }
  if (s == KTDBIT) return isInteger(d) || isFloating(d) || d == KTDBIT;
  if (isText(s)) return d == KTDCHAR || d == KTDLPSTR || d == KTDBINARY || d == KTDLPWSTR;
  if (s == KTDLPWSTR) return d == KTDLPSTR || d == KTDLPWSTR;
  if (s == KTDDATE) return d == KTDDATE || d == KTDTIMESTAMP;
  if (s == KTDTIME) return d == KTDTIME || d == KTDTIMESTAMP;
  if (s == KTDTIMESTAMP) return d == KTDDATE || d == KTDTIME || d == KTDTIMESTAMP;
  return false;
}

template <int S, int D>
constexpr KTDConvFn cell() {
  // The test keeps convert from being instantiated for a blank pair, which could otherwise end in
  // its last branch and be copied as four plain bytes.
  if constexpr (hasConversion(kTypes[S], kTypes[D]))
    return &convert<kTypes[S], kTypes[D]>;
  else
    return nullptr;
}

template <int S, int... D>
constexpr void fillRow(KTDConvFn* row, std::integer_sequence<int, D...>) {
  ((row[D] = cell<S, D>()), ...);
}

struct Matrix {
  KTDConvFn fn[kCount][kCount] = {};
};

template <int... S>
constexpr Matrix buildMatrix(std::integer_sequence<int, S...>) {
  // Every cell starts as null; the fold below then fills one row for each source type.
  Matrix m;
  (fillRow<S>(m.fn[S], std::make_integer_sequence<int, kCount>()), ...);
  return m;
}

// Being a compile-time constant, the table needs no set-up call and no lock.
constexpr Matrix kMatrix = buildMatrix(std::make_integer_sequence<int, kCount>());

int indexOf(uint32_t type) {
  for (int i = 0; i < kCount; ++i)
    if (kTypes[i] == type) return i;
  return -1;
}

}  // namespace

KTDConvLookup ktdFindConversion(uint32_t sourceType, uint32_t targetType, int32_t sourceSize,
                                KTDConvFn* fn) {
  int s = indexOf(sourceType);
  // An unknown source type returns before *fn is written, so the caller's earlier pointer
  // survives. An unknown target type or a blank pair overwrites it with null.
  if (s < 0) return KTDConvLookup::Untouched;
  int d = indexOf(targetType);
  *fn = d < 0 ? nullptr : kMatrix.fn[s][d];
  // One character is taken from a text only when the text is that short.
  if (isText(sourceType) && targetType == KTDCHAR && sourceSize > 2) *fn = nullptr;
  return *fn != nullptr ? KTDConvLookup::Found : KTDConvLookup::Blank;
}
