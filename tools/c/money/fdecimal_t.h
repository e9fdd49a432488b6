// FDecimal_t: an exact amount with four decimal places, held as one signed
// 64-bit integer equal to the amount times 10,000 (raw -9223372036854775808 to
// 9223372036854775807).  The routines below work on a caller-owned target,
// store their result into it and return it; every error is an
// FDecimal_Exception raised through fdecThrow, which first calls the
// process-wide error hook.  No routine allocates memory or keeps state.
//
// A DecScale says what one unit of an integer or floating argument is worth in
// raw units: decScaleFDecimal one whole unit, decScaleMinor one hundredth of a
// unit, decScaleRaw one raw unit.
//
// Rounding of products and quotients: the exact product A*B (or dividend A*M)
// is moved by the constant 5 away from zero and then truncated toward zero, so
// the result moves one raw unit only when the part cut off is at least 0.9995
// of it.  This is not half-away-from-zero rounding and callers rely on it.
//
// Decisions of this implementation:
// - Overflow in fdecAdd/fdecSub stores the wrapped result and then raises
//   kind 1; fdecMul and fdecDiv leave the target unchanged on any error.
// - A divisor of raw 1 to 5 (0.0001 to 0.0005), or a multiplier scale of 5 or
//   less, gives the exact quotient (product) truncated toward zero: the +-5
//   would otherwise add whole raw units (0 / 0.0001 would give 0.0005).
// - fdecRound (and so fdecToText) raises kind 1 when the rounded value leaves
//   the range, e.g. the largest value rounded to 0 decimals; a rounding step
//   of 10^19 or more truncates every value to 0 and raises kind 1 when a mode
//   would step away from 0.
// - fdecFromLongDouble computes in long double, which is wider than double
//   here; fdecFromFloat widens to double.
// - fdecParse takes the end of the fraction digits as the end of the text in
//   its range test, so text after the number never counts as an overflow.
#pragma once

#include <cstdint>

#include "core/ktexception.h"

struct FDecimal_t {
  std::int64_t value;  // amount x 10,000
};

struct DecScale {
  std::int64_t multiplier;  // raw units in one unit of the argument
  int bits;                 // significant bits of the multiplier
};

inline constexpr DecScale decScaleFDecimal{10000, 14};
inline constexpr DecScale decScaleMinor{100, 7};
inline constexpr DecScale decScaleRaw{1, 1};

// Rounding modes of fdecRound; any other mode truncates toward zero.
enum : int {
  fdecRoundHalfAway = 0,
  fdecRoundTruncate = 1,
  fdecRoundDown = 2,  // toward minus infinity
  fdecRoundUp = 3,    // toward plus infinity
};

// Error kinds; the message texts are CP866.
enum : int {
  fdecErrOverflow = 1,   // "Ошибка FDecimal: переполнение"
  fdecErrDivByZero = 2,  // "Ошибка FDecimal: деление на ноль"
  fdecErrBadFormat = 3,  // "Ошибка FDecimal: неверный формат денег" (for callers)
};

class __attribute__((visibility("default"))) FDecimal_Exception : public KTException {
 public:
  explicit FDecimal_Exception(int kind) noexcept;
  FDecimal_Exception(const FDecimal_Exception& other) noexcept = default;
  FDecimal_Exception& operator=(const FDecimal_Exception& other) noexcept = default;
  ~FDecimal_Exception() override;

  // The text of a kind; "Unknown FDecimal exception" for a kind not listed.
  static const char* message(int kind) noexcept;

  std::int32_t kind;
};

using FDecimalErrorHook = void (*)(int kind, const char* text);

// Installs the hook (null for none) and returns the previous one.
FDecimalErrorHook fdecSetErrorHook(FDecimalErrorHook hook) noexcept;
// Calls the hook with the kind and its text, then throws a copy of e.
[[noreturn]] void fdecThrow(const FDecimal_Exception& e);

// target = n x scale.multiplier; kind 1 when it does not fit.
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, short n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, unsigned short n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, int n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, unsigned int n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, long n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, unsigned long n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, long long n);
FDecimal_t* fdecFromInteger(FDecimal_t* target, DecScale scale, unsigned long long n);

// The integer part converts exactly, the fraction of x x multiplier is rounded
// half away from zero on its own (so 0.00006 gives raw 1 with decScaleFDecimal).
// Kind 1 for a value out of range, an infinity or not-a-number; the target is
// set to 0 first.
FDecimal_t* fdecFromDouble(FDecimal_t* target, DecScale scale, double x);
FDecimal_t* fdecFromFloat(FDecimal_t* target, DecScale scale, float x);
FDecimal_t* fdecFromLongDouble(FDecimal_t* target, DecScale scale, long double x);
// The raw value divided by the multiplier.
double fdecToDouble(FDecimal_t v, DecScale scale) noexcept;
long double fdecToLongDouble(FDecimal_t v, DecScale scale) noexcept;

// Reads an optional sign, digits, and optionally "." and fraction digits; a
// fifth decimal of 5 to 9 rounds the magnitude up; everything after the
// digits is ignored and no blanks or separators are read (" 7" and "1,5" read
// as 0 and 1).  A null or empty text gives 0.  Kind 1 when the text exceeds
// 922337203685477.5807 (so the smallest value does not parse); the target is
// then 0.
FDecimal_t* fdecParse(FDecimal_t* target, const char* text);
FDecimal_t* fdecParseW(FDecimal_t* target, const char16_t* text);

// Writes v rounded half away from zero to `decimals` (at most 4) decimals:
// optional "-", at least one integer digit, "." and the decimals when
// decimals > 0.  `length` is the longest text the buffer may take, NOT
// counting the terminator, so the buffer needs length + 1 characters.
// Returns buffer, or null (buffer untouched) for a null buffer, length <= 0,
// decimals < 0 or a text longer than length.
char* fdecToText(FDecimal_t v, int decimals, char* buffer, int length);
char16_t* fdecToTextW(FDecimal_t v, int decimals, char16_t* buffer, int length);

// Sum and difference; on kind 1 the target holds the wrapped result.
FDecimal_t* fdecAdd(FDecimal_t* target, FDecimal_t other);
FDecimal_t* fdecSub(FDecimal_t* target, FDecimal_t other);
// Product and quotient, both operands read as amounts of `scale`; kind 2 for
// a zero divisor, kind 1 on overflow; the target is unchanged on error.
FDecimal_t* fdecMul(FDecimal_t* target, DecScale scale, FDecimal_t other);
FDecimal_t* fdecDiv(FDecimal_t* target, DecScale scale, FDecimal_t other);

// -v and |v|; kind 1 for the smallest value.
FDecimal_t fdecNegate(FDecimal_t v);
FDecimal_t fdecAbs(FDecimal_t v);
// v with `stored` decimals rounded to `wanted` decimals (negative: tens,
// hundreds, ...) in one of the modes above; unchanged when wanted >= stored.
FDecimal_t fdecRound(FDecimal_t v, int stored, int wanted, int mode);

inline constexpr bool fdecIsZero(FDecimal_t v) noexcept { return v.value == 0; }
inline constexpr bool fdecEqual(FDecimal_t a, FDecimal_t b) noexcept { return a.value == b.value; }
inline constexpr bool fdecLess(FDecimal_t a, FDecimal_t b) noexcept { return a.value < b.value; }
inline constexpr FDecimal_t fdecMaxValue() noexcept { return {INT64_MAX}; }
inline constexpr FDecimal_t fdecMinValue() noexcept { return {INT64_MIN}; }
inline constexpr FDecimal_t fdecZero() noexcept { return {0}; }
