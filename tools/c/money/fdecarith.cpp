// Exact arithmetic on FDecimal_t: scaled integers, sums, products, quotients,
// negation and rounding to fewer decimals.  Products and quotients are formed
// in 128 bits, where they cannot wrap.
#include "money/fdecfail.h"
#include "money/fdecimal_t.h"

namespace {

// The largest power of ten that fits a signed 128-bit integer.
constexpr int kMaxWidePower = 38;

template <class Int>
FDecimal_t* fromInteger(FDecimal_t* target, DecScale scale, Int n) {
  std::int64_t raw;
  if (__builtin_mul_overflow(n, scale.multiplier, &raw)) fdecRaise(fdecErrOverflow);
  target->value = raw;
  return target;
}

// The +-5 that moves a product or dividend before truncation is less than one
// unit of the divisor only for divisors above 5; below that it would add
// whole raw units to exact results, so the plain truncated value is taken.
constexpr bool adjustsBy5(std::int64_t divisor) { return divisor > 5 || divisor < -5; }

// The quotient truncated toward zero; 64-bit division when the dividend fits,
// which is the common case and much cheaper than the 128-bit one.
__int128 wideQuotient(__int128 dividend, std::int64_t divisor) {
  if (dividend >= INT64_MIN && dividend <= INT64_MAX && divisor != -1)
    return static_cast<std::int64_t>(dividend) / divisor;
  return dividend / divisor;
}

__int128 powerOfTen(int k) {
  __int128 p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

}  // namespace

FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, short n) { return fromInteger(t, s, n); }
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, unsigned short n) {
  return fromInteger(t, s, n);
}
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, int n) { return fromInteger(t, s, n); }
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, unsigned int n) {
  return fromInteger(t, s, n);
}
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, long n) { return fromInteger(t, s, n); }
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, unsigned long n) {
  return fromInteger(t, s, n);
}
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, long long n) { return fromInteger(t, s, n); }
FDecimal_t* fdecFromInteger(FDecimal_t* t, DecScale s, unsigned long long n) {
  return fromInteger(t, s, n);
}

FDecimal_t* fdecAdd(FDecimal_t* target, FDecimal_t other) {
  if (__builtin_add_overflow(target->value, other.value, &target->value))
    fdecRaise(fdecErrOverflow);
  return target;
}

FDecimal_t* fdecSub(FDecimal_t* target, FDecimal_t other) {
  if (__builtin_sub_overflow(target->value, other.value, &target->value))
    fdecRaise(fdecErrOverflow);
  return target;
}

FDecimal_t* fdecMul(FDecimal_t* target, DecScale scale, FDecimal_t other) {
  __int128 product = static_cast<__int128>(target->value) * other.value;
  if (adjustsBy5(scale.multiplier)) product += (target->value < 0) == (other.value < 0) ? 5 : -5;
  *target = fdecFitWide(wideQuotient(product, scale.multiplier));
  return target;
}

FDecimal_t* fdecDiv(FDecimal_t* target, DecScale scale, FDecimal_t other) {
  if (other.value == 0) fdecRaise(fdecErrDivByZero);
  __int128 dividend = static_cast<__int128>(target->value) * scale.multiplier;
  if (adjustsBy5(other.value)) dividend += target->value < 0 ? -5 : 5;
  *target = fdecFitWide(wideQuotient(dividend, other.value));
  return target;
}

FDecimal_t fdecNegate(FDecimal_t v) {
  if (v.value == INT64_MIN) fdecRaise(fdecErrOverflow);
  return {-v.value};
}

FDecimal_t fdecAbs(FDecimal_t v) { return v.value < 0 ? fdecNegate(v) : v; }

FDecimal_t fdecRound(FDecimal_t v, int stored, int wanted, int mode) {
  if (v.value == 0 || wanted >= stored) return v;
  // Beyond 10^38 every step behaves as 10^38 does: all values truncate to 0
  // and a step away from 0 leaves the range.
  const long long k = static_cast<long long>(stored) - wanted;
  const __int128 p = powerOfTen(k > kMaxWidePower ? kMaxWidePower : static_cast<int>(k));
  const __int128 x = v.value;
  const __int128 rest = x % p;
  __int128 t = x - rest;
  switch (mode) {
    case fdecRoundHalfAway:
      if (2 * (rest < 0 ? -rest : rest) >= p) t += x < 0 ? -p : p;
      break;
    case fdecRoundDown:
      if (x < 0 && rest != 0) t -= p;
      break;
    case fdecRoundUp:
      if (x > 0 && rest != 0) t += p;
      break;
    default:
      break;
  }
  return fdecFitWide(t);
}
