#include "numeric/decfloat.h"

#include <array>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/strblanks.h"
#include "numeric/dectext.h"

namespace {

// Holds the "C" numeric locale for the life of one routine.
struct CLocale {
  CLocale() { decSetCLocale(); }
  ~CLocale() { decRestoreLocale(); }
};

template <class F>
F readC(const char* text) {
  CLocale c;
  if constexpr (sizeof(F) == sizeof(double))
    return std::strtod(text, nullptr);
  else
    return std::strtold(text, nullptr);
}

// The text without its leading blanks, its digits fixed to `decimals`.
template <class F>
F readFixed(const char* text, int decimals) {
  char work[kDecTextMax + 1];
  if (!strSkipBlanksCopy(work, sizeof work, text) ||
      decFixDecimals(work, decimals, sizeof work) < 0) {
    errno = EINVAL;
    return 0;
  }
  return readC<F>(work);
}

template <class F>
F atofAny(const char* text, int n) {
  if (n >= 0) {
    char work[kDecTextMax + 1];
    if (!strSkipBlanksCopy(work, sizeof work, text)) {
      errno = EINVAL;
      return 0;
    }
    return readC<F>(work);
  }
  return readFixed<F>(text, -n);
}

int fail(char* buffer, size_t size) {
  if (size) *buffer = '\0';
  return -1;
}

template <class F>
int printC(char* buffer, size_t size, const char* format, int width, int decimals, F x) {
  CLocale c;
  const int len = decimals < 0 ? std::snprintf(buffer, size, format, width, x)
                               : std::snprintf(buffer, size, format, width, decimals, x);
  return len < 0 || static_cast<size_t>(len) >= size ? -1 : len;
}

using Wide = unsigned __int128;

// The fixed text of a finite double with 0 to 19 decimals whose exact
// binary value m * 2^e (m below 2^53) has e at most 10, so that the value
// times 10^decimals fits 128 bits: that product shifted right by -e with
// the remainder rounded half to even, which is printf's rounding of the
// exact value in the default mode.  Written at out (48 bytes); its length,
// or 0 for a value outside that range.
size_t exactFixed(double x, int decimals, char* out) {
  static constexpr auto kPow10 = [] {
    std::array<uint64_t, 20> p{};
    uint64_t v = 1;
    for (auto& each : p) {
      each = v;
      v *= 10;
    }
    return p;
  }();
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
  const int e = (biased == 0 ? 1 : biased) - 1075;
  if (decimals < 0 || decimals > 19 || e > 10) return 0;
  const Wide scaled = Wide{m} * kPow10[decimals];
  Wide q = 0;
  if (e >= 0) {
    q = scaled << e;
  } else if (e > -128) {
    const int shift = -e;
    q = scaled >> shift;
    const Wide rest = scaled - (q << shift), half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }  // else the product is below 2^117, under half of 2^-e: it rounds to 0
  // The digits, at least one before the point, from the right.
  char digits[48];
  char* at = digits + sizeof digits;
  int count = 0;
  while (q != 0 || count <= decimals) {
    uint64_t part = static_cast<uint64_t>(q);
    if (q < kPow10[19]) {
      q = 0;
    } else {
      part = static_cast<uint64_t>(q % kPow10[19]);
      q /= kPow10[19];
    }
    for (int i = 0; i < 19 && (part != 0 || q != 0 || count <= decimals); ++i, ++count) {
      *--at = static_cast<char>('0' + part % 10);
      part /= 10;
    }
  }
  char* p = out;
  if (bits >> 63) *p++ = '-';
  const auto whole = static_cast<size_t>(count - decimals);
  std::memcpy(p, at, whole);
  p += whole;
  if (decimals > 0) {
    *p++ = '.';
    std::memcpy(p, at + whole, static_cast<size_t>(decimals));
    p += decimals;
  }
  return static_cast<size_t>(p - out);
}

// printf's "%*.*f" of a finite double padded to a width of 0 or more, from
// exactFixed or else std::to_chars: the same correctly rounded digits
// (halves of the exact binary value to the even digit, as printf rounds in
// the default mode), with no format to parse and no locale to consult.
// The length, or -1 when the text and its terminator would not fit.
int printFixed(double x, char* buffer, size_t size, int width, int decimals) {
  if (size == 0) return -1;
  char exact[48];
  size_t len = exactFixed(x, decimals, exact);
  if (len > 0) {
    if (len >= size) return -1;
    std::memcpy(buffer, exact, len);
  } else {
    const auto [end, error] =
        std::to_chars(buffer, buffer + size - 1, x, std::chars_format::fixed, decimals);
    if (error != std::errc()) return -1;
    len = static_cast<size_t>(end - buffer);
  }
  const auto w = static_cast<size_t>(width);
  if (len < w) {
    if (w >= size) return -1;
    std::memmove(buffer + (w - len), buffer, len);
    std::memset(buffer, ' ', w - len);
    len = w;
  }
  buffer[len] = '\0';
  return static_cast<int>(len);
}

// The printed text of formatAny's step: printFixed where it gives printf's
// text (a double that is a number, a width of 0 or more), printf otherwise.
template <class F>
int printed(F x, char* buffer, size_t size, int width, int decimals, bool left) {
  constexpr bool kLong = sizeof(F) != sizeof(double);
  if (!kLong && std::isfinite(x) && (left || width >= 0))
    return printFixed(static_cast<double>(x), buffer, size, left ? 0 : width,
                      decimals < 0 ? 0 : decimals);
  std::string format = left ? "%-*" : "%*";
  format += decimals >= 0 ? ".*" : ".0";
  format += kLong ? "Lf" : "lf";
  return printC(buffer, size, format.c_str(), left ? 1 : width, decimals, x);
}

// Resets the floating-point state to its default, as fesetenv(FE_DFL_ENV)
// does, when it is not already there: loading the x87 environment costs many
// times more than reading its control and status words and the SSE control
// register, and a program almost always runs in the default state.
void resetFloatingState() {
#if defined(__x86_64__)
  uint16_t control = 0, status = 0;
  uint32_t sse = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  asm volatile("fnstsw %0" : "=m"(status));
  asm volatile("stmxcsr %0" : "=m"(sse));
  // x87: every exception masked, 64-bit precision, rounding to nearest, no
  // flag raised.  SSE: no flag, every exception masked, rounding to nearest,
  // neither flush-to-zero nor denormals-are-zero.
  if ((control & 0x0F3F) == 0x033F && (status & 0x3F) == 0 && (sse & 0xFFFF) == 0x1F80) return;
#endif
  std::fesetenv(FE_DFL_ENV);
}

template <class F>
int formatAny(F x, char* buffer, size_t size, int width, int decimals, bool left) {
  resetFloatingState();
  int len = printed(x, buffer, size, width, decimals, left);
  if (len < 0) return fail(buffer, size);
  if (decimals < 0) {
    const int grown = decInsertPoint(buffer, -decimals, size);
    if (grown < 0) return fail(buffer, size);
    len += grown;
  }
  return left && len < width ? width : len;
}

template <class F>
int formatScaledAny(F x, char* buffer, size_t size, int width, int n, bool left) {
  constexpr bool kLong = sizeof(F) != sizeof(double);
  if (printC(buffer, size, kLong ? "%*.0Lf" : "%*.0lf", 1, -1, x) < 0) return fail(buffer, size);
  if (n != 0 && decShiftPoint(buffer, n, size) < 0) return fail(buffer, size);
  return decAlignRight(buffer, size, width, left);
}

}  // namespace

double decAtof(const char* text, int n) { return atofAny<double>(text, n); }
long double decAtofL(const char* text, int n) { return atofAny<long double>(text, n); }
double decAtofScaled(const char* text, int n) { return readFixed<double>(text, n < 0 ? -n : n); }
long double decAtofScaledL(const char* text, int n) {
  return readFixed<long double>(text, n < 0 ? -n : n);
}

int decFormatDouble(double x, char* buffer, size_t size, int width, int decimals, bool left) {
  return formatAny(x, buffer, size, width, decimals, left);
}
int decFormatLongDouble(long double x, char* buffer, size_t size, int width, int decimals,
                        bool left) {
  return formatAny(x, buffer, size, width, decimals, left);
}
int decFormatScaled(double x, char* buffer, size_t size, int width, int n, bool left) {
  return formatScaledAny(x, buffer, size, width, n, left);
}
int decFormatScaledL(long double x, char* buffer, size_t size, int width, int n, bool left) {
  return formatScaledAny(x, buffer, size, width, n, left);
}
