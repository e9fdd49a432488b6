/*
 * Converts between Numeric96_t, a signed integer mantissa with a count of decimals, and the packed
 * digits of a BtrDecimal. Each direction has two routes, one working on the mantissa digit by
 * digit and one going through numericFormat or numericParse, and the last two functions pick the
 * route. Both encoders line up the digits, least significant first, in a 29-entry array for pack;
 * both decoders start from unpack, which yields them most significant first.
 */
#include "numeric/btrdecimal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "numeric/numeric96err.h"
#include "numeric/numericbridge.h"
#include "numeric/numericformat.h"

namespace {

using u128 = unsigned __int128;
constexpr int kDigits = 29;
const char kOverflow[] = "overflow in convert to BtrDecimal";

Numeric96_t nullValue() {
  Numeric96_t v{};
  v.state = kNumericNull;
  return v;
}

// digits[0] is the least significant of the 29.
void pack(BtrDecimal* target, const uint8_t* digits, bool negative) {
  // The digits are ORed in below, so the bytes must start at zero.
  std::memset(target->bytes, 0, sizeof target->bytes);
  for (int nibble = 0; nibble < kDigits; ++nibble) {
    const uint8_t d = digits[kDigits - 1 - nibble];
    target->bytes[nibble / 2] |= nibble % 2 ? d : static_cast<uint8_t>(d << 4);
  }
  // Digit 28, the last one, took the high half of byte 14, which leaves its low half for the sign.
  target->bytes[14] |= negative ? 0xD : 0xF;
}

// Most significant first; returns whether the sign nibble is 0xD.
bool unpack(const BtrDecimal* packed, uint8_t* digits) {
  for (int nibble = 0; nibble < kDigits; ++nibble) {
    const uint8_t byte = packed->bytes[nibble / 2];
    digits[nibble] = nibble % 2 ? byte & 0xF : byte >> 4;
  }
  return (packed->bytes[14] & 0xF) == 0xD;
}

void packZero(BtrDecimal* target) {
  const uint8_t zeros[kDigits] = {};
  pack(target, zeros, false);
}

}  // namespace

void btrDecimalEncodeDirect(BtrDecimal* target, const Numeric96_t* value, int decimals) {
  const int e = value->exponent;
  // With more than 29 decimals to drop, a mantissa of at most 29 digits is below a tenth of the
  // last place and rounds to zero.
  if (value->state != kNumericNormal || e - decimals > kDigits) {
    packZero(target);
    return;
  }
  if (decimals - e > kDigits) {
    numericRaiseOverflow(kN96OpConversion, nullValue(), *value, kOverflow);
    packZero(target);
    return;
  }
  const __int128 m = numericMantissa(*value);
  bool negative = m < 0;
  // Negating in the unsigned type is defined even for the most negative mantissa.
  u128 mag = negative ? -static_cast<u128>(m) : static_cast<u128>(m);
  uint8_t digits[34] = {};  // least significant first, room for a carry
  int count = 0;
  for (; mag; mag /= 10) digits[count++] = static_cast<uint8_t>(mag % 10);
  // Too many decimals: drop the surplus and round half away from zero. 12.345 (12345, exponent 3)
  // for 2 decimals drops the 5, which rounds 1234 up to 1235.
  if (e > decimals) {
    const int drop = e - decimals;
    bool up = drop <= count && digits[drop - 1] >= 5;
    // If every digit is dropped, kept is 0, yet the carry below can still make a 1: 0.6 for 0
    // decimals becomes 1.
    const int kept = count > drop ? count - drop : 0;
    std::memmove(digits, digits + (count > drop ? drop : count), static_cast<size_t>(kept));
    std::memset(digits + kept, 0, sizeof digits - static_cast<size_t>(kept));
    count = kept;
    // The carry turns each 9 into 0 and moves on; past the top digit it lengthens the number, so
    // 999 becomes 1000 and count goes from 3 to 4.
    for (int i = 0; up; ++i) {
      up = ++digits[i] == 10;
      if (up) digits[i] = 0;
      if (i == count) ++count;
    }
  }
  bool any = false;
  for (int i = 0; i < count; ++i) any |= digits[i] != 0;
  // A negative value that rounds to zero gets the positive sign nibble.
  negative = negative && any;
  // Missing decimals become zeros at the low end: 1.5 (15, exponent 1) for 4 decimals has a shift
  // of 3 and is stored as 15000.
  const int shift = decimals > e ? decimals - e : 0;
  if (count + shift > kDigits)
    numericRaiseOverflow(kN96OpConversion, nullValue(), *value, kOverflow);
  uint8_t placed[kDigits] = {};
  // The bound on p cuts digits above the 29th, which matters when the overflow handler has
  // returned.
  for (int p = shift; p < kDigits && p - shift < count; ++p) placed[p] = digits[p - shift];
  pack(target, placed, negative);
}

void btrDecimalEncodeText(BtrDecimal* target, const Numeric96_t* value, int decimals) {
  // Rounding works on a copy, so an overflow report below still carries the caller's value.
  Numeric96_t rounded = *value;
  if (rounded.state == kNumericNormal && rounded.exponent > decimals)
    numericRound(&rounded, value, decimals, 0, 4);
  char text[80];
  numericFormat(&rounded, text, sizeof text, 0, decimals, false);
  const bool negative = text[0] == '-';
  std::string digits;
  // Leading zeros and the point are skipped, so "-0.50" leaves "50"; the point's place is already
  // fixed by the requested decimals.
  for (const char* p = text + negative; *p; ++p)
    if (*p != '.' && (*p != '0' || !digits.empty())) digits += *p;
  if (digits.size() > kDigits) {
    char message[64];
    std::snprintf(message, sizeof message, "%s(%d)", kOverflow, decimals);
    numericRaiseOverflow(kN96OpConversion, nullValue(), *value, message);
    // Erasing from the front keeps the low 29 digits, which also keeps the index into placed
    // within bounds.
    digits.erase(0, digits.size() - kDigits);
  }
  uint8_t placed[kDigits] = {};
  for (size_t i = 0; i < digits.size(); ++i)
    placed[i] = static_cast<uint8_t>(digits[digits.size() - 1 - i] - '0');
  pack(target, placed, negative);
}

void btrDecimalDecodeDirect(const BtrDecimal* packed, Numeric96_t* target, int decimals) {
  uint8_t digits[kDigits];
  const bool negative = unpack(packed, digits);
  int zeros = 0;
  while (zeros < kDigits && digits[kDigits - 1 - zeros] == 0) ++zeros;
  // Trailing zeros are removed only as far as there are decimals to give up: digits ending in
  // 123400 with 4 decimals give k = 2, mantissa 1234 and exponent 2. Zeros of the whole part stay.
  const int k = decimals < 0 ? 0 : (zeros < decimals ? zeros : decimals);
  constexpr u128 kLow96 = (static_cast<u128>(1) << 96) - 1;
  u128 mag = 0;
  bool overflow = false;
  // Masking to 96 bits after each digit keeps the next multiplication far from the 128-bit limit;
  // the flag remembers whether a bit was lost.
  for (int i = 0; i < kDigits - k; ++i) {
    mag = mag * 10 + digits[i];
    overflow |= mag > kLow96;
    mag &= kLow96;
  }
  // Bit 95 is the sign bit of the 96-bit mantissa, so a magnitude that reaches it does not fit
  // either.
  overflow |= (mag >> 95) != 0;
  Numeric96_t none = nullValue();
  if (overflow)
    numericRaiseOverflow(kN96OpConversion, none, none, "overflow converting from portable decimal");
  // Two's complement; the low 96 bits go out below with the most significant word first.
  const u128 bits = negative ? -mag : mag;
  target->reserved = 0;
  target->state = kNumericNormal;
  target->exponent = static_cast<int16_t>(decimals - k);
  target->words[0] = static_cast<uint32_t>(bits >> 64);
  target->words[1] = static_cast<uint32_t>(bits >> 32);
  target->words[2] = static_cast<uint32_t>(bits);
}

void btrDecimalDecodeText(const BtrDecimal* packed, Numeric96_t* target, int decimals) {
  // There are only 29 digits to place a point in, so a larger count is read as no decimals.
  if (decimals >= 30) decimals = 0;
  uint8_t digits[kDigits];
  std::string text = unpack(packed, digits) ? "-" : "";
  // With 29 decimals the point comes before the first digit, and this puts a 0 in front of it.
  if (decimals == kDigits) text += '0';
  for (int i = 0; i < kDigits; ++i) {
    if (i == kDigits - decimals && decimals > 0) text += '.';
    text += static_cast<char>('0' + digits[i]);
  }
  numericParse(target, text.c_str());
}

void numericToBtrDecimal(BtrDecimal* target, const Numeric96_t* value, int decimals) {
  if (numericGetPortableMode())
    btrDecimalEncodeDirect(target, value, decimals);
  else
    btrDecimalEncodeText(target, value, decimals);
}

void btrDecimalToNumeric(const BtrDecimal* packed, Numeric96_t* target, int decimals) {
  if (numericGetPortableMode())
    btrDecimalDecodeDirect(packed, target, decimals);
  else
    btrDecimalDecodeText(packed, target, decimals);
}
