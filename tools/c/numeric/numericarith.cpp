// Arithmetic, rounding and comparison of Numeric96_t values.
#include <cstdio>

#include "numeric/numeric96.h"
#include "numeric/numeric96err.h"
#include "numeric/numericbridge.h"

namespace {

Numeric96_t nullValue() {
  Numeric96_t v{};
  v.state = kNumericNull;
  return v;
}

Numeric96_t one() {
  Numeric96_t v;
  numericFromLong(&v, 1);
  return v;
}

}  // namespace

void numericAdd(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b) {
  // Two non-zero normal values with the same decimals whose sum fits: what
  // the engine answers, without the trip through its form.
  if (a->state == kNumericNormal && b->state == kNumericNormal && a->exponent == b->exponent &&
      a->exponent >= 0) {
    // Mantissas have at most 96 bits, so their sum cannot overflow 128 bits. For example 1.50 +
    // 2.25 is 150 + 225 = 375 with exponent 2.
    const __int128 ma = numericMantissa(*a), mb = numericMantissa(*b), sum = ma + mb;
    const __int128 max = (static_cast<__int128>(1) << 95) - 1;
    // The limit is symmetric at 2^95 - 1 either way; a sum outside it, or a zero operand, takes
    // the engine path below.
    if (ma != 0 && mb != 0 && sum <= max && sum >= -max) {
      numericFromEngine(N96Value{kN96Normal, a->exponent, sum}, out);
      return;
    }
  }
  numericFromEngine(n96Add(numericToEngine(*a), numericToEngine(*b), kN96OpAdd), out);
}

void numericSub(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b) {
  Numeric96_t negated;
  numericNegate(&negated, b);
  // Adds the negated operand, but passes the subtraction code so that the engine is told which
  // operation this is.
  numericFromEngine(n96Add(numericToEngine(*a), numericToEngine(negated), kN96OpSub), out);
}

void numericMul(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b) {
  numericFromEngine(n96Mul(numericToEngine(*a), numericToEngine(*b), kN96OpMul), out);
}

void numericDiv(Numeric96_t* out, const Numeric96_t* a, const Numeric96_t* b) {
  Numeric96_t zero;
  numericZero(&zero);
  // Reported before dividing: the default handler throws here and leaves out unwritten, while a
  // handler that returns lets the engine division go ahead.
  if (numericEqual(b, &zero)) numericRaiseDivByZero(kN96OpDiv, *a, *b, "divide by zero");
  numericFromEngine(n96Div(numericToEngine(*a), numericToEngine(*b)), out);
}

// Squares the base once per bit of the exponent and multiplies in the powers whose bit is set. For
// n = 13 (binary 1101) the result goes a, a^5, a^13 while the base goes a, a^2, a^4, a^8.
void numericPow(Numeric96_t* out, const Numeric96_t* a, int n) {
  const Numeric96_t unit = one();
  // The answer is 1 whatever a holds, null and NaN included.
  if (n == 0) {
    *out = unit;
    return;
  }
  // Negating as unsigned keeps the lowest int defined: -2147483648 gives 2147483648.
  unsigned left = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  N96Value base = numericToEngine(*a), result = numericToEngine(unit);
  bool first = true;
  for (; left; left >>= 1) {
    if (left & 1) {
      // The first set bit takes the base as it is, which saves a multiplication by one.
      result = first ? base : n96Mul(result, base, kN96OpPow);
      first = false;
    }
    // No squaring after the last bit: that square would go unused, yet could overflow and raise a
    // report.
    if (left > 1) base = n96Mul(base, base, kN96OpPow);
  }
  if (n < 0) {
    Numeric96_t power;
    numericFromEngine(result, &power);
    // A negative exponent gives 1 / a^|n|, so 2 to the -3 is 1 / 8. Going through numericDiv gets
    // a zero power reported as a division by zero.
    numericDiv(out, &unit, &power);
    return;
  }
  numericFromEngine(result, out);
}

void numericNegate(Numeric96_t* out, const Numeric96_t* a) {
  const unsigned __int128 bits = -static_cast<unsigned __int128>(numericMantissa(*a));
  *out = *a;
  out->words[0] = static_cast<uint32_t>(bits >> 64);
  out->words[1] = static_cast<uint32_t>(bits >> 32);
  out->words[2] = static_cast<uint32_t>(bits);
}

void numericAbs(Numeric96_t* out, const Numeric96_t* a) {
  numericFromEngine(n96Abs(numericToEngine(*a)), out);
}

void numericRound(Numeric96_t* out, const Numeric96_t* a, int decimals, int method,
                  int roundDigit) {
  numericFromEngine(n96Round(numericToEngine(*a), decimals, method, roundDigit), out);
}

void convertDecimal(Numeric96_t* out, const Numeric96_t* a, int decimals, int method,
                    int roundDigit) {
  // Null stays null but takes on the requested decimals.
  if (a->state == kNumericNull) {
    *out = Numeric96_t{0, kNumericNull, static_cast<int16_t>(decimals), {0, 0, 0}};
    return;
  }
  // Only a normal value changes its decimals; NaN and the engine's other
  // states stay what they are.
  if (a->exponent == decimals || a->state != kNumericNormal) {
    *out = *a;
    return;
  }
  const Numeric96_t none = nullValue();
  char message[48];
  if (a->exponent > decimals) {
    std::snprintf(message, sizeof message, "inexact in convertDecimal(%d)", decimals);
    // Lowering the decimals is reported even if the dropped digits are zeros, as in 1.50 to one
    // decimal.
    numericRaiseInexact(kN96OpAssign, none, *a, message);
    numericRound(out, a, decimals, method, roundDigit);
    return;
  }
  // Adding decimals scales the mantissa: 1.5 (15, exponent 1) to three decimals is 15 * 10^2 =
  // 1500.
  const __int128 m = n96Scale10(numericMantissa(*a), decimals - a->exponent);
  if (m == kN96OverflowMarker) {
    std::snprintf(message, sizeof message, "overflow in convertDecimal(%d)", decimals);
    numericRaiseOverflow(kN96OpAssign, none, *a, message);
  }
  numericFromEngine(N96Value{kN96Normal, decimals, m}, out);
}

bool numericEqual(const Numeric96_t* a, const Numeric96_t* b) {
  return n96Equal(numericToEngine(*a), numericToEngine(*b));
}

bool numericLess(const Numeric96_t* a, const Numeric96_t* b) {
  return n96Less(numericToEngine(*a), numericToEngine(*b));
}
