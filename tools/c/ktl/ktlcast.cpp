// The conversion table, its index by (money mode, target, source), and the
// floating-point checks that stand for the unmasked faults of the original
// floating-point unit.
#include "ktl/ktlcast.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "dates/dates.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"

namespace {

// Changes a value cell from one script type to another in place. ktlValCastIn asks findRule for
// the row that fits the pair under the state's money mode, and calls that row's routine, which
// reads the old payload, computes the result and then re-types the cell. That order matters in the
// routines, because the new payload takes the place of the old one in the same cell. Routines that
// touch money also read the state's money-to-double flag to pick a scale, and doubles become
// integers through ktlDoubleToInt and ktlDoubleToInt64, which report faults by ktlFpFault. The
// index is filled once, at static initialisation, and is read-only afterwards.
constexpr int32_t kErrRuntime = 42;
constexpr int32_t kErrCannotCast = 38;
constexpr int32_t kOpCast = 17;
// The buffer in stringToMoney is one larger than this, for the terminator.
constexpr size_t kMoneyTextChars = 79;

// A null state counts as not running, so faults stay silent without one.
bool running(const ScriptThreadState* st) { return st && st->running; }
// A null state reads as a clear flag, which selects the hundredths scale.
bool flagSet(const ScriptThreadState* st) { return st && st->moneyToDouble; }

void become(ScriptValue* cell, int type) { ktlValBecome(cell, type); }
// The setters take the new payload by value: the caller's expression has read the old payload out
// of the cell before become re-types it.
void setInt(ScriptValue* cell, int32_t v) {
  become(cell, kValInteger);
  cell->i = v;
}
void setBig(ScriptValue* cell, int64_t v) {
  become(cell, kValBigInt);
  cell->i64 = v;
}
// The 80-bit form is built in a local first; the source is a double, so the result carries no more
// than double precision.
void setDoubleL(ScriptValue* cell, double v) {
  Ext80 e;
  ext80FromDouble(v, &e);
  become(cell, kValDoubleL);
  std::memcpy(cell->bytes, e.bytes, sizeof e.bytes);
}
// MONEY (also for a MONEYL target) or DECIMAL with the raw amount.
void setMoney(ScriptValue* cell, int type, FDecimal_t r) {
  ktlValSetMoneyRaw(cell, type == kValDecimal ? kValDecimal : kValMoney, r);
}
// Callers build n in a local from the old payload, since this writes over the cell's own storage.
void setNumeric(ScriptValue* cell, const Numeric96_t& n) { *ktlValNumeric(cell) = n; }

// NUMERIC payloads that are null or in the error state read as zero where
// a number must come out.
bool numericUsable(const Numeric96_t* n) { return n->state == kNumericNormal; }

// ---- the text forms

bool toText(ScriptValue* cell, int32_t, ScriptThreadState*) {
  ScriptTextFormat format{0, 0, 0, -1, 0, 0};
  ktlValToText(cell, &format);
  // The text lies in a shared work buffer, which may be null; the cell gets a copy of its own,
  // made before become replaces the payload that was formatted.
  const char* text = ktlWorkBuf();
  if (!text) text = "";
  char* copy = ktlStrNew(text, std::strlen(text));
  become(cell, kValString);
  cell->s = copy;
  return true;
}

// ---- INTEGER and BIGINT

int64_t integerOf(const ScriptValue* cell) {
  // Widening here lets one set of routines serve both INTEGER and BIGINT rows. Call it before the
  // cell is re-typed, as it goes by the cell's present type.
  return cell->type == kValBigInt ? cell->i64 : int64_t(cell->i);
}

// Above 2^53 a BIGINT is rounded to a neighbouring double: 9007199254740993 gives
// 9007199254740992.
bool intToDouble(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetDouble(c, double(integerOf(c)));
  return true;
}
bool intToDoubleL(ScriptValue* c, int32_t, ScriptThreadState*) {
  setDoubleL(c, double(integerOf(c)));
  return true;
}
bool intToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetBool(c, integerOf(c) != 0);
  return true;
}
bool intToNumeric(ScriptValue* c, int32_t, ScriptThreadState*) {
  Numeric96_t n;
  ktlNumFromInt64(integerOf(c), &n);
  setNumeric(c, n);
  return true;
}
bool intToBigInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  setBig(c, c->i);
  return true;
}
bool bigToInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  // Keeps the low 32 bits and raises nothing: 4294967297 gives 1 and 2147483648 gives -2147483648.
  // Texts and doubles out of range are treated differently, see stringToInt and ktlDoubleToInt.
  setInt(c, int32_t(uint32_t(uint64_t(c->i64))));
  return true;
}
// For DECIMAL, or with the flag set, the integer counts whole units, so 5 gives the raw amount
// 50000. Otherwise it counts hundredths of the money scale, and 5 gives 500.
template <int Type>
bool intToMoney(ScriptValue* c, int32_t, ScriptThreadState* st) {
  const int64_t n = integerOf(c);
  FDecimal_t r{};
  if (Type == kValDecimal || flagSet(st))
    ktlMoneyFromInt64(n, &r);
  else
    ktlMoneyFromInt64Minor(n, &r);
  setMoney(c, Type, r);
  return true;
}

// ---- DOUBLE and DOUBLEL

double doubleOf(const ScriptValue* cell) {
  return cell->type == kValDoubleL ? ktlValDoubleLOf(cell) : cell->d;
}

bool doubleToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  const double d = doubleOf(c);
  // Magnitudes under 1e-8 count as zero: 5e-9 is FALSE and 1e-8 is TRUE. NaN fails both
  // comparisons and is FALSE too.
  ktlValSetBool(c, d >= 1e-8 || d <= -1e-8);
  return true;
}
bool doubleToInt(ScriptValue* c, int32_t, ScriptThreadState* st) {
  // The conversion runs before setInt touches the cell, so an error that leaves through a trap
  // finds the old DOUBLE still there. When the fault comes back, the cell gets INT32_MIN and the
  // cast still answers true.
  setInt(c, ktlDoubleToInt(st, doubleOf(c)));
  return true;
}
bool doubleToBigInt(ScriptValue* c, int32_t, ScriptThreadState* st) {
  setBig(c, ktlDoubleToInt64(st, doubleOf(c)));
  return true;
}
bool doubleToDoubleL(ScriptValue* c, int32_t, ScriptThreadState*) {
  // Reads c->d directly because the table uses this routine for DOUBLE sources alone; a DOUBLEL
  // source would need doubleOf.
  setDoubleL(c, c->d);
  return true;
}
bool doubleLToDouble(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetDouble(c, ktlValDoubleLOf(c));
  return true;
}
bool doubleToNumeric(ScriptValue* c, int32_t, ScriptThreadState*) {
  Numeric96_t n;
  ktlNumFromDouble(c->d, &n);
  setNumeric(c, n);
  return true;
}
// With the flag clear the number counts hundredths of a whole amount:
// rounded half away from zero first, then R = w x 100.
template <int Type>
bool doubleToMoney(ScriptValue* c, int32_t, ScriptThreadState* st) {
  // Example: 12.5 with the flag clear rounds to 13 and gives the raw amount 1300, and -12.5 gives
  // -1300; with the flag set, or for DECIMAL, 12.5 gives 125000 with no rounding to whole numbers
  // first.
  const double d = doubleOf(c);
  FDecimal_t r{};
  if (Type == kValDecimal || flagSet(st))
    ktlMoneyFromDoubleUnits(d, &r);
  else
    ktlMoneyFromDoubleMinor(std::round(d), &r);
  setMoney(c, Type, r);
  return true;
}

// ---- STRING

bool isBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// What strtoll reads in base 10: blanks, a sign, digits up to the first
// other character; saturated to the 64-bit range, 0 without digits.
int64_t textToInt64(const char* s) {
  while (isBlank(*s)) ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  uint64_t magnitude = 0;
  // The negative side reaches one further, so that the text of INT64_MIN is read exactly and not
  // as a saturated value.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  bool saturated = false;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const unsigned digit = unsigned(*s - '0');
    // Tests before multiplying, so magnitude cannot wrap. With the positive limit
    // 9223372036854775807 and magnitude 922337203685477580, digit 7 passes because (limit - 7) /
    // 10 equals the magnitude, while digit 8 gives a quotient one smaller and saturates.
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) magnitude = limit;
  // The negation is done unsigned: 2^63 has no positive int64_t, but 0 - 2^63 wraps to the bit
  // pattern of INT64_MIN.
  return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// What strtod reads, with '.' as the point whatever the locale: blanks, a
// sign, then a decimal number, "inf" or "nan"; 0 when nothing reads.  A
// value beyond the range becomes an infinity, one below it zero.
double textToDouble(const char* s) {
  while (isBlank(*s)) ++s;
  const bool negative = *s == '-';
  // std::from_chars takes no leading '+', so the sign is handled here and put back at the return.
  if (*s == '-' || *s == '+') ++s;
  // std::from_chars would accept a '-' of its own, so without this test "+-5" would read as -5
  // instead of 0.
  if (*s == '-' || *s == '+') return 0;
  const char* end = s + std::strlen(s);
  double v = 0;
  // The general format reads no hexadecimal: "0x10" stops after the 0 and gives 0.
  const auto r = std::from_chars(s, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // The out-of-range code does not tell too large from too small. Where long double is wider
    // than double, reading again gives a value whose narrowing decides: 1e400 becomes an infinity
    // and 1e-400 zero.
    long double wide = 0;
    if (std::from_chars(s, end, wide, std::chars_format::general).ec == std::errc()) {
      v = double(wide);
    } else {
      // When the wide type cannot hold it either, the sign of the exponent decides: "1e-9999"
      // gives 0 and "1e9999" an infinity. The scan stays below r.ptr, the end of what was matched,
      // so later text has no say.
      const char* e = s;
      while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
      v = e + 1 < r.ptr && e[1] == '-' ? 0.0 : HUGE_VAL;
    }
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

bool stringToDouble(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetDouble(c, textToDouble(ktlValTextOf(c)));
  return true;
}
bool stringToDoubleL(ScriptValue* c, int32_t, ScriptThreadState*) {
  setDoubleL(c, textToDouble(ktlValTextOf(c)));
  return true;
}
bool stringToInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  // Reads in 64 bits and then clamps, so "3000000000" gives 2147483647 instead of wrapping.
  const int64_t v = textToInt64(ktlValTextOf(c));
  setInt(c, v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v));
  return true;
}
bool stringToBigInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  setBig(c, textToInt64(ktlValTextOf(c)));
  return true;
}
bool stringToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  // Tests for an empty text, not for its meaning: "0" and "FALSE" both give TRUE.
  ktlValSetBool(c, *ktlValTextOf(c) != '\0');
  return true;
}
bool stringToDate(ScriptValue* c, int32_t, ScriptThreadState* st) {
  // Parses into a local, so that a failed parse leaves the cell as the string it was. The same
  // holds for stringToTime.
  DateRec d{};
  if (dateParseEx(ktlValTextOf(c), &d, '.', st && st->sqlMode) != 0) {
    ktlRaiseError(kErrRuntime, "Bad string for convert to date");
    return false;
  }
  become(c, kValDate);
  std::memcpy(c->bytes, &d, sizeof d);
  return true;
}
// Hundredths as typed: timeParse keeps only the low byte of three digits.
bool hundredthsBelow100(const char* text) {
  const char* dot = std::strrchr(text, '.');
  return !dot || std::strlen(dot + 1) < 3;
}
bool stringToTime(ScriptValue* c, int32_t, ScriptThreadState*) {
  TimeRec t{};
  const char* text = ktlValTextOf(c);
  // Three tests guard the hundredths: "12:30:15.123" is refused for its three characters after the
  // last point, even where timeParse accepts it.
  if (timeParse(text, &t) != 0 || !hundredthsBelow100(text) || t.hund >= 100) {
    ktlRaiseError(kErrRuntime, "Bad string for convert to time");
    return false;
  }
  become(c, kValTime);
  std::memcpy(c->bytes, &t, sizeof t);
  return true;
}
// Skips a single '$' at the very start; the comparison adds 1 or 0 to the pointer, and an empty
// text stays put.
const char* afterDollar(const char* text) { return text + (*text == '$'); }
bool stringToNumeric(ScriptValue* c, int32_t, ScriptThreadState*) {
  Numeric96_t n;
  ktlNumFromStr(afterDollar(ktlValTextOf(c)), &n);
  setNumeric(c, n);
  return true;
}
// Only the first 79 characters take part; the shared text stays as it is.
template <int Type>
bool stringToMoney(ScriptValue* c, int32_t, ScriptThreadState*) {
  char head[kMoneyTextChars + 1];
  const char* text = ktlValTextOf(c);
  // The length is bounded before the copy, so a longer text is cut and head has room for its
  // terminator.
  const size_t n = strnlen(text, kMoneyTextChars);
  std::memcpy(head, text, n);
  head[n] = '\0';
  FDecimal_t r{};
  ktlMoneyFromStr(afterDollar(head), &r);
  setMoney(c, Type, r);
  return true;
}

// ---- DATE, TIME and DATETIME

int32_t timeHundredths(const ScriptValue* cell) {
  TimeRec t;
  std::memcpy(&t, cell->bytes, sizeof t);
  // Hundredths of a second since midnight: 01:02:03.04 is 3723 seconds and gives 372304. The last
  // value of a day, 8639999, fits easily in 32 bits.
  return ((t.hour * 3600 + t.min * 60 + t.sec) * 100) + t.hund;
}
bool timeToInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  setInt(c, timeHundredths(c));
  return true;
}
bool timeToBigInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  setBig(c, timeHundredths(c));
  return true;
}
bool timeToDateTime(ScriptValue* c, int32_t, ScriptThreadState*) {
  // A TIME sits in the first word, but a DATETIME keeps its date there and its time in the second
  // word. The time must be saved before become, and the date half stays as become leaves it.
  const uint32_t time = c->w.a;
  become(c, kValDateTime);
  c->w.b = time;
  return true;
}
bool dateToInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  const DateRec d = ktlValDateOf(c);
  setInt(c, dateToDays(&d));
  return true;
}
bool dateToBigInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  const DateRec d = ktlValDateOf(c);
  setBig(c, dateToDays(&d));
  return true;
}
bool dateToDateTime(ScriptValue* c, int32_t, ScriptThreadState*) {
  // The date occupies the first word in both types, yet it is carried across in a local because
  // become may reset the payload.
  const uint32_t date = c->w.a;
  become(c, kValDateTime);
  c->w.a = date;
  return true;
}
bool dateTimeToDate(ScriptValue* c, int32_t, ScriptThreadState*) {
  const uint32_t date = c->w.a;
  become(c, kValDate);
  c->w.a = date;
  return true;
}
bool dateTimeToTime(ScriptValue* c, int32_t, ScriptThreadState*) {
  // The reverse of timeToDateTime: the time moves from the second word back to the first, and the
  // date is dropped.
  const uint32_t time = c->w.b;
  become(c, kValTime);
  c->w.a = time;
  return true;
}

// ---- OBJECT and UNDEFINED

// The cell's reference goes (its clear handler releases it); a cell holding
// no object is FALSE.
bool objectToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetBool(c, c->p != nullptr);
  return true;
}
bool undefinedToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetBool(c, false);
  return true;
}

// ---- NUMERIC

bool numericToDouble(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetDouble(c, ktlNumToDouble(ktlNumericOf(c)));
  return true;
}
bool numericToInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  const Numeric96_t* n = ktlNumericOf(c);
  setInt(c, numericUsable(n) ? ktlNumToInt(n) : 0);
  return true;
}
bool numericToBigInt(ScriptValue* c, int32_t, ScriptThreadState*) {
  const Numeric96_t* n = ktlNumericOf(c);
  setBig(c, numericUsable(n) ? ktlNumToInt64(n) : 0);
  return true;
}
bool numericToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetBool(c, !ktlNumIsZero(ktlNumericOf(c)));
  return true;
}
template <int Type>
bool numericToMoney(ScriptValue* c, int32_t, ScriptThreadState*) {
  const Numeric96_t* n = ktlNumericOf(c);
  // Stays zero when the NUMERIC is null or in error, so that case gives a zero amount and no
  // failure.
  FDecimal_t r{};
  if (numericUsable(n)) ktlNumToMoney(n, &r);
  setMoney(c, Type, r);
  return true;
}

// ---- MONEY, MONEYL and DECIMAL

bool moneyToDouble(ScriptValue* c, int32_t, ScriptThreadState* st) {
  ktlValSetDouble(c, ktlValMoneyDouble(c, st));
  return true;
}
bool moneyToDoubleL(ScriptValue* c, int32_t, ScriptThreadState* st) {
  setDoubleL(c, ktlValMoneyDouble(c, st));
  return true;
}
bool moneyToBool(ScriptValue* c, int32_t, ScriptThreadState*) {
  // Tests the raw amount, which needs no scale, so the same routine serves MONEY, MONEYL and
  // DECIMAL. The smallest amount is TRUE; there is no threshold as for doubles.
  ktlValSetBool(c, c->i64 != 0);
  return true;
}
// The payload and the type both stay as they are: after a successful cast to MONEYL the cell still
// says MONEY, so callers must not test for MONEYL.
bool moneyToMoneyL(ScriptValue*, int32_t, ScriptThreadState*) { return true; }
bool moneyToDecimal(ScriptValue* c, int32_t, ScriptThreadState* st) {
  FDecimal_t r{c->i64};
  // DECIMAL is read in ten-thousandths whatever the flag, so hundredths must be scaled up: the raw
  // amount 1234, worth 12.34, becomes 123400. decimalToMoney undoes this step.
  if (!flagSet(st)) ktlMoneyMulInt(r, 100, &r);
  setMoney(c, kValDecimal, r);
  return true;
}
bool moneyToNumeric(ScriptValue* c, int32_t, ScriptThreadState*) {
  Numeric96_t n;
  ktlNumFromMoney(FDecimal_t{c->i64}, &n);
  setNumeric(c, n);
  return true;
}
bool decimalToDouble(ScriptValue* c, int32_t, ScriptThreadState*) {
  ktlValSetDouble(c, ktlMoneyToDoubleUnits(FDecimal_t{c->i64}));
  return true;
}
bool decimalToInt(ScriptValue* c, int32_t, ScriptThreadState* st) {
  // Goes by way of a double and truncates toward zero: the raw amount 29999 is 2.9999 and gives 2.
  setInt(c, ktlDoubleToInt(st, ktlMoneyToDoubleUnits(FDecimal_t{c->i64})));
  return true;
}
bool decimalToBigInt(ScriptValue* c, int32_t, ScriptThreadState* st) {
  setBig(c, ktlDoubleToInt64(st, ktlMoneyToDoubleUnits(FDecimal_t{c->i64})));
  return true;
}
bool decimalToMoney(ScriptValue* c, int32_t, ScriptThreadState* st) {
  FDecimal_t r{c->i64};
  if (!flagSet(st)) ktlMoneyDiv100(&r);
  setMoney(c, kValMoney, r);
  return true;
}

#define KT_CVT(mode, to, from, fn) \
  { mode, kVal##to, kVal##from, fn }

// Order counts: where two rows fit the same pair and mode, the earlier one wins. A pair with no
// row, such as MONEY to INTEGER, is refused. Rows with target MONEYL use the MONEY routines. A new
// routine must check which source types its rows give it, since several read one payload field
// directly.
const ScriptCvtRule cvtRules[] = {
    KT_CVT(0, Double, Integer, intToDouble),
    KT_CVT(0, DoubleL, Integer, intToDoubleL),
    KT_CVT(0, Bool, Integer, intToBool),
    KT_CVT(0, String, Integer, toText),
    KT_CVT(0, Numeric, Integer, intToNumeric),
    KT_CVT(0, BigInt, Integer, intToBigInt),
    KT_CVT(1, Money, Integer, intToMoney<kValMoney>),
    KT_CVT(1, MoneyL, Integer, intToMoney<kValMoney>),
    KT_CVT(1, Decimal, Integer, intToMoney<kValDecimal>),

    KT_CVT(0, Bool, Double, doubleToBool),
    KT_CVT(0, Integer, Double, doubleToInt),
    KT_CVT(0, BigInt, Double, doubleToBigInt),
    KT_CVT(0, DoubleL, Double, doubleToDoubleL),
    KT_CVT(0, String, Double, toText),
    KT_CVT(0, Numeric, Double, doubleToNumeric),
    KT_CVT(1, Money, Double, doubleToMoney<kValMoney>),
    KT_CVT(1, MoneyL, Double, doubleToMoney<kValMoney>),
    KT_CVT(1, Decimal, Double, doubleToMoney<kValDecimal>),

    KT_CVT(0, Bool, DoubleL, doubleToBool),
    KT_CVT(0, Integer, DoubleL, doubleToInt),
    KT_CVT(0, BigInt, DoubleL, doubleToBigInt),
    KT_CVT(0, Double, DoubleL, doubleLToDouble),
    KT_CVT(0, String, DoubleL, toText),
    KT_CVT(1, Money, DoubleL, doubleToMoney<kValMoney>),
    KT_CVT(1, MoneyL, DoubleL, doubleToMoney<kValMoney>),

    KT_CVT(0, Double, String, stringToDouble),
    KT_CVT(0, DoubleL, String, stringToDoubleL),
    KT_CVT(0, Integer, String, stringToInt),
    KT_CVT(0, BigInt, String, stringToBigInt),
    KT_CVT(0, Bool, String, stringToBool),
    KT_CVT(0, Date, String, stringToDate),
    KT_CVT(0, Time, String, stringToTime),
    KT_CVT(0, Numeric, String, stringToNumeric),
    KT_CVT(1, Money, String, stringToMoney<kValMoney>),
    KT_CVT(1, MoneyL, String, stringToMoney<kValMoney>),
    KT_CVT(1, Decimal, String, stringToMoney<kValDecimal>),

    KT_CVT(0, Integer, Time, timeToInt),
    KT_CVT(0, BigInt, Time, timeToBigInt),
    KT_CVT(0, DateTime, Time, timeToDateTime),
    KT_CVT(0, String, Time, toText),

    KT_CVT(0, Integer, Date, dateToInt),
    KT_CVT(0, BigInt, Date, dateToBigInt),
    KT_CVT(0, DateTime, Date, dateToDateTime),
    KT_CVT(0, String, Date, toText),

    KT_CVT(0, Date, DateTime, dateTimeToDate),
    KT_CVT(0, Time, DateTime, dateTimeToTime),
    KT_CVT(0, String, DateTime, toText),

    KT_CVT(0, Bool, Object, objectToBool),
    KT_CVT(0, String, Object, toText),

    KT_CVT(0, Bool, Undefined, undefinedToBool),
    KT_CVT(0, String, Undefined, toText),

    KT_CVT(0, Double, Numeric, numericToDouble),
    KT_CVT(0, Integer, Numeric, numericToInt),
    KT_CVT(0, BigInt, Numeric, numericToBigInt),
    KT_CVT(0, Bool, Numeric, numericToBool),
    KT_CVT(0, Money, Numeric, numericToMoney<kValMoney>),
    KT_CVT(0, Decimal, Numeric, numericToMoney<kValDecimal>),
    KT_CVT(0, String, Numeric, toText),

    KT_CVT(1, Double, Money, moneyToDouble),
    KT_CVT(1, DoubleL, Money, moneyToDoubleL),
    KT_CVT(1, Bool, Money, moneyToBool),
    KT_CVT(1, MoneyL, Money, moneyToMoneyL),
    KT_CVT(1, Decimal, Money, moneyToDecimal),
    KT_CVT(1, Numeric, Money, moneyToNumeric),
    KT_CVT(1, String, Money, toText),

    KT_CVT(1, Double, MoneyL, moneyToDouble),
    KT_CVT(1, DoubleL, MoneyL, moneyToDoubleL),
    KT_CVT(1, Bool, MoneyL, moneyToBool),
    KT_CVT(1, String, MoneyL, toText),

    KT_CVT(1, Double, Decimal, decimalToDouble),
    KT_CVT(1, Integer, Decimal, decimalToInt),
    KT_CVT(1, BigInt, Decimal, decimalToBigInt),
    KT_CVT(1, Money, Decimal, decimalToMoney),
    KT_CVT(1, Bool, Decimal, moneyToBool),
    KT_CVT(1, Numeric, Decimal, moneyToNumeric),
    KT_CVT(1, String, Decimal, toText),

    KT_CVT(0, Integer, BigInt, bigToInt),
    KT_CVT(0, Double, BigInt, intToDouble),
    KT_CVT(0, DoubleL, BigInt, intToDoubleL),
    KT_CVT(0, Bool, BigInt, intToBool),
    KT_CVT(0, Numeric, BigInt, intToNumeric),
    KT_CVT(1, Money, BigInt, intToMoney<kValMoney>),
    KT_CVT(1, MoneyL, BigInt, intToMoney<kValMoney>),
    KT_CVT(1, Decimal, BigInt, intToMoney<kValDecimal>),
    KT_CVT(0, String, BigInt, toText),
};

#undef KT_CVT

constexpr int kCvtCount = int(sizeof cvtRules / sizeof cvtRules[0]);
// Adding or removing a row means changing this number as well.
static_assert(kCvtCount == 85, "the conversion table has 85 rows");

// The first row for each (money mode, to, from), modes 0 to 2; any other
// mode sees the rows of mode 0 only.
struct CvtIndex {
  // A null entry means that the pair cannot be converted in that mode; the others point into
  // cvtRules.
  const ScriptCvtRule* rule[3][kValTypeCount][kValTypeCount] = {};
  CvtIndex() {
    for (int mode = 0; mode < 3; ++mode)
      for (const ScriptCvtRule& r : cvtRules)
        if ((r.mode == 0 || r.mode == mode) && !rule[mode][r.to][r.from])
          rule[mode][r.to][r.from] = &r;
  }
};
const CvtIndex cvtIndex;

const ScriptCvtRule* findRule(int to, int from, const ScriptThreadState* st) {
  // The target comes from callers as a plain int, so it is checked at both ends before it indexes
  // the array.
  if (to < 0 || to >= kValTypeCount || from >= kValTypeCount) return nullptr;
  // A missing state and modes of 3 and above fall back to mode 0, where the mode 1 money rows are
  // not seen.
  const int mode = st && st->moneyMode < 3 ? st->moneyMode : 0;
  return cvtIndex.rule[mode][to][from];
}

}  // namespace

const ScriptCvtRule* ktlCvtRules(int* count) {
  if (count) *count = kCvtCount;
  return cvtRules;
}

bool ktlValCastIn(ScriptValue* cell, int type, ScriptThreadState* st) {
  // This comes before the lookup, as the table has no rows from a type to itself.
  if (cell->type == type) return true;
  const ScriptCvtRule* rule = findRule(type, cell->type, st);
  // False has two causes: no row, with nothing raised yet, or a routine that raised an error which
  // came back.
  return rule && rule->convert(cell, 0, st);
}

bool ktlValCast(ScriptValue* cell, int type) { return ktlValCastIn(cell, type, ktlThreadState()); }

int ktlValCastCheckedIn(ScriptValue* cell, int type, int raise, ScriptThreadState* st) {
  if (ktlValCastIn(cell, type, st)) return 0;
  if (raise) {
    // The target cell exists to carry its type into the error; a type number outside the table is
    // shown as UNDEFINED.
    ScriptValue target;
    ktlValInitAs(&target, type >= 0 && type < kValTypeCount ? type : kValUndefined);
    ktlRaiseError(kErrCannotCast, kOpCast, &target, cell);
  }
  return 1;
}

int ktlValCastChecked(ScriptValue* cell, int type, int raise) {
  return ktlValCastCheckedIn(cell, type, raise, ktlThreadState());
}

void ktlFpFault(ScriptThreadState* st, const char* text) {
  if (!running(st)) return;
  char message[64];
  // The prefix takes 23 characters, so up to 40 characters of text fit and longer ones are cut.
  std::snprintf(message, sizeof message, "Floating point error : %s", text);
  ktlRaiseError(kErrRuntime, message);
}

int32_t ktlDoubleToInt(ScriptThreadState* st, double x) {
  // The bounds are open and one beyond the type, because truncation brings fractions back in
  // range: -2147483648.9 gives -2147483648. NaN fails both comparisons and so takes the fault
  // path.
  if (x > -2147483649.0 && x < 2147483648.0) return int32_t(x);
  ktlFpFault(st, "invalid operation");
  return INT32_MIN;
}

int64_t ktlDoubleToInt64(ScriptThreadState* st, double x) {
  // Here the lower bound is inclusive: doubles of this size have no fractions, and -2^63 itself is
  // exact. The upper bound is 2^63, since INT64_MAX has no exact double.
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return int64_t(x);
  ktlFpFault(st, "invalid operation");
  return INT64_MIN;
}

double ktlFpChecked(ScriptThreadState* st, double r, double a, double b) {
  // A NaN operand merely passes through; the fault is for a NaN born in the operation, such as
  // infinity minus infinity.
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) ktlFpFault(st, "invalid operation");
  return r;
}

double ktlDoubleDiv(ScriptThreadState* st, double a, double b) {
  // 0 / 0 is left to ktlFpChecked, which finds a NaN made from numbers and reports an invalid
  // operation; infinity / 0 stays an infinity without a fault. If the raise comes back, the IEEE
  // quotient is still returned.
  if (b == 0 && std::isfinite(a) && a != 0) ktlFpFault(st, "divide by zero");
  return ktlFpChecked(st, a / b, a, b);
}
