/*
 * Converts between double and the 10-byte extended format by taking the bit fields apart and
 * putting them together again in integer arithmetic, so the floating-point rounding mode plays no
 * part. Widening rebiases the exponent and makes the leading 1 explicit; narrowing first
 * normalizes the mantissa, then picks the normal, subnormal or too-large case from the unbiased
 * exponent.
 */
#include "numeric/ext80.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kExtBias = 16383, kDoubleBias = 1023;

void store(Ext80* target, uint64_t mantissa, uint16_t signExponent) {
  // Shifting the bytes out gives the same layout whatever the byte order of the machine.
  for (int i = 0; i < 8; ++i) target->bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  target->bytes[8] = static_cast<uint8_t>(signExponent);
  target->bytes[9] = static_cast<uint8_t>(signExponent >> 8);
}

double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

}  // namespace

void ext80FromDouble(double x, Ext80* target) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0 && fraction == 0) {
    store(target, 0, 0);  // either zero is ten zero bytes
    return;
  }
  if (exponent == 0x7FF) {
    store(target, (uint64_t{1} << 63) | (fraction << 11), static_cast<uint16_t>(sign | 0x7FFF));
    return;
  }
  if (exponent == 0) {
    // A subnormal double is a normal extended real: shift its leading 1 up.
    const int shift = std::countl_zero(fraction);
    // For the smallest subnormal, fraction 1, the shift is 63 and the biased exponent 15361 - 52 =
    // 15309, which stands for 2^-1074.
    store(target, fraction << shift,
          static_cast<uint16_t>(sign | (kExtBias - kDoubleBias + 1 - (shift - 11))));
    return;
  }
  // The 52 fraction bits land just below the explicit 1 in bit 63. For 1.0 the exponent goes from
  // 1023 to 16383.
  store(target, (uint64_t{1} << 63) | (fraction << 11),
        static_cast<uint16_t>(sign | (exponent + kExtBias - kDoubleBias)));
}

double ext80ToDouble(const Ext80* e) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | e->bytes[i];
  const uint16_t signExponent = static_cast<uint16_t>(e->bytes[8] | (e->bytes[9] << 8));
  const uint64_t sign = static_cast<uint64_t>(signExponent & 0x8000) << 48;
  const int exponent = signExponent & 0x7FFF;
  if (exponent == 0x7FFF) {
    const uint64_t fraction = (mantissa << 1) >> 12;
    if ((mantissa << 1) == 0) return fromBits(sign | (uint64_t{0x7FF} << 52));
    // Bit 51 keeps the result a NaN even when the payload bits that survive are all zero.
    return fromBits(sign | (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) | fraction);
  }
  if (mantissa == 0) return exponent ? fromBits(sign) : 0.0;
  // value = mantissa * 2^(unbiased - 63), with the leading 1 moved to bit 63.
  const int lead = std::countl_zero(mantissa);
  mantissa <<= lead;
  // A stored exponent of 0 has the same scale as 1.
  const int unbiased = (exponent ? exponent : 1) - kExtBias - lead;
  if (unbiased > kDoubleBias) return fromBits(sign | 0x7FEFFFFFFFFFFFFFull);
  if (unbiased >= 1 - kDoubleBias) {
    // The left shift drops the explicit leading 1, which a double only implies; the right shift
    // cuts the low 11 bits.
    const uint64_t fraction = (mantissa << 1) >> 12;
    return fromBits(sign | (static_cast<uint64_t>(unbiased + kDoubleBias) << 52) | fraction);
  }
  // Subnormal: the 52 fraction bits hold value / 2^-1074, truncated.
  const int shift = 11 + (1 - kDoubleBias - unbiased);
  // Shifting a 64-bit value by 64 or more is undefined, so anything below 2^-1074 is made a signed
  // zero here.
  return fromBits(sign | (shift < 64 ? mantissa >> shift : 0));
}
