// int64: division and the conversions from floating values.
#include "money/int64.h"

#include <cstring>

namespace {

// Holds the int64 operations that can fail: floating values are range-tested before they are
// truncated, and a zero divisor is refused before the machine division. The float constructor and
// int64FromUnits go through the double constructor and so share its range test.
constexpr int kExt80Bias = 16383;

[[noreturn]] void raise(std::int16_t code) { throw int64_exception{code}; }

}  // namespace

int64::int64(float x) : int64(static_cast<double>(x)) {}

int64::int64(double x) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(x >= -kTwoTo63 && x < kTwoTo63)) raise(1);  // NaN included
  v_ = static_cast<std::int64_t>(x);
}

int64 int64::fromExt80(const void* tenBytes) {
  std::uint64_t mantissa;
  std::uint16_t signAndExponent;
  std::memcpy(&mantissa, tenBytes, 8);
  std::memcpy(&signAndExponent, static_cast<const unsigned char*>(tenBytes) + 8, 2);
  const bool negative = signAndExponent & 0x8000;
  const int exponent = (signAndExponent & 0x7FFF) - kExt80Bias;
  if (exponent < 0 || mantissa == 0) return int64();
  if (exponent > 62) {
    if (negative && exponent == 63 && mantissa == 1ULL << 63) return int64(INT64_MIN);
    raise(1);
  }
  // The top exponent + 1 bits of the mantissa are the integer part: 2.5 has exponent 1, and
  // shifting right by 62 leaves binary 10, which is 2.
  const std::uint64_t magnitude = mantissa >> (63 - exponent);
  return wrap(negative ? 0 - magnitude : magnitude);
}

int64 int64::divide(int64 a, int64 b, bool remainder) {
  if (b.v_ == 0) raise(2);
  // The remainder needs this branch too, because MIN % -1 is undefined in C++.
  if (b.v_ == -1) return remainder ? int64() : -a;  // MIN / -1 wraps to MIN
  return remainder ? int64(a.v_ % b.v_) : int64(a.v_ / b.v_);
}

int64 int64FromUnits(double units) {
  std::int64_t hundredths;
  if (__builtin_mul_overflow(int64(units).value(), 100, &hundredths)) raise(1);
  return int64(hundredths);
}

double int64ToUnits(int64 hundredths) noexcept {
  return static_cast<double>(hundredths.value() / 100);
}
