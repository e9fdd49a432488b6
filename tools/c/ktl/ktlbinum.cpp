// Number, money, bit and special-value built-ins of the "system" module.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlops.h"
#include "ktl/ktlstate.h"

namespace {

constexpr int32_t kErrRuntime = 42;

ScriptValue* arg(int32_t i) { return ktlBiArg(i); }

void retInt(int32_t v) { ktlSetRetVal(kValInteger, &v); }
void retBig(int64_t v) { ktlSetRetVal(kValBigInt, &v); }
void retDouble(double v) { ktlSetRetVal(kValDouble, &v); }
void retBool(bool v) {
  const uint8_t b = v;
  ktlSetRetVal(kValBool, &b);
}

// A money-typed cell (MONEY or DECIMAL) of a raw amount, whatever the mode.
void retMoneyRaw(int type, FDecimal_t value) {
  ScriptValue cell;
  ktlValInitAs(&cell, type);
  cell.i64 = value.value;
  ktlSetRetCell(&cell);
}

void retNumeric(const Numeric96_t& value) { ktlSetRetVal(kValNumeric, &value); }

// Argument 0 converted in place (raising error 38 without a rule), then
// the result.
void convertTo(int type) {
  ScriptValue* cell = arg(0);
  // The cast returns 0 on success. On failure the error is already raised and no result is set.
  if (ktlValCastCheckedIn(cell, type, 1, ktlThreadState()) == 0) ktlSetRetCell(cell);
}

// Money mode 2 turns money results into NUMERIC; in other modes the type passed in stands.
int moneyTarget(int otherwise) { return ktlMoneyMode() == 2 ? kValNumeric : otherwise; }

// A DOUBLEL read back as DOUBLE; any other type converted with raising.
bool doubleArg(int32_t i, double* out) {
  ScriptValue* cell = arg(i);
  // This path leaves the argument cell as it is, while the cast below rewrites it as DOUBLE.
  if (cell->type == kValDoubleL) {
    Ext80 e;
    ktlValGet(cell, &e);
    *out = ext80ToDouble(&e);
    return true;
  }
  if (ktlValCastCheckedIn(cell, kValDouble, 1, ktlThreadState()) != 0) return false;
  *out = cell->d;
  return true;
}

// Runs one C function on argument 0; when the argument does not convert, the raised error stands
// and no result is set.
template <double (*Fn)(double)>
void math1() {
  double x;
  if (doubleArg(0, &x)) retDouble(Fn(x));
}

// These wrappers give math1 plain functions of one signature, since the std versions are
// overloaded.
double cExp(double x) { return std::exp(x); }
double cLog(double x) { return std::log(x); }
double cLog10(double x) { return std::log10(x); }
double cSqrt(double x) { return std::sqrt(x); }

// Limits a 64-bit argument to the int range, so that a huge digit count stays huge with its sign
// instead of wrapping to an arbitrary one.
int clampInt(int64_t v) { return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

// 10 to the power n by repeated squaring; 1/10^-n for negative n.
double powerOfTen(int32_t n) {
  // For n = 5 (binary 101) the result takes 10 and then 10^4. The count is widened before it is
  // negated, as the smallest int32_t has no positive counterpart.
  double result = 1, base = 10;
  for (int64_t k = n < 0 ? -int64_t(n) : n; k > 0; k >>= 1, base *= base)
    if (k & 1) result *= base;
  return n < 0 ? 1 / result : result;
}

// The remainder of two cells of one type; false when the pair has no case.
bool modOf(ScriptValue* a, ScriptValue* b) {
  // True means the pair was dealt with, also when that meant raising "divide by zero"; ktlBiMod
  // then stops instead of trying a promotion.
  if (a->type != b->type) return false;
  switch (a->type) {
    case kValInteger:
      if (b->i == 0) {
        ktlRaiseError(kErrRuntime, "divide by zero");
        return true;
      }
      // The smallest INTEGER divided by -1 overflows, and a remainder by -1 is 0 anyway, so the
      // division is skipped. Otherwise the sign follows the first operand: -7 and 3 give -1.
      retInt(b->i == -1 ? 0 : a->i % b->i);
      return true;
    case kValBigInt:
      if (b->i64 == 0) {
        ktlRaiseError(kErrRuntime, "divide by zero");
        return true;
      }
      retBig(b->i64 == -1 ? 0 : a->i64 % b->i64);
      return true;
    case kValDouble:
      retDouble(std::fmod(a->d, b->d));
      return true;
    case kValDoubleL: {
      Ext80 x, y;
      ktlValGet(a, &x);
      ktlValGet(b, &y);
      retDouble(std::fmod(ext80ToDouble(&x), ext80ToDouble(&y)));
      return true;
    }
    case kValNumeric: {
      Numeric96_t r;
      ktlNumMod(a->n, b->n, &r);
      retNumeric(r);
      return true;
    }
    default:
      return false;
  }
}

// Of two cells of different types, the one of the smaller type code is
// converted in place to the other's type (no raising).
bool promoteSmaller(ScriptValue* a, ScriptValue* b) {
  if (a->type == b->type) return true;
  // Relies on the numeric order of the type codes: renumbering them would change which operand is
  // converted.
  ScriptValue* low = a->type < b->type ? a : b;
  const ScriptValue* high = low == a ? b : a;
  return ktlValCastChecked(low, high->type, 0) == 0;
}

// Min (the first when it is the smaller) and Max (the second when the
// first is the smaller): a copy of the chosen argument.
void minMax(bool wantMin) {
  ScriptValue* a = arg(0);
  ScriptValue* b = arg(1);
  if (!promoteSmaller(a, b)) return;
  // The comparison works on copies, so the argument returned below is unaffected by anything
  // ktlValLess does to its operands.
  KtlTempCell left, right;
  ktlValCopy(a, &left.v);
  ktlValCopy(b, &right.v);
  // With 3 and 5 the comparison is true, so Min takes a (3) and Max takes b (5). For equal values
  // Min returns the second and Max the first. The result has the type reached by the promotion.
  ktlSetRetCell(wantMin == ktlValLess(&left.v, &right.v) ? a : b);
}

// Operand kinds of the bit built-ins.
enum class Bits { Ints, Mixed, Other };

Bits bitsOf(const ScriptValue* a, const ScriptValue* b) {
  if (a->type == kValInteger && b->type == kValInteger) return Bits::Ints;
  if ((a->type == kValInteger && b->type == kValBigInt) ||
      (a->type == kValBigInt && b->type == kValInteger))
    return Bits::Mixed;
  return Bits::Other;
}

// The 64-bit value of an INTEGER (sign-extended) or BIGINT cell.
int64_t wide(const ScriptValue* cell) {
  // Sign extension makes an INTEGER -1 a word of 64 ones, so a bitwise AND with it leaves a BIGINT
  // unchanged.
  return cell->type == kValBigInt ? cell->i64 : int64_t(cell->i);
}

template <class Op>
void bitwise(Op op) {
  // The operation runs on unsigned words, 32 bits wide for two INTEGERs and 64 bits for a mixed
  // pair, and the result is cast back to INTEGER or BIGINT. Other pairs give INTEGER 0.
  const ScriptValue* a = arg(0);
  const ScriptValue* b = arg(1);
  switch (bitsOf(a, b)) {
    case Bits::Ints:
      return retInt(int32_t(op(uint32_t(a->i), uint32_t(b->i))));
    case Bits::Mixed:
      return retBig(int64_t(op(uint64_t(wide(a)), uint64_t(wide(b)))));
    case Bits::Other:
      return retInt(0);
  }
}

// A 64-bit shift, left for n >= 0, arithmetically right for n < 0; counts
// of 64 or more give 0 to the left and the sign fill to the right.
int64_t shift64(int64_t v, int64_t n) {
  // The left shift is done unsigned, where bits may fall off the top without overflow. Ruling out
  // n <= -64 first keeps -n in range for the right shift.
  if (n >= 0) return n >= 64 ? 0 : int64_t(uint64_t(v) << n);
  return n <= -64 ? (v < 0 ? -1 : 0) : v >> -n;
}

}  // namespace

// The draw is cut to 15 bits, so for a positive n the result lies between 0 and n - 1: a draw of
// 16384 with n = 100 gives 50. The product is formed in 64 bits because it can exceed 32.
int32_t ktlRandomScale(int draw, int32_t n) { return int32_t(int64_t(draw & 0x7FFF) * n / 32768); }

void ktlBiInt() { convertTo(kValInteger); }
void ktlBiBigInt() { convertTo(kValBigInt); }
void ktlBiDouble() { convertTo(kValDouble); }
void ktlBiDoubleL() { convertTo(kValDouble); }

void ktlBiMoney() {
  ScriptValue* cell = arg(0);
  // A cell that is MONEY already is returned without a cast; ktlBiMoneyL sends it through the cast
  // instead.
  if (ktlMoneyMode() != 2 && cell->type == kValMoney) return ktlSetRetCell(cell);
  convertTo(moneyTarget(kValMoney));
}

void ktlBiMoneyL() { convertTo(moneyTarget(kValMoney)); }
void ktlBiDecimal() { convertTo(moneyTarget(kValDecimal)); }
void ktlBiNumeric() { convertTo(kValNumeric); }

void ktlBiExp() { math1<cExp>(); }
void ktlBiLog() { math1<cLog>(); }
void ktlBiLog10() { math1<cLog10>(); }
void ktlBiSqrt() { math1<cSqrt>(); }

void ktlBiPow() {
  double x, y;
  if (doubleArg(0, &x) && doubleArg(1, &y)) retDouble(std::pow(x, y));
}

void ktlBiFloor() {
  const ScriptValue* v = arg(0);
  // MONEY and NUMERIC keep their type through helpers of their own, both floating types come back
  // as DOUBLE, and a type without a case gives DOUBLE 0.
  switch (v->type) {
    case kValMoney: {
      FDecimal_t r;
      ktlMoneyRound2(FDecimal_t{v->i64}, &r);
      return retMoneyRaw(kValMoney, r);
    }
    case kValDouble:
      return retDouble(std::floor(v->d));
    case kValDoubleL: {
      Ext80 e;
      ktlValGet(v, &e);
      return retDouble(std::floor(ext80ToDouble(&e)));
    }
    case kValNumeric: {
      Numeric96_t r;
      ktlNumRound2(v->n, &r);
      return retNumeric(r);
    }
    default:
      return retDouble(0);
  }
}

void ktlBiRound() {
  ScriptValue* v = arg(0);
  switch (v->type) {
    case kValNumeric: {
      Numeric96_t r;
      // The three numbers default to 2, 0 and 4 when the caller leaves them out.
      ktlNumRoundBy(v->n, clampInt(ktlBiWholeArg(1, 2)), clampInt(ktlBiWholeArg(2, 0)),
                    clampInt(ktlBiWholeArg(3, 4)), &r);
      return retNumeric(r);
    }
    case kValMoney: {
      const ScriptValue* n = arg(1);
      // MONEY is rounded to 0 or 2 digits and nothing else: a whole-number argument of 0 selects
      // 0, while 3, a missing count or one of another type gives 2.
      const bool whole =
          (n->type == kValInteger || n->type == kValBigInt) && ktlBiWholeArg(1, 2) == 0;
      FDecimal_t r;
      ktlMoneyRound(FDecimal_t{v->i64}, whole ? 0 : 2, &r);
      return retMoneyRaw(kValMoney, r);
    }
    case kValDecimal: {
      FDecimal_t r;
      // Unlike MONEY, a DECIMAL takes the digit count as given, with 0 as the default.
      ktlMoneyRound(FDecimal_t{v->i64}, clampInt(ktlBiWholeArg(1, 0)), &r);
      return retMoneyRaw(kValDecimal, r);
    }
    default:
      break;
  }
  ScriptThreadState* st = ktlThreadState();
  ScriptValue* n = arg(1);
  // The remaining types are rounded as DOUBLE; both casts change the argument cells in place and
  // raise when there is no rule.
  if (ktlValCastCheckedIn(v, kValDouble, 1, st) != 0) return;
  if (ktlValCastCheckedIn(n, kValInteger, 1, st) != 0) return;
  const double x = v->d, p = powerOfTen(n->i);
  // Halves go away from zero: with no digits 2.5 gives 3 and -2.5 gives -3. A negative count
  // rounds before the point: 1250 with -2 is scaled to 12.5, becomes 13 and returns as 1300.
  retDouble(x >= 0 ? std::floor(x * p + 0.5) / p : std::ceil(x * p - 0.5) / p);
}

void ktlBiMod() {
  ScriptValue* a = arg(0);
  ScriptValue* b = arg(1);
  // The pair is tried as it stands; operands of different types are promoted once and tried again.
  // A type without a case leaves no result.
  if (modOf(a, b)) return;
  if (a->type != b->type && promoteSmaller(a, b)) modOf(a, b);
}

void ktlBiAbs() {
  const ScriptValue* v = arg(0);
  switch (v->type) {
    case kValInteger:
      // Negating as unsigned avoids signed overflow: the smallest INTEGER comes back as itself.
      return retInt(v->i < 0 ? int32_t(0u - uint32_t(v->i)) : v->i);
    case kValBigInt:
      return retBig(v->i64 < 0 ? int64_t(0ull - uint64_t(v->i64)) : v->i64);
    case kValMoney: {
      FDecimal_t r;
      ktlMoneyAbs(FDecimal_t{v->i64}, &r);
      return retMoneyRaw(kValMoney, r);
    }
    case kValDouble:
      return retDouble(std::fabs(v->d));
    case kValDoubleL: {
      Ext80 e;
      ktlValGet(v, &e);
      return retDouble(std::fabs(ext80ToDouble(&e)));
    }
    case kValNumeric: {
      Numeric96_t r;
      ktlNumAbs(v->n, &r);
      return retNumeric(r);
    }
    default:
      return;
  }
}

void ktlBiMin() { minMax(true); }
void ktlBiMax() { minMax(false); }

void ktlBiRandom() {
  // Without an argument the range is 32767, so the results run from 0 to 32766.
  int32_t n = 32767;
  ktlBiIntArg(0, &n);
  retInt(ktlRandomScale(std::rand(), n));
}

void ktlBiSetDefPrec() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  // Read before the argument is stored, so the result is the old setting, which a script can pass
  // back to restore it.
  const int32_t before = st->defaultPrecision;
  ktlBiIntArg(0, &st->defaultPrecision);
  retInt(before);
}

void ktlBiSetDefMoneyPrec() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const int32_t before = st->moneyPrecision;
  ktlBiIntArg(0, &st->moneyPrecision);
  retInt(before);
}

void ktlBiSetAutoMoneyFloor() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const bool before = st->moneyAutoFloor != 0;
  const int flag = ktlBiBoolArg(0);
  // A negative flag means that no BOOL was given; the setting then stays and the call merely
  // reports it.
  if (flag >= 0) st->moneyAutoFloor = uint8_t(flag);
  retBool(before);
}

void ktlBiAndBits() {
  bitwise([](auto x, auto y) { return x & y; });
}
void ktlBiOrBits() {
  bitwise([](auto x, auto y) { return x | y; });
}
void ktlBiXorBits() {
  bitwise([](auto x, auto y) { return x ^ y; });
}

void ktlBiNotBits() {
  const ScriptValue* a = arg(0);
  if (a->type == kValInteger) return retInt(~a->i);
  if (a->type == kValBigInt) return retBig(~a->i64);
  retInt(0);
}

void ktlBiShiftBits() {
  const ScriptValue* a = arg(0);
  const ScriptValue* n = arg(1);
  switch (bitsOf(a, n)) {
    case Bits::Ints: {
      // Counts of two INTEGERs wrap at 32, so 33 shifts by 1, whereas shift64 yields 0 or the sign
      // fill from 64 on. The count is widened before negation for the sake of the smallest
      // INTEGER.
      if (n->i >= 0) return retInt(int32_t(uint32_t(a->i) << (n->i % 32)));
      return retInt(a->i >> int32_t((-int64_t(n->i)) % 32));
    }
    case Bits::Mixed: {
      const int64_t count = wide(n);
      // The smallest BIGINT cannot be negated; -64 stands in for it and gives the same sign fill.
      const int64_t r = shift64(wide(a), count == INT64_MIN ? -64 : count);
      if (a->type == kValBigInt) return retBig(r);
      // The result keeps the type of the shifted value, so an INTEGER gets the low 32 bits: 1
      // shifted left by a BIGINT 32 gives 0.
      return retInt(int32_t(uint32_t(uint64_t(r))));
    }
    case Bits::Other:
      return retInt(0);
  }
}

void ktlBiTestBits() {
  const ScriptValue* a = arg(0);
  const ScriptValue* n = arg(1);
  if (bitsOf(a, n) != Bits::Mixed) return retBool(false);
  const int64_t bit = wide(n);
  // The range test has to come first, as shifting a 64-bit word by 64 or more is undefined.
  retBool(bit >= 0 && bit < 64 && ((uint64_t(wide(a)) >> bit) & 1));
}

void ktlBiValType() { retInt(arg(0)->type); }

void ktlBiZeroValue() {
  int32_t code = 0;
  // Argument 0 is a type code. Without an INTEGER there, or with a code that has no case below, no
  // result is set.
  if (!ktlBiIntArg(0, &code)) return;
  KtlTempCell zero;
  ScriptValue& cell = zero.v;
  switch (code) {
    case kValInteger:
    case kValMoney:
    case kValDouble:
    case kValMoneyL:
    case kValDecimal:
    case kValDate:
    case kValTime:
    case kValDateTime:
    case kValBigInt:
      ktlValInitAs(&cell, code);
      // One 64-bit zero clears the value of every type in this group; for a date this is the empty
      // date.
      cell.i64 = 0;
      // MONEYL is retagged after the cell is set up, so the caller receives a plain MONEY zero.
      if (code == kValMoneyL) cell.type = kValMoney;
      break;
    // DOUBLEL and NUMERIC are wider than the 64-bit field, so their zeros are built by their own
    // helpers.
    case kValDoubleL: {
      Ext80 zero;
      ext80FromDouble(0, &zero);
      ktlValSet(&cell, kValDoubleL, &zero);
      break;
    }
    case kValNumeric: {
      Numeric96_t zero;
      ktlNumFromInt64(0, &zero);
      ktlValSet(&cell, kValNumeric, &zero);
      break;
    }
    case kValString:
      ktlValSet(&cell, kValString, "");
      break;
    default:
      return;
  }
  ktlSetRetCell(&cell);
}

void ktlBiNullVal() {
  // Special values share one type and differ by this code: 0 here, 1 in ktlBiOptVal and 3 in
  // ktlBiNullObj.
  const int32_t code = 0;
  ktlSetRetVal(kValSpecVal, &code);
}

void ktlBiOptVal() {
  const int32_t code = 1;
  ktlSetRetVal(kValSpecVal, &code);
}

void ktlBiNullObj() {
  const int32_t code = 3;
  ktlSetRetVal(kValSpecVal, &code);
}
