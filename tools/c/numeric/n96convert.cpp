// Engine conversions: from floating values, from text and streams, to text.
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <utility>

#include "numeric/n96internal.h"

namespace {

using u128 = unsigned __int128;

template <class F>
N96Value fromFloating(F x) {
  // (2^53 - 1) / 10: past it a further decimal of a double is noise.
  constexpr F kLimit = static_cast<F>(900719925474099.1);
  int d = 0;
  F y = x;
  if (std::isfinite(x) && x != std::trunc(x)) {
    while (std::fabs(y) <= kLimit && d < std::numeric_limits<F>::max_exponent10) {
      ++d;
      y = x * std::pow(static_cast<F>(10), static_cast<F>(d));
      if (y == std::trunc(y)) break;
    }
  }
  constexpr F kTwo95 = static_cast<F>(39614081257132168796771975168.0L);
  if (!std::isfinite(y) || std::fabs(y) >= kTwo95) {
    n96ReportOverflow(kN96OpConversion, n96Constant(kN96Null), n96Constant(kN96Null));
    return n96Constant(kN96NaN);
  }
  return N96Value{kN96Normal, d, static_cast<__int128>(std::trunc(y))};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Builds the value of the digits [begin, end) (a point may sit among them)
// with the given count of decimals.  Beyond 70 significant digits the rest
// only matters for rounding, so it is folded into one sticky digit.
N96Value fromDigits(const char* begin, const char* end, bool negative, int64_t decimals) {
  constexpr int kKept = 70;
  N96Wide mag = wideFrom(0);
  int64_t significant = 0, beyond = 0;
  bool lost = false;
  for (const char* p = begin; p != end; ++p) {
    if (!isDigit(*p)) continue;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (significant == 0 && digit == 0) continue;
    if (significant < kKept) {
      wideMulAdd(mag, 10, digit);
      ++significant;
    } else {
      lost |= digit != 0;
      ++beyond;
    }
  }
  const N96Value none = n96Constant(kN96Null);
  if (beyond > decimals) {
    n96ReportOverflow(kN96OpAssign, none, none);
    return n96Constant(kN96NaN);
  }
  if (beyond > 0) {
    wideMulAdd(mag, 10, lost ? 1 : 0);
    decimals = decimals - beyond + 1;
  }
  return n96Fit(negative, mag, decimals, kN96OpAssign, none, none);
}

}  // namespace

N96Value n96FromDouble(double x) { return fromFloating(x); }
N96Value n96FromLongDouble(long double x) { return fromFloating(x); }

N96Value n96Parse(const char* text) {
  if (!text) return n96Constant(kN96Null);
  const char* p = text;
  while (isBlank(*p)) ++p;
  if (!*p) return n96Constant(kN96Null);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* begin = p;
  int64_t digits = 0, decimals = 0;
  bool point = false;
  // Up to 38 digits the whole value fits 128 bits; 19 of them fit 64.
  u128 mag = 0;
  uint64_t part = 0;
  for (; isDigit(*p) || (*p == '.' && !point); ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    if (digits == 19) mag = part, part = 0;
    if (digits >= 19 && digits < 38) mag = mag * 10 + static_cast<unsigned>(*p - '0');
    if (digits < 19) part = part * 10 + static_cast<unsigned>(*p - '0');
    ++digits;
    decimals += point;
  }
  if (digits <= 19) mag = part;
  const char* end = p;
  while (isBlank(*p)) ++p;
  if (digits == 0 || *p) return n96Constant(kN96NaN);
  if (digits > 38) return fromDigits(begin, end, negative, decimals);
  const N96Value none = n96Constant(kN96Null);
  return n96Fit(negative, mag, decimals, kN96OpAssign, none, none);
}

std::istream& n96Read(std::istream& in, N96Value* out) {
  std::string text;
  in >> std::ws;
  int c = in.peek();
  if (c == '+' || c == '-') text += static_cast<char>(in.get());
  bool point = false, digit = false;
  for (c = in.peek(); c != std::char_traits<char>::eof(); c = in.peek()) {
    if (isDigit(static_cast<char>(c))) {
      digit = true;
    } else if (c != '.' || point) {
      break;
    } else {
      point = true;
    }
    text += static_cast<char>(in.get());
  }
  if (!digit) {
    in.setstate(std::ios::failbit);
    *out = n96Constant(kN96NaN);
  } else {
    *out = n96Parse(text.c_str());
  }
  return in;
}

std::string n96Text(const N96Value& v) {
  switch (v.state) {
    case kN96Normal:
      break;
    case kN96Null:
      return "(null)";
    case kN96NaN:
      return "(NaN)";
    case kN96CtorError:
      return "(ctorError)";
    case kN96Missing:
      return "(missing)";
    default:
      return "(Impossible value)";
  }
  // The digits, most significant first, written from the end of the store:
  // two at a time, 19 at a time through 64 bits.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char store[40];
  char* const storeEnd = store + sizeof store;
  char* d = storeEnd;
  u128 m = v.mantissa < 0 ? -static_cast<u128>(v.mantissa) : static_cast<u128>(v.mantissa);
  for (;;) {
    const bool more = m >> 64 || static_cast<uint64_t>(m) >= 10000000000000000000ull;
    uint64_t part = more ? narrowDivSmall(m, 10000000000000000000ull)
                         : static_cast<uint64_t>(std::exchange(m, 0));
    char* const chunkEnd = d;
    for (; part >= 10; part /= 100) std::memcpy(d -= 2, kPairs + 2 * (part % 100), 2);
    if (part || d == chunkEnd) *--d = static_cast<char>('0' + part);
    if (!more) break;
    while (d > chunkEnd - 19) *--d = '0';
  }
  const int n = static_cast<int>(storeEnd - d);
  const int exponent = v.exponent > 0 ? v.exponent : 0;
  // Sign, the integral digits or a zero, the point, zeros up to the
  // exponent's digits, the rest of the digits.
  std::string text(static_cast<size_t>(n > exponent ? n : exponent) + 3, '0');
  char* t = text.data();
  if (v.mantissa < 0) *t++ = '-';
  if (n > exponent) {
    std::memcpy(t, d, static_cast<size_t>(n - exponent));
    t += n - exponent;
    d += n - exponent;
  } else {
    ++t;
  }
  if (exponent > 0) {
    *t++ = '.';
    t += exponent - (storeEnd - d);  // the zeros are there already
    std::memcpy(t, d, static_cast<size_t>(storeEnd - d));
    t += storeEnd - d;
  }
  text.resize(static_cast<size_t>(t - text.data()));
  return text;
}
