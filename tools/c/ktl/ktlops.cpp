// The operator tables, their index by (money mode, left, right), the
// dispatch with its promotion step, the unary operators, the truth test and
// the typed set and get through the conversions.
#include "ktl/ktlops.h"

#include <cmath>
#include <cstring>
#include <string>

#include "dates/dates.h"
#include "ktl/datecompare.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"

namespace {

constexpr int32_t kErrUnaryUndefined = 36;
constexpr int32_t kErrUndefined = 37;
constexpr int32_t kErrDivByZero = 48;
// One day in hundredths of a second, 24 x 3600 x 100; sums and differences of times are reduced by
// it.
constexpr int32_t kDayHundredths = 8640000;

// ---- reading and writing payloads

void become(ScriptValue* cell, int type) { ktlValBecome(cell, type); }
// A DOUBLE or DOUBLEL operand as a double; DOUBLEL cells become DOUBLE.
double asDouble(ScriptValue* cell) {
  // Reading a DOUBLEL operand rewrites the cell as DOUBLE, which is why the operands are not
  // const. After a DOUBLEL rule the right cell has changed its type too.
  if (cell->type == kValDoubleL) ktlValSetDouble(cell, ktlValDoubleLOf(cell));
  return cell->d;
}
FDecimal_t money(const ScriptValue* cell) { return FDecimal_t{cell->i64}; }
// Time of day as one number, so that times can be added and subtracted: 01:02:03.04 gives 372304.
int32_t hundredthsOf(const ScriptValue* cell) {
  TimeRec t;
  std::memcpy(&t, cell->bytes, sizeof t);
  return (t.hour * 3600 + t.min * 60 + t.sec) * 100 + t.hund;
}
// The reverse of hundredthsOf: 372304 splits into 4 hundredths, 3 seconds, 2 minutes and 1 hour.
// The value must lie from 0 to one below kDayHundredths, since the hour is not reduced; the
// callers see to that.
void setHundredths(ScriptValue* cell, int32_t v) {
  const TimeRec t{uint8_t(v % 100), uint8_t(v / 100 % 60), uint8_t(v / 6000 % 60),
                  uint8_t(v / 360000)};
  std::memcpy(cell->bytes, &t, sizeof t);
}
bool emptyDate(const ScriptValue* cell) { return cell->w.a == 0; }

// ---- arithmetic of each family

int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Going through unsigned makes overflow wrap around, where plain signed arithmetic would be
// undefined: INT32_MAX minus -1 gives INT32_MIN.
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// Truncating division; false after raising error 48 for a zero divisor.
template <class T>
bool divide(T a, T b, T* out) {
  // On a zero divisor false tells the rule to leave the left operand as it was. A divisor of -1 is
  // handled as a subtraction from zero, because the smallest integer divided by -1 does not fit
  // its type and a plain division would be undefined.
  if (b == 0) {
    ktlRaiseError(kErrDivByZero);
    return false;
  }
  *out = b == -1 ? wrapSub(T(0), a) : a / b;
  return true;
}

void addDays(ScriptValue* date, int64_t n) {
  // An empty date stays empty whatever is added to it, and is not counted from day 0.
  if (emptyDate(date)) return;
  DateRec d = ktlValDateOf(date);
  // Summed in 64 bits so that a large count cannot overflow. A sum below 1 or above INT32_MAX is
  // passed on as day 0.
  const int64_t days = int64_t(dateToDays(&d)) + n;
  daysToDate(days > 0 && days <= INT32_MAX ? int32_t(days) : 0, &d);
  std::memcpy(date->bytes, &d, sizeof d);
}

void concat(ScriptValue* l, const ScriptValue* r) {
  // Both texts are copied out before the left cell is changed, because its own text is one of the
  // sources. The new string is also made first, and the cell takes it over only at the end.
  std::string joined = ktlValTextOf(l);
  joined += ktlValTextOf(r);
  char* text = ktlStrNew(joined.data(), joined.size());
  become(l, kValString);
  l->s = text;
}

template <void (*Fn)(const Numeric96_t*, const Numeric96_t*, Numeric96_t*)>
void numericOp(ScriptValue* l, ScriptValue* r, ScriptThreadState*) {
  // The operands are copied and the result is built in a local, so the left payload is replaced
  // only after the operation. If the operation raises and returns, the left holds the zero that
  // the bridge delivered.
  const Numeric96_t a = *ktlNumericOf(l), b = *ktlNumericOf(r);
  Numeric96_t out;
  Fn(&a, &b, &out);
  *ktlValNumeric(l) = out;
}

template <void (*Fn)(FDecimal_t, FDecimal_t, FDecimal_t*)>
void moneyOp(ScriptValue* l, ScriptValue* r, ScriptThreadState*) {
  // Only the payload is written back, so the left keeps its type: MONEYL plus MONEYL stays MONEYL.
  FDecimal_t out;
  Fn(money(l), money(r), &out);
  l->i64 = out.value;
}

// ---- comparisons

template <int Op, class T>
bool relation(T a, T b) {
  switch (Op) {
    case kOpLt:
      return a < b;
    case kOpGt:
      return a > b;
    case kOpLe:
      return a <= b;
    default:
      return a >= b;
  }
}

// A BOOL is true when its byte is not zero, whatever the byte.
bool truth(const ScriptValue* cell) { return cell->bytes[0] != 0; }

// The date goes into the upper 32 bits and the time into the lower, so one integer comparison
// orders by date first and by time within a day.
uint64_t dateTimeKey(const ScriptValue* cell) {
  return uint64_t(ktl_detail::packedWord(cell->bytes)) << 32 |
         ktl_detail::packedWord(cell->bytes + 4);
}

// Equality of two cells of one type by value.
bool sameValue(ScriptValue* l, ScriptValue* r) {
  // Only the left type is looked at; the equality rules that lead here are registered for pairs of
  // the same type.
  switch (l->type) {
    case kValInteger:
    case kValSpecVal:
      return l->i == r->i;
    case kValDouble:
      return l->d == r->d;
    case kValDoubleL:
      return asDouble(l) == asDouble(r);
    case kValString:
      return std::strcmp(ktlValTextOf(l), ktlValTextOf(r)) == 0;
    case kValBool:
      return truth(l) == truth(r);
    case kValDate:
    case kValTime:
      // For equality the raw words are enough. Ordering needs the packed word instead, see
      // ordered.
      return l->w.a == r->w.a;
    case kValDateTime:
      return dateTimeKey(l) == dateTimeKey(r);
    case kValMemAddr:
      return l->p == r->p;
    case kValNumeric:
      return ktlNumEq(ktlNumericOf(l), ktlNumericOf(r));
    case kValBigInt:
      return l->i64 == r->i64;
    case kValMoney:
    case kValMoneyL:
    case kValDecimal:
      return ktlMoneyEq(money(l), money(r));
    default:  // METHODREF and OBJECT: the type's compare handler
      return ktlValCompare(l, r) == 0;
  }
}

template <bool Equal>
void equality(ScriptValue* l, ScriptValue* r, ScriptThreadState*) {
  // The values are compared before the left cell is overwritten with the BOOL. One template serves
  // both operators: with Equal false the answer is inverted.
  ktlValSetBool(l, sameValue(l, r) == Equal);
}
template <bool Answer>
void constant(ScriptValue* l, ScriptValue*, ScriptThreadState*) {
  ktlValSetBool(l, Answer);
}

// Compares two cells of one type, without writing a result. The operator is a template argument,
// so each order table gets its own set of handlers. Types not named in the switch are taken as
// money, so a new order rule for another type needs a case here.
template <int Op>
bool ordered(ScriptValue* l, ScriptValue* r) {
  switch (l->type) {
    case kValInteger:
      return relation<Op>(l->i, r->i);
    case kValDouble:
    case kValDoubleL:
      return relation<Op>(asDouble(l), asDouble(r));
    case kValString:
      // The strcmp result is compared with 0 under the same operator, so strings order by their
      // bytes and not by any language's alphabet.
      return relation<Op>(std::strcmp(ktlValTextOf(l), ktlValTextOf(r)), 0);
    case kValDate:
    case kValTime:
      return relation<Op>(ktl_detail::packedWord(l->bytes), ktl_detail::packedWord(r->bytes));
    case kValDateTime:
      return relation<Op>(dateTimeKey(l), dateTimeKey(r));
    case kValBigInt:
      return relation<Op>(l->i64, r->i64);
    case kValNumeric: {
      const Numeric96_t *a = ktlNumericOf(l), *b = ktlNumericOf(r);
      // The library offers less and greater only, so the inclusive operators are negations: a <= b
      // is answered as not a > b.
      return Op == kOpLt   ? ktlNumLt(a, b)
             : Op == kOpGt ? ktlNumGt(a, b)
             : Op == kOpLe ? !ktlNumGt(a, b)
                           : !ktlNumLt(a, b);
    }
    default: {  // the money types
      const FDecimal_t a = money(l), b = money(r);
      return Op == kOpLt   ? ktlMoneyLt(a, b)
             : Op == kOpGt ? ktlMoneyGt(a, b)
             : Op == kOpLe ? !ktlMoneyGt(a, b)
                           : !ktlMoneyLt(a, b);
    }
  }
}
template <int Op>
void order(ScriptValue* l, ScriptValue* r, ScriptThreadState*) {
  ktlValSetBool(l, ordered<Op>(l, r));
}

// ---- the rules

#define KT_FN [](ScriptValue * l, ScriptValue * r, ScriptThreadState * st)
// A rule of mode 0 holds in every money mode; any other mode only in its own. The handler comes
// through the variable arguments because commas inside a lambda's braces would otherwise split it
// into several macro arguments.
#define KT_RULE(mode, left, right, ...) \
  { mode, kVal##left, kVal##right, __VA_ARGS__ }

// Both operands of a DOUBLE or DOUBLEL rule as doubles, the result DOUBLE.
#define KT_DOUBLE_RULE(type, expr)                     \
  KT_RULE(                                             \
      0, type, type, KT_FN {                           \
        const double a = asDouble(l), b = asDouble(r); \
        ktlValSetDouble(l, expr);                      \
        (void)st;                                      \
      })

// Results replace the left operand. Times wrap at midnight: 23:00 plus 02:00 is 9,000,000
// hundredths, which leaves 360,000, or 01:00. A date takes an INTEGER or the low 32 bits of a
// BIGINT as days. DATE must be on the left, as there is no rule for INTEGER plus DATE.
const ScriptOpRule addRules[] = {
    KT_RULE(
        0, Integer, Integer, KT_FN { l->i = wrapAdd(l->i, r->i), (void)st; }),
    KT_DOUBLE_RULE(Double, ktlFpChecked(st, a + b, a, b)),
    KT_DOUBLE_RULE(DoubleL, ktlFpChecked(st, a + b, a, b)),
    KT_RULE(
        0, String, String, KT_FN { concat(l, r), (void)st; }),
    KT_RULE(
        0, Date, Integer, KT_FN { addDays(l, r->i), (void)st; }),
    KT_RULE(
        0, Time, Time,
        KT_FN {
          setHundredths(l, (hundredthsOf(l) + hundredthsOf(r)) % kDayHundredths);
          (void)st;
        }),
    KT_RULE(0, Numeric, Numeric, numericOp<ktlNumAdd>),
    KT_RULE(1, Money, Money, moneyOp<ktlMoneyAdd>),
    KT_RULE(1, MoneyL, MoneyL, moneyOp<ktlMoneyAdd>),
    KT_RULE(1, Decimal, Decimal, moneyOp<ktlMoneyAdd>),
    KT_RULE(
        0, BigInt, BigInt, KT_FN { l->i64 = wrapAdd(l->i64, r->i64), (void)st; }),
    KT_RULE(
        0, Date, BigInt, KT_FN { addDays(l, int32_t(uint32_t(uint64_t(r->i64)))), (void)st; }),
};

// DATE minus DATE gives an INTEGER, 0 when either is empty; both dates are read before the left
// changes type. Times wrap downward: 01:00 minus 02:00 is -360,000, and adding a day gives
// 8,280,000, or 23:00. Day counts are widened to 64 bits before they are negated, because the
// smallest 32-bit integer has no positive counterpart.
const ScriptOpRule subRules[] = {
    KT_RULE(
        0, Integer, Integer, KT_FN { l->i = wrapSub(l->i, r->i), (void)st; }),
    KT_DOUBLE_RULE(Double, ktlFpChecked(st, a - b, a, b)),
    KT_DOUBLE_RULE(DoubleL, ktlFpChecked(st, a - b, a, b)),
    KT_RULE(
        0, Date, Integer, KT_FN { addDays(l, -int64_t(r->i)), (void)st; }),
    KT_RULE(
        0, Date, Date,
        KT_FN {
          const DateRec a = ktlValDateOf(l), b = ktlValDateOf(r);
          const int32_t days = emptyDate(l) || emptyDate(r) ? 0 : dateToDays(&a) - dateToDays(&b);
          become(l, kValInteger);
          l->i = days;
          (void)st;
        }),
    KT_RULE(
        0, Time, Time,
        KT_FN {
          const int32_t d = (hundredthsOf(l) - hundredthsOf(r)) % kDayHundredths;
          setHundredths(l, d < 0 ? d + kDayHundredths : d);
          (void)st;
        }),
    KT_RULE(0, Numeric, Numeric, numericOp<ktlNumSub>),
    KT_RULE(1, Money, Money, moneyOp<ktlMoneySub>),
    KT_RULE(1, MoneyL, MoneyL, moneyOp<ktlMoneySub>),
    KT_RULE(1, Decimal, Decimal, moneyOp<ktlMoneySub>),
    KT_RULE(
        0, BigInt, BigInt, KT_FN { l->i64 = wrapSub(l->i64, r->i64), (void)st; }),
    KT_RULE(
        0, Date, BigInt,
        KT_FN {
          addDays(l, -int64_t(int32_t(uint32_t(uint64_t(r->i64)))));
          (void)st;
        }),
};

// Money products: by an integer (the money-by-integer product) or by a
// money amount (the money-by-decimal product); the result is MONEY.
#define KT_MONEY_BY_INT(mode, left, right, moneyCell, intExpr) \
  KT_RULE(                                                     \
      mode, left, right, KT_FN {                               \
        FDecimal_t out;                                        \
        ktlMoneyMulInt64(money(moneyCell), intExpr, &out);     \
        ktlValSetMoneyRaw(l, kValMoney, out);                  \
        (void)st;                                              \
      })
// The product is finished in a local before the left cell is retyped, since that cell is also an
// operand. Either order of DECIMAL and MONEY gives MONEY.
#define KT_MONEY_BY_MONEY(left, right)         \
  KT_RULE(                                     \
      1, left, right, KT_FN {                  \
        FDecimal_t out;                        \
        ktlMoneyMul(money(l), money(r), &out); \
        ktlValSetMoneyRaw(l, kValMoney, out);  \
        (void)st;                              \
      })
// Both sides as doubles (money by moneyDouble), the result DOUBLE.
#define KT_AS_DOUBLES(left, right, a, b, expr) \
  KT_RULE(                                     \
      1, left, right, KT_FN {                  \
        const double x = a, y = b;             \
        ktlValSetDouble(l, expr);              \
      })

// The type of a product depends on the pair: two amounts of the same money type multiply as
// doubles and give DOUBLE, while money by an integer, or MONEY by DECIMAL, gives MONEY. In INTEGER
// by MONEY the left cell therefore changes from INTEGER to MONEY. Integer products wrap on
// overflow.
const ScriptOpRule mulRules[] = {
    KT_RULE(
        0, Integer, Integer, KT_FN { l->i = wrapMul(l->i, r->i), (void)st; }),
    KT_DOUBLE_RULE(Double, ktlFpChecked(st, a* b, a, b)),
    KT_DOUBLE_RULE(DoubleL, ktlFpChecked(st, a* b, a, b)),
    KT_RULE(0, Numeric, Numeric, numericOp<ktlNumMul>),
    KT_AS_DOUBLES(Money, Money, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlFpChecked(st, x* y, x, y)),
    KT_AS_DOUBLES(Decimal, Decimal, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlFpChecked(st, x* y, x, y)),
    KT_MONEY_BY_INT(1, Integer, Money, r, l->i),
    KT_MONEY_BY_INT(1, Money, Integer, l, r->i),
    KT_MONEY_BY_MONEY(Decimal, Money),
    KT_MONEY_BY_MONEY(Money, Decimal),
    KT_AS_DOUBLES(MoneyL, MoneyL, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlFpChecked(st, x* y, x, y)),
    KT_MONEY_BY_INT(1, Integer, MoneyL, r, l->i),
    KT_MONEY_BY_INT(1, MoneyL, Integer, l, r->i),
    KT_AS_DOUBLES(Double, MoneyL, l->d, ktlValMoneyDouble(r, st), ktlFpChecked(st, x* y, x, y)),
    KT_AS_DOUBLES(MoneyL, Double, ktlValMoneyDouble(l, st), r->d, ktlFpChecked(st, x* y, x, y)),
    KT_RULE(
        0, BigInt, BigInt, KT_FN { l->i64 = wrapMul(l->i64, r->i64), (void)st; }),
    KT_MONEY_BY_INT(1, BigInt, Money, r, l->i64),
    KT_MONEY_BY_INT(1, Money, BigInt, l, r->i64),
    KT_MONEY_BY_INT(1, BigInt, MoneyL, r, l->i64),
    KT_MONEY_BY_INT(1, MoneyL, BigInt, l, r->i64),
};

// A money amount divided by an integer; the left keeps its type.
#define KT_MONEY_DIV_INT(left, right, intExpr)     \
  KT_RULE(                                         \
      1, left, right, KT_FN {                      \
        FDecimal_t out;                            \
        ktlMoneyDivInt64(money(l), intExpr, &out); \
        l->i64 = out.value;                        \
        (void)st;                                  \
      })

// Integers divide toward zero, so -7 / 2 is -3. Two amounts of the same money type give their
// ratio as a DOUBLE. Money by an integer, and MONEY by DECIMAL, stay money and use the quotients
// that round to two decimals while the auto-floor flag is set.
const ScriptOpRule divRules[] = {
    KT_RULE(
        0, Integer, Integer,
        KT_FN {
          int32_t q;
          if (divide(l->i, r->i, &q)) l->i = q;
          (void)st;
        }),
    KT_DOUBLE_RULE(Double, ktlDoubleDiv(st, a, b)),
    KT_DOUBLE_RULE(DoubleL, ktlDoubleDiv(st, a, b)),
    KT_RULE(0, Numeric, Numeric, numericOp<ktlNumDiv>),
    KT_AS_DOUBLES(Money, Money, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlDoubleDiv(st, x, y)),
    KT_AS_DOUBLES(MoneyL, MoneyL, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlDoubleDiv(st, x, y)),
    KT_AS_DOUBLES(Decimal, Decimal, ktlValMoneyDouble(l, st), ktlValMoneyDouble(r, st),
                  ktlDoubleDiv(st, x, y)),
    KT_MONEY_DIV_INT(Money, Integer, r->i),
    KT_RULE(
        1, Money, Decimal,
        KT_FN {
          FDecimal_t out;
          ktlMoneyDivAuto(money(l), money(r), &out);
          l->i64 = out.value;
          (void)st;
        }),
    KT_MONEY_DIV_INT(MoneyL, Integer, r->i),
    KT_AS_DOUBLES(Double, MoneyL, l->d, ktlValMoneyDouble(r, st), ktlDoubleDiv(st, x, y)),
    KT_AS_DOUBLES(MoneyL, Double, ktlValMoneyDouble(l, st), r->d, ktlDoubleDiv(st, x, y)),
    KT_RULE(
        0, BigInt, BigInt,
        KT_FN {
          int64_t q;
          if (divide(l->i64, r->i64, &q)) l->i64 = q;
          (void)st;
        }),
    KT_MONEY_DIV_INT(Money, BigInt, r->i64),
    KT_MONEY_DIV_INT(MoneyL, BigInt, r->i64),
};

// The equality tables.  Same-type pairs by value; UNDEFINED and SPECVAL
// against the other types, and OBJECT against the integers, give constant
// answers.  The only difference between == and !=: UNDEFINED with MONEYL
// is a rule of every money mode in the != table.
#define KT_SAME(mode, type) KT_RULE(mode, type, type, equality<Eq>)
// Rules are looked up by the exact left and right types, so each order needs its own entry. The
// answer is that of unequal values: false in the == table and true in the != table.
#define KT_BOTH_WAYS(mode, a, b) \
  KT_RULE(mode, a, b, constant<!Eq>), KT_RULE(mode, b, a, constant<!Eq>)
// Sixteen types in both orders, 32 rules. NUMERIC, BIGINT, PROCREF and the money types are not
// among them; EqualityTable lists those separately where they apply.
#define KT_AGAINST_ALL(mode, a)                                                                 \
  KT_BOTH_WAYS(mode, a, Integer), KT_BOTH_WAYS(mode, a, Double), KT_BOTH_WAYS(mode, a, Bool),   \
      KT_BOTH_WAYS(mode, a, Date), KT_BOTH_WAYS(mode, a, DoubleL), KT_BOTH_WAYS(mode, a, Time), \
      KT_BOTH_WAYS(mode, a, DateTime), KT_BOTH_WAYS(mode, a, Object),                           \
      KT_BOTH_WAYS(mode, a, String), KT_BOTH_WAYS(mode, a, BtFileRef),                          \
      KT_BOTH_WAYS(mode, a, StrucRef), KT_BOTH_WAYS(mode, a, ArrayRef),                         \
      KT_BOTH_WAYS(mode, a, TxtFileRef), KT_BOTH_WAYS(mode, a, DbfFileRef),                     \
      KT_BOTH_WAYS(mode, a, MemAddr), KT_BOTH_WAYS(mode, a, MethodRef)

template <bool Eq>
struct EqualityTable {
  // UNDEFINED equals UNDEFINED by a constant, as there is no payload to compare. SPECVAL against
  // SPECVAL compares the stored integers, while against the other types listed it is unequal
  // whatever it holds. The money rows hold only in money mode 1.
  static constexpr ScriptOpRule rules[] = {
      KT_SAME(0, Integer),
      KT_SAME(0, Double),
      KT_SAME(0, String),
      KT_SAME(0, Bool),
      KT_SAME(0, Date),
      KT_SAME(0, DoubleL),
      KT_SAME(0, Time),
      KT_SAME(0, DateTime),
      KT_SAME(0, MemAddr),
      KT_SAME(0, SpecVal),
      KT_SAME(0, Numeric),
      KT_SAME(0, BigInt),
      KT_RULE(0, Undefined, Undefined, constant<Eq>),
      KT_SAME(0, MethodRef),
      KT_SAME(0, Object),
      KT_BOTH_WAYS(0, Object, Integer),
      KT_BOTH_WAYS(0, Object, BigInt),
      KT_AGAINST_ALL(0, Undefined),
      KT_BOTH_WAYS(0, Undefined, SpecVal),
      KT_BOTH_WAYS(0, Undefined, ProcRef),
      KT_BOTH_WAYS(0, Undefined, Numeric),
      KT_BOTH_WAYS(0, Undefined, BigInt),
      KT_AGAINST_ALL(0, SpecVal),
      KT_BOTH_WAYS(0, SpecVal, Numeric),
      KT_BOTH_WAYS(0, SpecVal, BigInt),
      KT_RULE(Eq ? 1 : 0, Undefined, MoneyL, constant<!Eq>),
      KT_SAME(1, Money),
      KT_SAME(1, MoneyL),
      KT_SAME(1, Decimal),
      KT_BOTH_WAYS(1, Undefined, Money),
      KT_RULE(1, MoneyL, Undefined, constant<!Eq>),
      KT_BOTH_WAYS(1, Undefined, Decimal),
      KT_BOTH_WAYS(1, SpecVal, Money),
      KT_BOTH_WAYS(1, SpecVal, MoneyL),
      KT_BOTH_WAYS(1, SpecVal, Decimal),
  };
};

// One rule for each of twelve types, always with itself; mixed pairs reach these rules through the
// promotion in ktlBinaryOp. BOOL has no entry, so ordering two BOOLs ends in error 37.
#define KT_ORDER_TABLE(name, op)                                                          \
  const ScriptOpRule name[] = {                                                           \
      KT_RULE(0, Integer, Integer, order<op>),   KT_RULE(0, Double, Double, order<op>),   \
      KT_RULE(0, String, String, order<op>),     KT_RULE(0, Date, Date, order<op>),       \
      KT_RULE(0, DoubleL, DoubleL, order<op>),   KT_RULE(0, Time, Time, order<op>),       \
      KT_RULE(0, DateTime, DateTime, order<op>), KT_RULE(0, Numeric, Numeric, order<op>), \
      KT_RULE(0, BigInt, BigInt, order<op>),     KT_RULE(1, Money, Money, order<op>),     \
      KT_RULE(1, MoneyL, MoneyL, order<op>),     KT_RULE(1, Decimal, Decimal, order<op>), \
  }

KT_ORDER_TABLE(ltRules, kOpLt);
KT_ORDER_TABLE(gtRules, kOpGt);
KT_ORDER_TABLE(leRules, kOpLe);
KT_ORDER_TABLE(geRules, kOpGe);

// Both operands are already evaluated when this runs, so nothing is short-circuited here. Other
// types have to be converted to BOOL by the dispatch first.
const ScriptOpRule andRules[] = {
    KT_RULE(
        0, Bool, Bool, KT_FN { ktlValSetBool(l, truth(l) && truth(r)), (void)st; }),
};
const ScriptOpRule orRules[] = {
    KT_RULE(
        0, Bool, Bool, KT_FN { ktlValSetBool(l, truth(l) || truth(r)), (void)st; }),
};

#define KT_UNARY(mode, type, ...)                                 \
  {                                                               \
    mode, kVal##type, [](ScriptValue* c, ScriptThreadState* st) { \
      __VA_ARGS__;                                                \
      (void)st;                                                   \
    }                                                             \
  }
// Negates by multiplying with -1 through the bridge, so a failure becomes a runtime error. Only
// the payload changes and the cell keeps its money type.
#define KT_MONEY_NEGATE(type)           \
  KT_UNARY(1, type, {                   \
    FDecimal_t out;                     \
    ktlMoneyMulInt(money(c), -1, &out); \
    c->i64 = out.value;                 \
  })

// Integer negation wraps, so the smallest value stays itself. A DOUBLEL operand comes out as
// DOUBLE. NUMERIC is copied first, because the result goes back into the payload it was read from.
const ScriptUnaryRule minusRules[] = {
    KT_UNARY(0, Integer, c->i = wrapSub(0, c->i)),
    KT_UNARY(0, Double, c->d = -c->d),
    KT_UNARY(0, DoubleL, ktlValSetDouble(c, -asDouble(c))),
    KT_UNARY(0, Numeric,
             {
               const Numeric96_t a = *ktlNumericOf(c);
               Numeric96_t out;
               ktlNumMulInt(&a, -1, &out);
               *ktlValNumeric(c) = out;
             }),
    KT_MONEY_NEGATE(MoneyL),
    KT_MONEY_NEGATE(Money),
    KT_MONEY_NEGATE(Decimal),
    KT_UNARY(0, BigInt, c->i64 = wrapSub(int64_t(0), c->i64)),
};
// BOOL is the only entry; ktlStackUnaryOp casts its operand to BOOL before it comes here.
const ScriptUnaryRule notRules[] = {
    KT_UNARY(0, Bool, ktlValSetBool(c, !truth(c))),
};

#undef KT_FN

struct OpTable {
  int op;
  const ScriptOpRule* rules;
  int count;
};
// Takes the count from the array type, so adding a rule to a table needs no second edit.
template <size_t N>
constexpr OpTable table(int op, const ScriptOpRule (&rules)[N]) {
  return {op, rules, int(N)};
}
// A table's position here is the first index into OpIndex::rule and has nothing to do with its
// operator code; tableOfOp translates from one to the other.
const OpTable opTables[] = {
    table(kOpAdd, addRules),
    table(kOpSub, subRules),
    table(kOpMul, mulRules),
    table(kOpDiv, divRules),
    table(kOpEq, EqualityTable<true>::rules),
    table(kOpNe, EqualityTable<false>::rules),
    table(kOpLt, ltRules),
    table(kOpGt, gtRules),
    table(kOpLe, leRules),
    table(kOpGe, geRules),
    table(kOpAnd, andRules),
    table(kOpOr, orRules),
};
constexpr int kOpTableCount = int(sizeof opTables / sizeof opTables[0]);

// A plain search for callers that want a whole table; the dispatch goes through opIndex instead.
const OpTable* tableOf(int op) {
  for (const OpTable& t : opTables)
    if (t.op == op) return &t;
  return nullptr;
}

// The first rule of each (table, money mode, left, right), as its index
// plus one; modes 0 to 2, any other mode sees the rules of mode 0.
// Each operator code's table as its index plus one, 0 for a code without
// one.
constexpr int kOpCodeCount = 64;

struct OpIndex {
  // An entry is the rule's position plus one in a single byte, with 0 for no rule, so a table can
  // hold at most 255 rules. The equality tables are the longest, with 110.
  uint8_t rule[kOpTableCount][3][kValTypeCount][kValTypeCount] = {};
  uint8_t tableOfOp[kOpCodeCount] = {};
  OpIndex() {
    // Runs backward so that, if two tables had the same operator code, the first one would be
    // written last and win.
    for (int t = kOpTableCount - 1; t >= 0; --t)
      if (opTables[t].op >= 0 && opTables[t].op < kOpCodeCount)
        tableOfOp[opTables[t].op] = uint8_t(t + 1);
    // The rules are entered from last to first, so an earlier rule overwrites a later one for the
    // same pair.
    for (int t = 0; t < kOpTableCount; ++t)
      for (int mode = 0; mode < 3; ++mode)
        for (int i = opTables[t].count - 1; i >= 0; --i) {
          const ScriptOpRule& r = opTables[t].rules[i];
          // Mode 1 receives both the general rules and the money rules. Modes 0 and 2 receive the
          // general ones alone, so MONEY plus MONEY has a direct rule only in mode 1.
          if (r.mode == 0 || r.mode == mode) rule[t][mode][r.left][r.right] = uint8_t(i + 1);
        }
  }
};
// Filled during static initialization. Before that the arrays are all zero and every lookup finds
// no rule, so no operator may be run from another file's static initializers.
const OpIndex opIndex;

// Constant-time lookup of an exact pair; null means that the pair has no rule in this money mode,
// which is the caller's cue to try a conversion.
const ScriptOpRule* findRule(int op, int left, int right, const ScriptThreadState* st) {
  if (left >= kValTypeCount || right >= kValTypeCount) return nullptr;
  if (op < 0 || op >= kOpCodeCount || !opIndex.tableOfOp[op]) return nullptr;
  const int t = opIndex.tableOfOp[op] - 1;
  // Without a thread state, or with a mode of 3 or more, the general rules of mode 0 apply. This
  // also keeps the index within its three planes.
  const int mode = st && st->moneyMode < 3 ? st->moneyMode : 0;
  const uint8_t i = opIndex.rule[t][mode][left][right];
  return i ? &opTables[t].rules[i - 1] : nullptr;
}

// The weight decides which operand is converted when a pair has no rule. Money mode 2 has its own
// set of weights, so the direction can differ between modes.
int weightOf(int type, const ScriptThreadState* st) {
  const ScriptTypeInfo* t = ktlTypeInfoOf(type);
  return st && st->moneyMode == 2 ? t->weightMode2 : t->weight;
}

ScriptThreadState* stateOr(ScriptThreadState* st) { return st ? st : ktlThreadState(); }

}  // namespace

// An unknown operator gives null and a count of 0; count itself may be null.
const ScriptOpRule* ktlOpRules(int op, int* count) {
  const OpTable* t = tableOf(op);
  if (count) *count = t ? t->count : 0;
  return t ? t->rules : nullptr;
}

// Any operator other than kOpSub gets the logical negation table, which is why the count there is
// fixed at 1. Adding a rule to notRules means changing that count.
const ScriptUnaryRule* ktlUnaryRules(int op, int* count) {
  if (op == kOpSub) {
    if (count) *count = int(sizeof minusRules / sizeof minusRules[0]);
    return minusRules;
  }
  if (count) *count = 1;
  return notRules;
}

// Leaves the result in left and may convert either operand on the way, so callers must pass cells
// they can give up. False means that no rule was found and error 37 was raised.
bool ktlBinaryOp(int op, ScriptValue* left, ScriptValue* right, ScriptThreadState* st) {
  // The exact pair is tried first, so DATE plus INTEGER runs its own rule and neither side is
  // converted.
  const ScriptOpRule* rule = findRule(op, left->type, right->type, st);
  if (!rule) {
    // The lighter operand is cast to the type of the heavier; at equal weight the left is cast. If
    // INTEGER is lighter than DOUBLE, 2 + 0.5 becomes 2.0 + 0.5 and runs the DOUBLE rule. There is
    // one attempt only.
    const bool converted = weightOf(right->type, st) < weightOf(left->type, st)
                               ? ktlValCastIn(right, left->type, st)
                               : ktlValCastIn(left, right->type, st);
    if (converted) rule = findRule(op, left->type, right->type, st);
  }
  if (!rule) {
    // The cells are passed as they are now, so after a conversion that still found no rule the
    // error sees the converted operand.
    ktlRaiseError(kErrUndefined, int32_t(op), left, right);
    return false;
  }
  rule->handler(left, right, st);
  return true;
}

bool ktlBinaryOpCur(int op, ScriptValue* left, ScriptValue* right) {
  return ktlBinaryOp(op, left, right, ktlThreadState());
}

// The left operand lies below the right one, and the result replaces it there. On failure both
// cells stay on the stack.
bool ktlStackBinaryOp(int op, ScriptThreadState* st) {
  st = stateOr(st);
  if (!st || st->stackTop - st->stackBase < 2) return false;
  ScriptValue* top = st->stackTop - 1;
  if (!ktlBinaryOp(op, top - 1, top, st)) return false;
  // The right operand is cleared while it still counts as part of the stack; moving the top first
  // would leave its payload in a cell nobody owns.
  ktlValClearIn(top);
  st->stackTop = top;
  return true;
}

bool ktlUnaryOpIn(int op, const ScriptUnaryRule* rules, int count, ScriptValue* cell,
                  ScriptThreadState* st) {
  // The first rule that fits the type and the mode wins. The tables are short enough to search
  // directly, so there is no index as for the binary operators, and no promotion either.
  const int mode = st ? st->moneyMode : 0;
  for (int i = 0; i < count; ++i)
    if (rules[i].type == cell->type && (rules[i].mode == 0 || rules[i].mode == mode)) {
      rules[i].handler(cell, st);
      return true;
    }
  ktlRaiseError(kErrUnaryUndefined, int32_t(op), cell);
  return false;
}

bool ktlStackUnaryOp(int op, ScriptThreadState* st) {
  st = stateOr(st);
  if (!st || st->stackTop - st->stackBase < 1) return false;
  ScriptValue* top = st->stackTop - 1;
  // Everything except minus is a logical operator and needs a BOOL. The answer of the cast is not
  // looked at here: a cell that is still of another type finds no rule and ends in error 36.
  if (op != kOpSub) ktlValCastIn(top, kValBool, st);
  int count = 0;
  const ScriptUnaryRule* rules = ktlUnaryRules(op, &count);
  return ktlUnaryOpIn(op, rules, count, top, st);
}

// Compares the top cell with true by the == operator, so the usual rules and promotions decide;
// UNDEFINED, for instance, is unequal to any BOOL and gives 0. The top cell is overwritten with
// the BOOL result but not popped.
uint8_t ktlStackIsTrue(ScriptThreadState* st) {
  st = stateOr(st);
  if (!st || st->stackTop - st->stackBase < 1) return 0;
  ScriptValue* top = st->stackTop - 1;
  const uint8_t yes = 1;
  // The spare cell serves as the right operand, which ends the life of any text that ktlValGetAs
  // handed out from it.
  ktlValClear(&st->spareCell);
  ktlValSet(&st->spareCell, kValBool, &yes);
  if (!ktlBinaryOp(kOpEq, top, &st->spareCell, st)) return 0;
  return top->type == kValBool ? top->bytes[0] : 0;
}

// Destroys its arguments: a receives the BOOL result and b may be converted. Pass copies when the
// values are still needed. A pair that cannot be compared raises and counts as not less.
bool ktlValLess(ScriptValue* a, ScriptValue* b) {
  return ktlBinaryOp(kOpLt, a, b, ktlThreadState()) && a->type == kValBool && a->bytes[0];
}

bool ktlValSetAs(ScriptValue* cell, int target, int nativeType, const void* native) {
  ScriptThreadState* st = ktlThreadState();
  // The placeholder type is resolved before the cast, because the cast needs a real one: NUMERIC
  // in money mode 2, MONEY otherwise.
  if (target == kValMoneyOfMode) target = st && st->moneyMode == 2 ? kValNumeric : kValMoney;
  // The cell is emptied before native is read, so native must not point into the cell's own
  // payload.
  ktlValClear(cell);
  ktlValSet(cell, nativeType, native);
  if (ktlValCastIn(cell, target, st)) return true;
  // A refused conversion does not leave the unconverted value behind: the cell ends up cleared.
  ktlValClear(cell);
  return false;
}

// The source cell is never changed: with the right type it is read directly, otherwise a copy is
// converted in the thread's spare cell, or in a local one when there is no thread state. On false,
// native has not been written.
bool ktlValGetAs(const ScriptValue* cell, int type, void* native) {
  if (cell->type == type) {
    ktlValGet(cell, native);
    return true;
  }
  ScriptThreadState* st = ktlThreadState();
  ScriptValue local;
  ktlValInit(&local);
  ScriptValue* spare = st ? &st->spareCell : &local;
  ktlValCopy(cell, spare);
  const bool ok = ktlValCastIn(spare, type, st);
  if (ok) ktlValGet(spare, native);
  // The text a STRING gives is the spare cell's own: it stays until the
  // spare cell is next used.
  if (!ok || spare->type != kValString || spare == &local) ktlValClear(spare);
  return ok;
}

// Reads without converting: a BIGINT gives its low 32 bits, so 4294967301 gives 5, and any type
// other than the two integers gives 0.
int32_t ktlValIntOf(const ScriptValue* cell) {
  if (cell->type == kValInteger) return cell->i;
  if (cell->type == kValBigInt) return int32_t(uint32_t(uint64_t(cell->i64)));
  return 0;
}
