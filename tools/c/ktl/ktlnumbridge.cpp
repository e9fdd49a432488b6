// The numeric bridge over the runtime's money and number library: every
// library exception becomes runtime error 64 (error 5 while compiling).
#include "ktl/ktlnumbridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "money/fmoney.h"
#include "money/inwords.h"
#include "money/ktlmoney.h"
#include "numeric/btrdecimal.h"
#include "numeric/numeric96err.h"
#include "numeric/numericformat.h"

namespace {

// Error 5 is raised bare and error 64 carries the library's message; ktlRaiseNumeric picks between
// them by the thread's compiling flag.
constexpr int32_t kErrBadMoney = 5;
constexpr int32_t kErrCalculation = 64;
// Number of decimals inside a money payload: 1.2345 is held as the integer 12345. Conversions to
// and from NUMERIC and the rounding calls depend on this matching the payload's scale.
constexpr int kStoredDecimals = 4;
constexpr int kPlainRounding = 0, kTruncate = 2, kRoundDigit = 4;

// Runs the library call; when it fails, the output is zeroed and the error
// raised.  True when the call went through.
template <class Out, class Call>
bool bridged(Out* out, Call&& call) {
  try {
    call();
    return true;
  } catch (const KTException& e) {
    // The output is zeroed before the raise because the raise may leave through a trap and never
    // return here. Zeroing afterwards would then leave a half-written result behind.
    if (out) std::memset(static_cast<void*>(out), 0, sizeof *out);
    ktlRaiseNumeric(e.what());
  }
  return false;
}

// For calls without an output of a fixed type, such as text buffers. Nothing is zeroed here, so a
// caller that returns a value must preset what a failure should give.
template <class Call>
bool bridged(Call&& call) {
  return ktlBridged(call);
}

Numeric96_t numericOf(int32_t n) {
  Numeric96_t v;
  numericFromLong(&v, n);
  return v;
}

// Turns whole units into a money payload, so 5 becomes 50,000. It has no bridge of its own: call
// it inside a bridged lambda, as the integer products and quotients do, so that an exception still
// becomes a runtime error.
FDecimal_t moneyFromInteger(long long n) {
  FDecimal_t f;
  fdecFromInteger(&f, decScaleFDecimal, n);
  return f;
}

// Rounds to two decimals with halves away from zero, in spite of the name: payload 123450
// (12.3450) becomes 123500 (12.35). Without a thread state or with the flag off the quotient keeps
// its four decimals.
void autoFloor(FDecimal_t* q) {
  const ScriptThreadState* st = ktlThreadState();
  if (st && st->moneyAutoFloor) *q = fdecRound(*q, kStoredDecimals, 2, fdecRoundHalfAway);
}

}  // namespace

void ktlRaiseNumeric(const char* message) {
  const ScriptThreadState* st = ktlThreadState();
  if (st && st->compiling)
    ktlRaiseError(kErrBadMoney);
  else
    ktlRaiseError(kErrCalculation, message);
}

void ktlMoneyFromStr(const char* text, FDecimal_t* out) {
  bridged(out, [&] { fdecParse(out, text); });
}

// Formats into a local text first, because the padding depends on the finished length. The width
// is a minimum: a longer text is written whole. A five-character text at width 8 gets three blanks
// and the result is 8.
int ktlMoneyToStr(FDecimal_t value, char* buffer, int width, int decimals, int flags) {
  if (!buffer) return 0;
  // Terminated before anything can fail, so a failed conversion leaves an empty string together
  // with the result 0.
  buffer[0] = '\0';
  char text[kKtlMoneyTextMax + 1];
  if (!bridged([&] {
        // Decimals outside the range are pulled in and not refused: 7 is treated as 4, and -1 as
        // 0.
        fdecToText(value, std::clamp(decimals, 0, kStoredDecimals), text, kKtlMoneyTextMax);
      }))
    return 0;
  const int n = int(std::strlen(text));
  const int pad = std::max(width - n, 0);
  if (flags & 1) {
    std::memcpy(buffer, text, size_t(n));
    std::memset(buffer + n, ' ', size_t(pad));
  } else {
    std::memset(buffer, ' ', size_t(pad));
    std::memcpy(buffer + pad, text, size_t(n));
  }
  buffer[n + pad] = '\0';
  return n + pad;
}

void ktlNumFromStr(const char* text, Numeric96_t* out) {
  bridged(out, [&] { numericReadText(out, text); });
}

int ktlNumToStr(const Numeric96_t* value, char* buffer, size_t size, int width, int decimals,
                int flags) {
  // Preset so that an exception, after which n is never assigned, gives the same -1 as a text that
  // does not fit.
  int n = -1;
  bridged([&] { n = numericFormat(value, buffer, size, width, decimals, flags & 1); });
  return n;
}

void ktlNumFromBtrDecimal(const void* packed, Numeric96_t* out, int decimals) {
  bridged(out, [&] { btrDecimalToNumeric(static_cast<const BtrDecimal*>(packed), out, decimals); });
}

void ktlNumToBtrDecimal(void* packed, const Numeric96_t* value, int decimals) {
  bridged(static_cast<BtrDecimal*>(packed),
          [&] { numericToBtrDecimal(static_cast<BtrDecimal*>(packed), value, decimals); });
}

// Exact, with no rounding: the payload is taken as an integer and the exponent then places the
// point, so 12345 with exponent 4 reads 1.2345. The exponent has to be set after the conversion,
// which writes the same value.
void ktlNumFromMoney(FDecimal_t value, Numeric96_t* out) {
  numericFromInt64(out, value.value);
  out->exponent = kStoredDecimals;
}

void ktlNumToMoney(const Numeric96_t* value, FDecimal_t* out) {
  bridged(out, [&] {
    uint32_t words[2];
    numericToWords(value, kStoredDecimals, words, 2);
    // The library delivers the scaled integer as two 32-bit words, high word first. They are
    // joined unsigned, and the cast then makes the top bit the sign; 1.2345 arrives as 0 and
    // 12345.
    out->value = int64_t(uint64_t(words[0]) << 32 | words[1]);
  });
}

void ktlNumFromInt64(int64_t value, Numeric96_t* out) { numericFromInt64(out, value); }
void ktlNumFromDouble(double value, Numeric96_t* out) {
  bridged(out, [&] { numericFromDouble(out, value); });
}
void ktlNumFromLongDouble(long double value, Numeric96_t* out) {
  bridged(out, [&] { numericFromLongDouble(out, value); });
}
// The integer counts hundredths, so exponent 2 is enough and no division is needed: 12345 becomes
// 123.45.
void ktlNumFromIntMinor(int32_t value, Numeric96_t* out) { numericFromLongExp(out, value, 2); }
void ktlNumFromInt64Minor(int64_t value, Numeric96_t* out) {
  numericFromInt64(out, value);
  ktlNumDiv100(out);
}
// If the conversion fails and the raise returns, the value is already zero, so the division that
// follows works on a defined number.
void ktlNumFromDoubleMinor(double value, Numeric96_t* out) {
  ktlNumFromDouble(value, out);
  ktlNumDiv100(out);
}
void ktlNumFromLongDoubleMinor(long double value, Numeric96_t* out) {
  ktlNumFromLongDouble(value, out);
  ktlNumDiv100(out);
}

void ktlNumFromExt80Minor(const Ext80* value, Numeric96_t* out) {
  const double whole = std::trunc(ext80ToDouble(value));
  // Written as a negated comparison so that a NaN, for which every comparison is false, also takes
  // the overflow branch. The bound is 2 to the 63rd; casting a double of that size or more to
  // int64_t would be undefined.
  if (!(std::fabs(whole) < 9223372036854775808.0)) {
    // The overflow is thrown by the library's own routine inside the bridge, so it zeroes the
    // output and is reported like any other library failure.
    bridged(out, [&] {
      Numeric96_t none;
      numericNaN(&none);
      numericRaiseOverflow(7, none, none, "64-bit overflow");
    });
    return;
  }
  ktlNumFromInt64Minor(int64_t(whole), out);
}

void ktlNumDiv100(Numeric96_t* value) {
  const Numeric96_t hundred = numericOf(100);
  bridged(value, [&] { numericDiv(value, value, &hundred); });
}

double ktlNumToDouble(const Numeric96_t* value) { return numericToDouble(value); }
long double ktlNumToLongDouble(const Numeric96_t* value) { return numericToLongDouble(value); }

double ktlNumToDoubleMinor(const Numeric96_t* value) {
  return double(ktlNumToLongDoubleMinor(value));
}

// Multiplies by 100 while still in NUMERIC and converts last, so 123.45 is scaled to 12345 in
// decimal before any binary rounding. A failed product gives 0.
long double ktlNumToLongDoubleMinor(const Numeric96_t* value) {
  const Numeric96_t hundred = numericOf(100);
  Numeric96_t scaled{};
  if (!bridged(&scaled, [&] { numericMul(&scaled, value, &hundred); })) return 0;
  return numericToLongDouble(&scaled);
}

// Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3. A
// failed conversion gives 0 where the raise returns.
int32_t ktlNumToInt(const Numeric96_t* value) {
  int32_t n = 0;
  bridged(&n, [&] { n = numericToLong(value, kPlainRounding, kRoundDigit); });
  return n;
}

int64_t ktlNumToInt64(const Numeric96_t* value) {
  int64_t n = 0;
  bridged(&n, [&] { n = numericToInt64(value, kPlainRounding, kRoundDigit); });
  return n;
}

void ktlMoneyFromInt(int32_t value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromInteger(out, decScaleFDecimal, value); });
}
void ktlMoneyFromInt64(int64_t value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromInteger(out, decScaleFDecimal, static_cast<long long>(value)); });
}
void ktlMoneyFromDoubleUnits(double value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromDouble(out, decScaleFDecimal, value); });
}
void ktlMoneyFromLongDouble(long double value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromLongDouble(out, decScaleFDecimal, value); });
}
// The integer counts hundredths: 12345 is stored as payload 1,234,500, which the plain functions
// read as 123.45.
void ktlMoneyFromIntMinor(int32_t value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromInteger(out, decScaleMinor, value); });
}
void ktlMoneyFromInt64Minor(int64_t value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromInteger(out, decScaleMinor, static_cast<long long>(value)); });
}
void ktlMoneyFromDoubleMinor(double value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromDouble(out, decScaleMinor, value); });
}
void ktlMoneyFromLongDoubleMinor(long double value, FDecimal_t* out) {
  bridged(out, [&] { fdecFromLongDouble(out, decScaleMinor, value); });
}
double ktlMoneyToDoubleUnits(FDecimal_t value) { return fdecToDouble(value, decScaleFDecimal); }
long double ktlMoneyToLongDouble(FDecimal_t value) {
  return fdecToLongDouble(value, decScaleFDecimal);
}
// The hundredths reading of the same payload: 1,234,500 gives 12345 here and 123.45 from
// ktlMoneyToDoubleUnits.
double ktlMoneyToDoubleMinor(FDecimal_t value) { return fdecToDouble(value, decScaleMinor); }
long double ktlMoneyToLongDoubleMinor(FDecimal_t value) {
  return fdecToLongDouble(value, decScaleMinor);
}

void ktlMoneyDiv100(FDecimal_t* value) {
  bridged(value, [&] { *value = FMoney(FDecimal(*value)).getValue(); });
}

bool ktlMoneyIsZero(FDecimal_t value) { return value.value == 0; }

// The sign and the exponent play no part: a normal value is zero when all three words of its
// magnitude are, however many decimals it carries.
bool ktlNumIsZero(const Numeric96_t* n) {
  return n->state == kNumericNull ||
         (n->state == kNumericNormal && (n->words[0] | n->words[1] | n->words[2]) == 0);
}

void ktlMoneyAdd(FDecimal_t a, FDecimal_t b, FDecimal_t* out) {
  *out = a;
  // The library works in place, so out first receives the left operand. Both operands are passed
  // by value, so out may be the variable either of them came from. The other money operations
  // follow the same pattern.
  bridged(out, [&] { fdecAdd(out, b); });
}
void ktlMoneySub(FDecimal_t a, FDecimal_t b, FDecimal_t* out) {
  *out = a;
  bridged(out, [&] { fdecSub(out, b); });
}
void ktlMoneyMul(FDecimal_t a, FDecimal_t b, FDecimal_t* out) {
  *out = a;
  bridged(out, [&] { fdecMul(out, decScaleFDecimal, b); });
}
void ktlMoneyDiv(FDecimal_t a, FDecimal_t b, FDecimal_t* out) {
  *out = a;
  bridged(out, [&] { fdecDiv(out, decScaleFDecimal, b); });
}
void ktlMoneyDivAuto(FDecimal_t a, FDecimal_t b, FDecimal_t* out) {
  *out = a;
  // Division and rounding share one bridged call, so a failure in either zeroes the result. With
  // the flag set, 10 / 3 goes from 3.3333 to 3.33.
  bridged(out, [&] {
    fdecDiv(out, decScaleFDecimal, b);
    autoFloor(out);
  });
}
void ktlMoneyDivInt(FDecimal_t a, int32_t n, FDecimal_t* out) { ktlMoneyDivInt64(a, n, out); }
void ktlMoneyDivInt64(FDecimal_t a, int64_t n, FDecimal_t* out) {
  *out = a;
  bridged(out, [&] {
    // The integer becomes a money amount inside the bridge, so a failure of that conversion is
    // reported like a failed division.
    fdecDiv(out, decScaleFDecimal, moneyFromInteger(n));
    autoFloor(out);
  });
}
void ktlMoneyMulInt(FDecimal_t a, int32_t n, FDecimal_t* out) { ktlMoneyMulInt64(a, n, out); }
void ktlMoneyMulInt64(FDecimal_t a, int64_t n, FDecimal_t* out) {
  *out = a;
  bridged(out, [&] { fdecMul(out, decScaleFDecimal, moneyFromInteger(n)); });
}
void ktlMoneyAbs(FDecimal_t a, FDecimal_t* out) {
  bridged(out, [&] { *out = fdecAbs(a); });
}

void ktlNumAdd(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out) {
  bridged(out, [&] { numericAdd(out, a, b); });
}
void ktlNumSub(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out) {
  bridged(out, [&] { numericSub(out, a, b); });
}
void ktlNumMul(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out) {
  bridged(out, [&] { numericMul(out, a, b); });
}
void ktlNumDiv(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out) {
  bridged(out, [&] { numericDiv(out, a, b); });
}
void ktlNumMulInt(const Numeric96_t* a, int32_t n, Numeric96_t* out) {
  const Numeric96_t m = numericOf(n);
  ktlNumMul(a, &m, out);
}
void ktlNumDivInt(const Numeric96_t* a, int32_t n, Numeric96_t* out) {
  const Numeric96_t m = numericOf(n);
  ktlNumDiv(a, &m, out);
}
// The result takes the sign of a: for -7 and 3 the quotient -2.33 is cut to -2, the product is -6
// and the result -1. The steps use locals, so a and b are still intact when the last subtraction
// reads them.
void ktlNumMod(const Numeric96_t* a, const Numeric96_t* b, Numeric96_t* out) {
  bridged(out, [&] {
    Numeric96_t q, product;
    numericDiv(&q, a, b);
    numericRound(&q, &q, 0, kTruncate, 0);
    numericMul(&product, &q, b);
    numericSub(out, a, &product);
  });
}
void ktlNumAbs(const Numeric96_t* a, Numeric96_t* out) {
  bridged(out, [&] { numericAbs(out, a); });
}

// The payload's own four decimals are the starting scale: 12350 (1.2350) rounded to two decimals
// becomes 12400 (1.24).
void ktlMoneyRound(FDecimal_t a, int decimals, FDecimal_t* out) {
  bridged(out, [&] { *out = fdecRound(a, kStoredDecimals, decimals, fdecRoundHalfAway); });
}
void ktlMoneyRound2(FDecimal_t a, FDecimal_t* out) { ktlMoneyRound(a, 2, out); }
void ktlNumRound(const Numeric96_t* a, int decimals, Numeric96_t* out) {
  ktlNumRoundBy(a, decimals, kPlainRounding, kRoundDigit, out);
}
void ktlNumRound2(const Numeric96_t* a, Numeric96_t* out) { ktlNumRound(a, 2, out); }
void ktlNumRoundBy(const Numeric96_t* a, int decimals, int method, int roundDigit,
                   Numeric96_t* out) {
  bridged(out, [&] { numericRound(out, a, decimals, method, roundDigit); });
}

bool ktlMoneyEq(FDecimal_t a, FDecimal_t b) { return fdecEqual(a, b); }
bool ktlMoneyLt(FDecimal_t a, FDecimal_t b) { return fdecLess(a, b); }
bool ktlMoneyGt(FDecimal_t a, FDecimal_t b) { return fdecLess(b, a); }
bool ktlNumEq(const Numeric96_t* a, const Numeric96_t* b) { return numericEqual(a, b); }
bool ktlNumLt(const Numeric96_t* a, const Numeric96_t* b) { return numericLess(a, b); }
bool ktlNumGt(const Numeric96_t* a, const Numeric96_t* b) { return numericLess(b, a); }

// A failure raises but does not clear the text: this form of the bridge knows nothing of the
// buffer, so out should not be used afterwards.
void ktlMoneyWords(FDecimal_t value, int32_t currency, char* out, size_t size) {
  bridged([&] { inWordsDecimalMoneyCur(FMoney(value), out, size, currency); });
}
void ktlMoneyUnitsWords(FDecimal_t value, char* out, size_t size, char* fraction) {
  bridged([&] { inWordsDecimalUnitsPlain(FMoney(value), out, size, fraction); });
}
void ktlNumWords(const Numeric96_t* value, int decimals, char* out, size_t size) {
  bridged([&] { inWordsNumericFraction(value, out, size, decimals); });
}
void ktlNumUnitsWords(const Numeric96_t* value, char* out, size_t size, char* fraction) {
  bridged([&] { inWordsNumericUnitsSplit(value, out, size, fraction); });
}

namespace {

// The cell operations answer failures with 0 instead of raising.
template <class Call>
int quietly(ScriptValue* cell, Call&& call) {
  try {
    call();
    return 1;
  } catch (const KTException&) {
    // The call may have got as far as giving the cell a payload, so the cell is cleared. Callers
    // that only read a cell pass null, which leaves their source untouched.
    if (cell) ktlValClear(cell);
    return 0;
  }
}

// The same conversion as ktlNumToMoney, but it lets the exception through. It must run inside
// quietly, since the cell operations answer 0 and do not raise.
void moneyOfNumeric(const Numeric96_t* n, FDecimal_t* out) {
  uint32_t words[2];
  numericToWords(n, kStoredDecimals, words, 2);
  out->value = int64_t(uint64_t(words[0]) << 32 | words[1]);
}

}  // namespace

int ktlCellNumeric(const ScriptValue* cell, Numeric96_t* out) {
  if (cell->type == kValNumeric) {
    std::memcpy(out, cell->n, sizeof *out);
    return 1;
  }
  if (cell->type != kValMoney) return 0;
  ktlNumFromMoney(FDecimal_t{cell->i64}, out);
  return 1;
}

int ktlCellMoney(const ScriptValue* cell, FDecimal_t* out) {
  if (cell->type == kValMoney) {
    out->value = cell->i64;
    return 1;
  }
  if (cell->type != kValNumeric) return 0;
  return quietly(nullptr, [&] { moneyOfNumeric(cell->n, out); });
}

// Both types give hundredths by default: money payload 1,234,500 and NUMERIC 123.45 each give
// 12345. The money-to-double flag affects NUMERIC cells only, which then give 123.45.
int ktlCellDouble(const ScriptValue* cell, double* out) {
  if (cell->type == kValMoney) {
    *out = fdecToDouble(FDecimal_t{cell->i64}, decScaleMinor);
    return 1;
  }
  if (cell->type != kValNumeric) return 0;
  const ScriptThreadState* st = ktlThreadState();
  if (st && st->moneyToDouble) {
    *out = numericToDouble(cell->n);
    return 1;
  }
  const Numeric96_t hundred = numericOf(100);
  return quietly(nullptr, [&] {
    Numeric96_t scaled;
    numericMul(&scaled, cell->n, &hundred);
    *out = numericToDouble(&scaled);
  });
}

int ktlCellFromNumeric(ScriptValue* cell, const Numeric96_t* value) {
  // Copied before the clear because value may point at this very cell's NUMERIC payload.
  const Numeric96_t copy = *value;
  ktlValClear(cell);
  if (ktlMoneyMode() == 2) {
    *ktlValNumeric(cell) = copy;
    return 1;
  }
  return quietly(cell, [&] {
    FDecimal_t r;
    moneyOfNumeric(&copy, &r);
    ktlValSet(cell, kValMoney, &r.value);
  });
}

int ktlCellFromMoney(ScriptValue* cell, FDecimal_t value) {
  ktlValClear(cell);
  ktlValSet(cell, kValMoney, &value.value);  // NUMERIC in money mode 2
  return 1;
}

int ktlCellFromDouble(ScriptValue* cell, double value) {
  ktlValClear(cell);
  const ScriptThreadState* st = ktlThreadState();
  if (ktlMoneyMode() == 2) {
    return quietly(cell, [&] {
      Numeric96_t* n = ktlValNumeric(cell);
      numericFromDouble(n, value);
      // Mirrors ktlCellDouble: without the flag the double counts hundredths, so 12345 is stored
      // as 123.45; with the flag it is stored as it stands.
      if (!(st && st->moneyToDouble)) {
        const Numeric96_t hundred = numericOf(100);
        numericDiv(n, n, &hundred);
      }
    });
  }
  return quietly(cell, [&] {
    FDecimal_t r;
    fdecFromDouble(&r, decScaleMinor, value);
    ktlValSet(cell, kValMoney, &r.value);
  });
}
