// FDecimal_t text: parsing with four decimals and formatting with up to four,
// for 8-bit and 16-bit characters alike.
#include "money/decdigits.h"
#include "money/fdecfail.h"
#include "money/fdecimal_t.h"

namespace {

// Turns text into raw ten-thousandths and back, with one template per direction serving both
// character widths. Parsing marks off the integer and fraction digits, compares them as characters
// with the largest value's text, and only then accumulates the number. Formatting rounds first,
// lays the digits out in a local array and copies them to the caller's buffer once their length is
// known to fit.
constexpr int kDecimals = 4;
// The largest raw value as text, split at the decimal point.
constexpr char kMaxInteger[] = "922337203685477";
constexpr char kMaxFraction[] = "5807";
constexpr int kMaxIntegerDigits = sizeof kMaxInteger - 1;

template <class Ch>
bool isDigit(Ch c) {
  return c >= '0' && c <= '9';
}

template <class Ch>
int countDigits(const Ch* s) {
  int n = 0;
  while (isDigit(s[n])) ++n;
  return n;
}

// Compares the digits of the largest value's fraction with the text's
// fraction digits, a missing digit counting below every digit: a fifth
// fraction digit, even "0", makes a text on the boundary too large.
template <class Ch>
bool fractionAboveMax(const Ch* fraction, int digits) {
  const int span = digits > kDecimals ? digits : kDecimals;
  for (int k = 0; k < span; ++k) {
    const int have = k < digits ? fraction[k] : -1;
    const int limit = k < kDecimals ? kMaxFraction[k] : -1;
    if (have != limit) return have > limit;
  }
  return false;
}

template <class Ch>
bool aboveMax(const Ch* integer, int integerDigits, const Ch* fraction, int fractionDigits) {
  // Comparing lengths first is valid only because parse has already skipped the leading zeros.
  if (integerDigits != kMaxIntegerDigits) return integerDigits > kMaxIntegerDigits;
  for (int k = 0; k < kMaxIntegerDigits; ++k)
    if (integer[k] != kMaxInteger[k]) return integer[k] > kMaxInteger[k];
  return fractionAboveMax(fraction, fractionDigits);
}

template <class Ch>
FDecimal_t* parse(FDecimal_t* target, const Ch* s) {
  target->value = 0;
  if (!s) return target;
  const bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  while (*s == '0') ++s;
  const Ch* integer = s;
  const int integerDigits = countDigits(integer);
  const Ch* fraction = integer + integerDigits;
  int fractionDigits = 0;
  if (*fraction == '.') fractionDigits = countDigits(++fraction);
  // This must precede the accumulation, since passing it is what keeps raw within 64 bits. The
  // round-up below stays in range too: 922337203685477.58069 lands exactly on the largest value,
  // and any fifth digit after .5807 is refused here.
  if (aboveMax(integer, integerDigits, fraction, fractionDigits)) fdecRaise(fdecErrOverflow);

  std::int64_t raw = 0;
  for (int k = 0; k < integerDigits; ++k) raw = raw * 10 + (integer[k] - '0');
  // Missing decimals count as zeros, so "1.5" becomes 15000.
  for (int k = 0; k < kDecimals; ++k) raw = raw * 10 + (k < fractionDigits ? fraction[k] - '0' : 0);
  if (fractionDigits > kDecimals && fraction[kDecimals] >= '5') ++raw;
  target->value = negative ? -raw : raw;
  return target;
}

template <class Ch>
Ch* toText(FDecimal_t v, int decimals, Ch* buffer, int length) {
  if (!buffer || length <= 0 || decimals < 0) return nullptr;
  if (decimals > kDecimals) decimals = kDecimals;
  const std::int64_t raw = fdecRound(v, kDecimals, decimals, fdecRoundHalfAway).value;
  // Negating as unsigned gives 2^63 for the smallest value, which has no positive signed
  // counterpart.
  const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : raw;

  char digits[24];
  char* const end = digits + sizeof digits;
  std::uint64_t fraction = magnitude % 10000;
  // All four places are written, so leading zeros survive: raw 10050 gives "0050" after the
  // integer part 1.
  for (int k = 1; k <= kDecimals; ++k, fraction /= 10)
    end[-k] = static_cast<char>('0' + fraction % 10);
  char* first = decDigits(magnitude / 10000, end - kDecimals);
  // The sign follows the rounded value, so -0.0040 at two decimals reads "0.00" without a minus.
  if (raw < 0) *--first = '-';
  const int integerLength = static_cast<int>(end - kDecimals - first);
  const int textLength = integerLength + (decimals > 0 ? 1 + decimals : 0);
  if (textLength > length) return nullptr;

  Ch* out = buffer;
  for (int k = 0; k < integerLength; ++k) *out++ = first[k];
  if (decimals > 0) {
    *out++ = '.';
    // Digits are taken from the left of the four; those left out are zeros after the rounding.
    for (int k = 0; k < decimals; ++k) *out++ = end[k - kDecimals];
  }
  *out = 0;
  return buffer;
}

}  // namespace

FDecimal_t* fdecParse(FDecimal_t* target, const char* text) { return parse(target, text); }
FDecimal_t* fdecParseW(FDecimal_t* target, const char16_t* text) { return parse(target, text); }

char* fdecToText(FDecimal_t v, int decimals, char* buffer, int length) {
  return toText(v, decimals, buffer, length);
}
char16_t* fdecToTextW(FDecimal_t v, int decimals, char16_t* buffer, int length) {
  return toText(v, decimals, buffer, length);
}
