// Conversions between FDecimal_t and floating values.  The integer part of a
// floating value converts exactly and its fraction is rounded on its own, so
// a large amount keeps every digit the floating value carries.
#include <cmath>

#include "money/fdecfail.h"
#include "money/fdecimal_t.h"

namespace {

template <class Real>
FDecimal_t* fromReal(FDecimal_t* target, DecScale scale, Real x) {
  target->value = 0;
  constexpr Real kTwoTo63 = 9223372036854775808.0L;
  if (!(x >= -kTwoTo63 && x < kTwoTo63)) fdecRaise(fdecErrOverflow);  // NaN included
  const Real whole = std::trunc(x);
  // Both steps keep the wrapped value in the target when they overflow.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(whole), scale.multiplier, &target->value))
    fdecRaise(fdecErrOverflow);
  const Real fraction = (x - whole) * static_cast<Real>(scale.multiplier);
  const auto rounded =
      static_cast<std::int64_t>(fraction < 0 ? fraction - Real(0.5) : fraction + Real(0.5));
  if (__builtin_add_overflow(target->value, rounded, &target->value)) fdecRaise(fdecErrOverflow);
  return target;
}

}  // namespace

FDecimal_t* fdecFromDouble(FDecimal_t* t, DecScale s, double x) { return fromReal(t, s, x); }
FDecimal_t* fdecFromFloat(FDecimal_t* t, DecScale s, float x) {
  return fromReal(t, s, static_cast<double>(x));
}
FDecimal_t* fdecFromLongDouble(FDecimal_t* t, DecScale s, long double x) {
  return fromReal(t, s, x);
}

double fdecToDouble(FDecimal_t v, DecScale s) noexcept {
  return static_cast<double>(v.value) / static_cast<double>(s.multiplier);
}

long double fdecToLongDouble(FDecimal_t v, DecScale s) noexcept {
  return static_cast<long double>(v.value) / static_cast<long double>(s.multiplier);
}
