#include "numeric/decfloat.h"

#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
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

// printf's "%*.*f" of a finite double padded to a width of 0 or more, made
// by std::to_chars: the same correctly rounded digits (halves of the exact
// binary value to the even digit, as printf rounds in the default mode),
// with no format to parse and no locale to consult.  The length, or -1
// when the text and its terminator would not fit.
int printFixed(double x, char* buffer, size_t size, int width, int decimals) {
  if (size == 0) return -1;
  const auto [end, error] =
      std::to_chars(buffer, buffer + size - 1, x, std::chars_format::fixed, decimals);
  if (error != std::errc()) return -1;
  auto len = static_cast<size_t>(end - buffer);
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

template <class F>
int formatAny(F x, char* buffer, size_t size, int width, int decimals, bool left) {
  std::fesetenv(FE_DFL_ENV);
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
