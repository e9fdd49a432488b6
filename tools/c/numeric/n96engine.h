// The exact decimal engine beneath Numeric96_t.
//
// A value is a state, a count of decimal places (0 to 32767) and a signed
// mantissa whose magnitude is at most 2^95 - 1; it means mantissa / 10^exponent.
// States: 0 normal, 1 null, 2 not a number, 4 construction error (a value
// handed in with a negative exponent), 8 missing.  Results:
// - States: a missing operand gives missing, else a NaN gives NaN, else a
//   construction error gives a construction error (each as its constant,
//   exponent and mantissa 0); a null operand is ignored and the result is the
//   other operand; two nulls give null.
// - Addition returns the other operand unchanged when one is zero; otherwise
//   the exact sum at the larger exponent.  Multiplication adds the exponents.
// - Division keeps as many decimals as 96 bits hold: the quotient is exact at
//   the smallest exponent not below max(0, exponent of a - exponent of b)
//   when it terminates there within 96 bits; otherwise it is rounded half away
//   from zero at the largest exponent (at most 32767) whose mantissa fits, and
//   the inexact hook is called.  A zero divisor gives NaN without a report
//   (the caller checks for it first).
// - A result that needs more than 96 bits or more than 32767 decimals drops
//   decimals, rounding half away from zero, and calls the inexact hook; when
//   the integral part alone does not fit, the overflow hook is called and the
//   result is NaN with exponent 0.
// - Rounding (methods 0 plain with a round digit, 1 up, 2 down, 3 bankers)
//   works on the magnitude and leaves values that are not normal, or that
//   already have at most the asked decimals, unchanged.
// Hooks get the operation code, both operands and a message of the form
// "decimal: ..."; whatever they return is handed back by the reporting call,
// and the engine then goes on as described.  No heap is used.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

enum : int32_t {
  kN96Normal = 0,
  kN96Null = 1,
  kN96NaN = 2,
  kN96CtorError = 4,
  kN96Missing = 8,
};

enum : int32_t {
  kN96OpAssign = 0,
  kN96OpAdd = 1,
  kN96OpSub = 2,
  kN96OpMul = 3,
  kN96OpDiv = 4,
  kN96OpPow = 5,
  kN96OpPow10 = 6,
  kN96OpConversion = 7,
};

constexpr int32_t kN96MaxExponent = 32767;

struct N96Value {
  int32_t state;
  int32_t exponent;
  __int128 mantissa;
};

struct N96Error {
  int32_t op;
  N96Value a, b;
  const char* message;
};

using N96Hook = int (*)(const N96Error* error);

// Installs the hooks (null for none) the engine reports through.
void n96SetHooks(N96Hook inexact, N96Hook overflow);

N96Value n96Constant(int32_t state);
N96Value n96Add(const N96Value& a, const N96Value& b, int32_t op);
N96Value n96Mul(const N96Value& a, const N96Value& b, int32_t op);
N96Value n96Div(const N96Value& a, const N96Value& b);
N96Value n96Abs(const N96Value& a);
N96Value n96Round(const N96Value& a, int decimals, int method, int roundDigit);
// mantissa * 10^k, or the overflow marker -2^95 when the product does not fit.
__int128 n96Scale10(__int128 mantissa, int k);
constexpr __int128 kN96OverflowMarker = -(static_cast<__int128>(1) << 95);
bool n96Equal(const N96Value& a, const N96Value& b);
bool n96Less(const N96Value& a, const N96Value& b);

// Floating values: the shortest exponent d with x * 10^d integral, given up
// once |x * 10^d| passes (2^53 - 1) / 10; the overflow hook (code 7) and NaN
// when the mantissa does not fit.
N96Value n96FromDouble(double x);
N96Value n96FromLongDouble(long double x);

// Text: optional blanks, an optional sign, digits with at most one point, at
// least one digit, optional blanks.  Null or empty text (blanks only) gives
// null; anything else not read completely gives NaN.  More digits than fit
// are handled like an arithmetic result (operation code 0).
N96Value n96Parse(const char* text);
// The stream form: skips white space, reads the longest number there; with
// no digit the stream's failbit is set and the value is NaN.
std::istream& n96Read(std::istream& in, N96Value* out);
// The text form: digits padded to the exponent, a point before the last
// exponent digits, "-" for negatives; "(null)", "(NaN)", "(ctorError)",
// "(missing)" or "(Impossible value)" for the other states.
std::string n96Text(const N96Value& v);
