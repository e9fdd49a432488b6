// The numeric bridge: money (FDecimal_t, the amount times 10,000), DECIMAL
// and NUMERIC (Numeric96_t) operations on the raw payloads of cells, each
// running the money and number library of the runtime and turning its
// exceptions into runtime errors: error 64 with the library's message, or
// error 5 while compiling.  A raise leaves through the innermost trap; where
// it returns (no trap, or a compile error), results are zero.
//
// Two readings of a money payload R: the FDecimal reading R / 10,000 (the
// plain names) and the FMoney reading R / 100, which counts hundredths
// (the ...Minor names).
//
// The cell-access operations (ktlCell...) never raise: on any failure they
// answer 0 and leave the target cell UNDEFINED.  NUMERIC payloads of cells
// come from the thread's pool (ktlValNumeric, ktlvalue.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ktexception.h"
#include "ktl/ktlvalue.h"
#include "money/fdecimal_t.h"
#include "numeric/ext80.h"
#include "numeric/numeric96.h"

// The bridge's rule for any library call: a KTException becomes runtime
// error 64 with its message (error 5 while compiling).  ktlBridged runs the
// call under it and answers whether the call went through.
void ktlRaiseNumeric(const char* message);
template <class Call>
bool ktlBridged(Call&& call) {
  try {
    call();
    return true;
  } catch (const KTException& e) {
    ktlRaiseNumeric(e.what());
  }
  return false;
}

// Text.  A fifth decimal rounds the fourth; a text too large overflows.
void ktlMoneyFromStr(const char* text, FDecimal_t* out);
// Right-aligned to width with blanks (flags bit 0: left-aligned) with 0 to
// 4 decimals; buffer holds max(width, 24) + 1 bytes.  The text's length.
int ktlMoneyToStr(FDecimal_t value, char* buffer, int width, int decimals, int flags);
void ktlNumFromStr(const char* text, Numeric96_t* out);
// The same for NUMERIC into a buffer of size bytes; -1 when it does not fit.
int ktlNumToStr(const Numeric96_t* value, char* buffer, size_t size, int width, int decimals,
                int flags);

// Packed decimals of record fields (15 bytes).
void ktlNumFromBtrDecimal(const void* packed, Numeric96_t* out, int decimals);
void ktlNumToBtrDecimal(void* packed, const Numeric96_t* value, int decimals);

// Conversions between the payloads and numbers.
void ktlNumFromMoney(FDecimal_t value, Numeric96_t* out);
void ktlNumToMoney(const Numeric96_t* value, FDecimal_t* out);
void ktlNumFromInt64(int64_t value, Numeric96_t* out);
void ktlNumFromDouble(double value, Numeric96_t* out);
void ktlNumFromLongDouble(long double value, Numeric96_t* out);
void ktlNumFromIntMinor(int32_t value, Numeric96_t* out);
void ktlNumFromInt64Minor(int64_t value, Numeric96_t* out);
void ktlNumFromDoubleMinor(double value, Numeric96_t* out);
void ktlNumFromLongDoubleMinor(long double value, Numeric96_t* out);
// Truncated to a 64-bit integer (an overflow when it does not fit), then
// divided by 100.
void ktlNumFromExt80Minor(const Ext80* value, Numeric96_t* out);
void ktlNumDiv100(Numeric96_t* value);
double ktlNumToDouble(const Numeric96_t* value);
long double ktlNumToLongDouble(const Numeric96_t* value);
double ktlNumToDoubleMinor(const Numeric96_t* value);
long double ktlNumToLongDoubleMinor(const Numeric96_t* value);
int32_t ktlNumToInt(const Numeric96_t* value);
int64_t ktlNumToInt64(const Numeric96_t* value);
void ktlMoneyFromInt(int32_t value, FDecimal_t* out);
void ktlMoneyFromInt64(int64_t value, FDecimal_t* out);
void ktlMoneyFromDoubleUnits(double value, FDecimal_t* out);
void ktlMoneyFromLongDouble(long double value, FDecimal_t* out);
void ktlMoneyFromIntMinor(int32_t value, FDecimal_t* out);
void ktlMoneyFromInt64Minor(int64_t value, FDecimal_t* out);
void ktlMoneyFromDoubleMinor(double value, FDecimal_t* out);
void ktlMoneyFromLongDoubleMinor(long double value, FDecimal_t* out);
double ktlMoneyToDoubleUnits(FDecimal_t value);
long double ktlMoneyToLongDouble(FDecimal_t value);
double ktlMoneyToDoubleMinor(FDecimal_t value);
long double ktlMoneyToLongDoubleMinor(FDecimal_t value);
// FMoney from FDecimal: divided by 100 as money division rounds.
void ktlMoneyDiv100(FDecimal_t* value);

// Tests: a null NUMERIC counts as zero, one in the error state does not.
bool ktlMoneyIsZero(FDecimal_t value);
bool ktlNumIsZero(const Numeric96_t* value);

// Arithmetic.  The auto-rounding quotients round to two decimals, halves
// away from zero, while the state's money auto-floor flag is set.
void ktlMoneyAdd(FDecimal_t a, FDecimal_t b, FDecimal_t* out);
void ktlMoneySub(FDecimal_t a, FDecimal_t b, FDecimal_t* out);
void ktlMoneyMul(FDecimal_t a, FDecimal_t b, FDecimal_t* out);
void ktlMoneyDiv(FDecimal_t a, FDecimal_t b, FDecimal_t* out);
void ktlMoneyDivAuto(FDecimal_t a, FDecimal_t b, FDecimal_t* out);
void ktlMoneyDivInt(FDecimal_t a, int32_t n, FDecimal_t* out);
void ktlMoneyDivInt64(FDecimal_t a, int64_t n, FDecimal_t* out);
void ktlMoneyMulInt(FDecimal_t a, int32_t n, FDecimal_t* out);
void ktlMoneyMulInt64(FDecimal_t a, int64_t n, FDecimal_t* out);
void ktlMoneyAbs(FDecimal_t a, FDecimal_t* out);
void ktlNumAdd(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out);
void ktlNumSub(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out);
void ktlNumMul(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out);
void ktlNumDiv(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out);
void ktlNumMulInt(const Numeric96_t* a, int32_t n, Numeric96_t* out);
void ktlNumDivInt(const Numeric96_t* a, int32_t n, Numeric96_t* out);
// a - trunc(a / b) x b, the quotient cut toward zero at 0 decimals.
void ktlNumMod(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out);
void ktlNumAbs(const Numeric96_t* a, Numeric96_t* out);

// Rounding, halves away from zero unless a method is given (0 plain with
// the round digit, 1 up, 2 down, 3 banker's).
void ktlMoneyRound(FDecimal_t a, int decimals, FDecimal_t* out);
void ktlMoneyRound2(FDecimal_t a, FDecimal_t* out);
void ktlNumRound(const Numeric96_t* a, int decimals, Numeric96_t* out);
void ktlNumRound2(const Numeric96_t* a, Numeric96_t* out);
void ktlNumRoundBy(const Numeric96_t* a, int decimals, int method, int roundDigit,
                   Numeric96_t* out);

bool ktlMoneyEq(FDecimal_t a, FDecimal_t b);
bool ktlMoneyLt(FDecimal_t a, FDecimal_t b);
bool ktlMoneyGt(FDecimal_t a, FDecimal_t b);
bool ktlNumEq(const Numeric96_t* a, const Numeric96_t* b);
bool ktlNumLt(const Numeric96_t* a, const Numeric96_t* b);
bool ktlNumGt(const Numeric96_t* a, const Numeric96_t* b);

// Amounts in words (CP866) into out of size bytes: the amount with the
// default currency or the currency key, the integer part apart from the
// two fraction digits, and the same for NUMERIC.
void ktlMoneyWords(FDecimal_t value, int32_t currency, char* out, size_t size);
void ktlMoneyUnitsWords(FDecimal_t value, char* out, size_t size, char* fraction);
void ktlNumWords(const Numeric96_t* value, int decimals, char* out, size_t size);
void ktlNumUnitsWords(const Numeric96_t* value, char* out, size_t size, char* fraction);

// Cell access: NUMERIC of a NUMERIC or MONEY cell; the money value of a
// MONEY or NUMERIC cell (rounded to four decimals); the double of a MONEY
// cell (R / 100) or a NUMERIC cell (as a double when the state's
// money-to-double flag is set, else times 100).  0 for other types.
int ktlCellNumeric(const ScriptValue* cell, Numeric96_t* out);
int ktlCellMoney(const ScriptValue* cell, FDecimal_t* out);
int ktlCellDouble(const ScriptValue* cell, double* out);
// The cell (cleared first) from a value: in money mode 2 a NUMERIC cell,
// otherwise a MONEY cell (a double by the FMoney reading).
int ktlCellFromNumeric(ScriptValue* cell, const Numeric96_t* value);
int ktlCellFromMoney(ScriptValue* cell, FDecimal_t value);
int ktlCellFromDouble(ScriptValue* cell, double value);
