// Engine conversions: from floating values, from text and streams, to text.
#include <cmath>
#include <istream>
#include <limits>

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
  for (; isDigit(*p) || (*p == '.' && !point); ++p) {
    if (*p == '.') {
      point = true;
    } else {
      ++digits;
      decimals += point;
    }
  }
  const char* end = p;
  while (isBlank(*p)) ++p;
  if (digits == 0 || *p) return n96Constant(kN96NaN);
  return fromDigits(begin, end, negative, decimals);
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
  char digits[40];
  int n = 0;
  u128 m = v.mantissa < 0 ? -static_cast<u128>(v.mantissa) : static_cast<u128>(v.mantissa);
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m);
  const int exponent = v.exponent > 0 ? v.exponent : 0;
  const int total = n > exponent ? n : exponent;
  std::string text;
  text.reserve(static_cast<size_t>(total) + 3);
  if (v.mantissa < 0) text += '-';
  auto digitAt = [&](int i) { return i < total - n ? '0' : digits[total - 1 - i]; };
  if (total == exponent) text += '0';
  for (int i = 0; i < total; ++i) {
    if (i == total - exponent && exponent > 0) text += '.';
    text += digitAt(i);
  }
  return text;
}
