// Ext80: the 10-byte extended real of record fields and script values:
// bytes 0-7 the 64-bit mantissa with its leading 1 explicit (bit 63), low
// word first; bytes 8-9 the sign (bit 15) and the exponent biased by 16383.
// Ten zero bytes are 0: both zeros are written so, and a zero mantissa with
// a zero exponent reads as +0 whatever its sign.
//
// Both directions are exact where the formats allow: doubles, infinities, NaNs and subnormals
// included, widen without loss; narrowing truncates toward zero (a value beyond the double's range
// becomes the largest double of its sign, a value below it a subnormal or zero).
#pragma once

#include <cstdint>

struct Ext80 {
  uint8_t bytes[10];
};
static_assert(sizeof(Ext80) == 10, "Ext80 is 10 bytes");

void ext80FromDouble(double x, Ext80* target);
double ext80ToDouble(const Ext80* e);
