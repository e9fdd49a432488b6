/*
 * Builds the SQL text of one filter condition, either with literals spliced in or with
 * placeholders and typed values. Both entry points go through plan, which validates the condition
 * and yields a format plus its arguments in placeholder order; each argument carries its literal
 * and its bound value side by side, so the two forms share the same bounds. Text operator 1
 * bypasses the format: the plan just carries the value for the installed hook, and the bound form
 * refuses it.
 */
#include "ui/data/filter/sqlcondition.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/cpcase.h"
#include "core/ktexception.h"
#include "dates/dates.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "ui/data/filter/filtervalues.h"
#include "ui/data/filter/sqlliteral.h"
#include "ui/field/valvalue.h"

namespace {

SqlCondHook condHook = nullptr;

// Literals are built in work buffers of this size.
constexpr std::size_t kWorkSize = 128;

// Indexed by operator, 0 to 5; plan checks that range before it reads the table.
const char* const kExactForms[] = {"(%s = %s)", "(%s != %s)", "(%s < %s)",
                                   "(%s > %s)", "(%s <= %s)", "(%s >= %s)"};

// One argument of a form: the column, or a literal with its bound value.
struct Arg {
  // When set, the column name fills the placeholder and the other members are not read.
  bool column;
  std::string literal;
  SqlBindValue bound;
};

// The args stand in the order of the format's placeholders, and a column used twice appears twice.
// An empty boundFormat means that format serves both forms.
struct Plan {
  std::string format;       // the literal form
  std::string boundFormat;  // the bound form where it differs
  std::vector<Arg> args;
  bool hook = false;  // text operator 1: the hook's answer
  std::string hookValue;
};

Arg columnArg() { return {true, {}, {kSqlBindInt, {}}}; }

std::string twoDigits(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

std::string dateText(const DateRec& d) {
  // A zero date becomes the first day of year 1, the same day the literal form writes for it.
  if (d.day == 0 && d.month == 0 && d.year == 0) return "0001-01-01";
  char buf[16];
  // The remainders cap the widths at 4, 2 and 2 digits, so the text is 10 characters long and fits
  // the buffer.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", d.year % 10000u, d.month % 100u, d.day % 100u);
  return buf;
}

std::string timestampText(const TimeRec& t) {
  return "0001-01-01 " + twoDigits(t.hour) + ":" + twoDigits(t.min) + ":" + twoDigits(t.sec);
}

// The literal of a value; false when there is none or it overflows its
// work buffer.
bool literal(int type, const void* value, int decimals, int flags, std::size_t limit,
             std::string* text) {
  // The terminator counts too, so the longest accepted literal has 126 characters.
  return sqlLiteralText(type, value, decimals, flags, limit, text) && !text->empty() &&
         text->size() + 1 < kWorkSize;
}

bool exactArg(int type, const void* value, int dec, Arg* arg) {
  arg->column = false;
  // FT_DECIMAL arrives here when the column has 4 or more decimals; printing exactly 4 keeps each
  // raw unit visible.
  const int decimals = (type & kFtCodeMask) == FT_DECIMAL ? 4 : dec;
  if (!literal(type, value, decimals, 0, 1, &arg->literal)) return false;
  SqlBindValue& b = arg->bound;
  switch (type & kFtCodeMask) {
    case FT_DATE:
      b.kind = kSqlBindDate;
      b.text = dateText(valLoad<DateRec>(value));
      break;
    case FT_TIME:
      b.kind = kSqlBindTimestamp;
      b.text = timestampText(valLoad<TimeRec>(value));
      break;
    case FT_CHR:
      b.kind = kSqlBindText;
      // Takes one byte by count, so a zero byte is bound as a one-byte text and not as an empty
      // one.
      b.text.assign(static_cast<const char*>(value), 1);
      break;
    case FT_DECIMAL:
      b.kind = kSqlBindDecimal;
      b.text = arg->literal;
      break;
    default:
      b.kind = kSqlBindInt;
      b.integer = fltExactKey(value, type);
      b.text = std::to_string(b.integer);
      break;
  }
  return true;
}

bool decimalArg(const std::string& digits, Arg* arg) {
  if (digits.empty() || digits.size() + 1 >= kWorkSize) return false;
  arg->column = false;
  arg->literal = digits;
  arg->bound = {kSqlBindDecimal, digits};
  return true;
}

bool amountArg(__int128 raw, Arg* arg) {
  // The bounds are computed in 128 bits, so one that leaves the 64-bit range is refused here
  // instead of wrapping round to the other sign.
  if (raw < std::numeric_limits<int64_t>::min() || raw > std::numeric_limits<int64_t>::max())
    return false;
  const FDecimal_t v{static_cast<int64_t>(raw)};
  std::string text;
  return literal(FT_DECIMAL, &v, 4, 0, 0, &text) && decimalArg(text, arg);
}

bool floatArg(double x, int decimals, Arg* arg) {
  arg->column = false;
  if (!sqlFixedText(x, decimals, &arg->literal) || arg->literal.size() + 1 >= kWorkSize)
    return false;
  arg->bound = {kSqlBindDouble, arg->literal};
  const char* s = arg->literal.c_str();
  // The bound number is read back from the printed literal, not taken from x, so both forms
  // compare with the same rounded value. from_chars ignores the locale, as the literal was printed
  // with a decimal point.
  return std::from_chars(s, s + arg->literal.size(), arg->bound.real).ec == std::errc();
}

bool numericArg(const Numeric96_t& n, int decimals, Arg* arg) {
  std::string text;
  // The computed flag makes the literal writer read n as a Numeric96_t and not as a packed
  // decimal.
  return literal(kFtComputed | FT_NUMERIC, &n, decimals, 0, 0, &text) && decimalArg(text, arg);
}

bool timeArg(TimeRec t, Arg* arg) {
  arg->column = false;
  // The literal is written as FT_TIME so that it shows seconds; clearing the hundredths keeps the
  // bound on the whole second.
  t.hund = 0;
  if (!literal(FT_TIME, &t, 0, 0, 0, &arg->literal)) return false;
  arg->bound = {kSqlBindTimestamp, timestampText(t)};
  return true;
}

// Operators over the bounds lo and hi: the forms of the tolerance ranges,
// or of FT_SHTM's minute.
bool rangeForm(int op, bool minute, const Arg& lo, const Arg& hi, Plan* plan) {
  // The tolerance range includes lo and excludes hi, as the row test does. For value 10 with dec 2
  // the bounds are 9.995 and 10.005: operator 0 accepts 9.995 and refuses 10.005, which operator 3
  // accepts.
  static const char* const kRange[] = {"((%s >= %s) AND (%s < %s))",
                                       "((%s < %s) OR (%s >= %s))",
                                       "(%s < %s)",
                                       "(%s >= %s)",
                                       "(%s < %s)",
                                       "(%s >= %s)"};
  // Here hi is the minute's last second and belongs to the range, so the upper comparisons are <=
  // and > where the tolerance forms have < and >=.
  static const char* const kMinute[] = {"((%s >= %s) AND (%s <= %s))",
                                        "((%s < %s) OR (%s > %s))",
                                        "(%s < %s)",
                                        "(%s > %s)",
                                        "(%s <= %s)",
                                        "(%s >= %s)"};
  plan->format = (minute ? kMinute : kRange)[op];
  // The argument count must match the placeholders: operators 0 and 1 name the column twice, 2 and
  // 5 look at the lower bound, 3 and 4 at the upper.
  switch (op) {
    case 0:
    case 1:
      plan->args = {columnArg(), lo, columnArg(), hi};
      break;
    case 2:
    case 5:
      plan->args = {columnArg(), lo};
      break;
    default:
      plan->args = {columnArg(), hi};
      break;
  }
  return true;
}

// Wraps the text for a contains search and escapes its own wildcards, so 50%_a becomes %50\%\_a%.
// This relies on the ESCAPE clause of the bound format.
std::string likeEscaped(const std::string& text) {
  std::string out = "%";
  for (const char ch : text) {
    if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
    out += ch;
  }
  return out + "%";
}

bool textPlan(const FilterCond& c, int dec, Plan* plan) {
  const auto* s = static_cast<const char*>(c.value);
  // An explicit length wins over the column's size; with neither above 0 the text is empty.
  const std::size_t limit = static_cast<std::size_t>(c.length > 0 ? c.length : dec > 0 ? dec : 0);
  std::string text(s, strnlen(s, limit));
  // The hook gets the text as entered, before any upper-casing.
  if (c.op == 1) {
    plan->hook = true;
    plan->hookValue = text;
    return true;
  }
  if (c.op < 0 || c.op > 3) return false;
  Arg value{false, {}, {kSqlBindText, {}}};
  const int flags = kSqlLiteralUpper | (c.op == 0 ? kSqlLiteralLike : 0);
  if (!literal(c.type, c.value, 0, flags, limit, &value.literal)) return false;
  // Upper-casing comes after the literal is built, which does its own from c.value; this copy
  // feeds the bound value.
  cpStrUprDef(text.data());
  if (text.empty())
    value.bound.text = "\x01";  // chr(1), the empty text's literal
  else
    value.bound.text = c.op == 0 ? likeEscaped(text) : text;
  static const char* const kForms[] = {"(UPPER(%s) LIKE %s)", nullptr, "(UPPER(%s) = %s)",
                                       "(UPPER(%s) != %s)"};
  plan->format = kForms[c.op];
  // Only the bound LIKE value contains added backslashes, so only its format names an escape
  // character. An empty text is bound without wildcards and keeps the plain form.
  if (c.op == 0 && !text.empty()) plan->boundFormat = "(UPPER(%s) LIKE %s ESCAPE '\\')";
  plan->args = {columnArg(), value};
  return true;
}

bool floatPlan(const FilterCond& c, int dec, Plan* plan) {
  const double v = fltFloatOf(c.value, c.type);
  const double t = fltFloatTolerance(dec);
  // One decimal more than the column shows is needed to write the half step: dec 2 gives 0.005 and
  // therefore 3 decimals.
  const int decimals = dec + 1 < 1 ? 1 : dec + 1;
  Arg lo, hi;
  return floatArg(v - t, decimals, &lo) && floatArg(v + t, decimals, &hi) &&
         rangeForm(c.op, false, lo, hi, plan);
}

bool amountPlan(const FilterCond& c, int64_t t, Plan* plan) {
  // Widened before t is added or subtracted, so the sums cannot overflow; amountArg then checks
  // the range.
  const __int128 v = fltRawAmount(c.value);
  Arg lo, hi;
  return amountArg(v - t, &lo) && amountArg(v + t, &hi) && rangeForm(c.op, false, lo, hi, plan);
}

bool numericPlan(const FilterCond& c, int dec, Plan* plan) {
  const Numeric96_t v = valNumericOf(c.value, dec, (c.type & kFtComputed) != 0);
  const int decimals = fltNumericDigits(dec) + 1;
  if (v.state != kNumericNormal || decimals > 29) return false;
  Numeric96_t t, lo, hi;
  // With d = 2 this is 5 x 10^-3, or 0.005, and the bounds are printed with the same 3 decimals.
  numericFromLongExp(&t, 5, static_cast<int16_t>(decimals));
  numericSub(&lo, &v, &t);
  numericAdd(&hi, &v, &t);
  // A value near the type's limit can have a bound outside it; the condition then has no SQL form.
  if (lo.state != kNumericNormal || hi.state != kNumericNormal) return false;
  Arg loArg, hiArg;
  return numericArg(lo, decimals, &loArg) && numericArg(hi, decimals, &hiArg) &&
         rangeForm(c.op, false, loArg, hiArg, plan);
}

bool minutePlan(const FilterCond& c, Plan* plan) {
  auto t = valLoad<TimeRec>(c.value);
  Arg lo, hi;
  // 14:30:25 gives the bounds 14:30:00 and 14:30:59, so the seconds of the filter value have no
  // effect.
  t.sec = 0;
  if (!timeArg(t, &lo)) return false;
  t.sec = 59;
  return timeArg(t, &hi) && rangeForm(c.op, true, lo, hi, plan);
}

bool plan(const FilterCond* condition, Plan* plan) {
  // Unlike the row test, no target is required, as the column's value stays in the database.
  if (!condition || !condition->panel || !condition->value || !condition->panel->fields)
    return false;
  const FilterCond& c = *condition;
  if (c.column < 0 || c.column >= c.panel->fieldCount) return false;
  const PanelField& field = c.panel->fields[c.column];
  if (field.valueType != c.type || c.op < 0 || c.op > 5) return false;
  const int dec = field.length;
  const FltFamily family = fltFamily(c.type);
  try {
    // This must precede the family test, because FT_SHTM also belongs to the exact family and
    // would be compared with a single moment.
    if ((c.type & kFtCodeMask) == FT_SHTM) return minutePlan(c, plan);
    if (family == FltExact || (family == FltDecimal && fltDecimalTolerance2(dec) == 0)) {
      Arg value;
      if (!exactArg(c.type, c.value, dec, &value)) return false;
      plan->format = kExactForms[c.op];
      plan->args = {columnArg(), value};
      return true;
    }
    switch (family) {
      case FltFloat:
        return floatPlan(c, dec, plan);
      case FltMoney:
        return amountPlan(c, fltMoneyTolerance(dec), plan);
      case FltDecimal:
        // The doubled tolerance is at least 10 when it is not 0, so halving it loses nothing.
        return amountPlan(c, fltDecimalTolerance2(dec) / 2, plan);
      case FltNumeric:
        return numericPlan(c, dec, plan);
      case FltText:
        return textPlan(c, dec, plan);
      default:
        return false;
    }
  } catch (const KTException&) {
    return false;  // a bound out of the type's range
  }
}

}  // namespace

char* sqlCondition(const FilterCond* condition, const char* column, char* buffer, int mode) {
  Plan p;
  if (!column || !plan(condition, &p)) return nullptr;
  // The hook writes the whole fragment and follows the buffer mode itself.
  if (p.hook) return condHook ? condHook(p.hookValue.c_str(), column, buffer, mode) : nullptr;
  std::vector<std::string> texts;
  for (const Arg& a : p.args) texts.push_back(a.column ? column : a.literal);
  std::string text;
  if (!sqlFormatText(p.format.c_str(), texts.data(), texts.size(), &text)) return nullptr;
  return sqlPut(buffer, mode, text);
}

SqlCondHook sqlSetCondHook(SqlCondHook hook) {
  const SqlCondHook previous = condHook;
  condHook = hook;
  return previous;
}

int sqlColumnNameOk(const char* column) {
  if (!column || !*column) return 0;
  const std::size_t n = std::strlen(column);
  if (column[0] == '"') {
    // Two quotes with nothing between them are no name, hence at least 3 characters.
    if (n < 3 || column[n - 1] != '"') return 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (column[i] != '"') continue;
      // An inner quote needs a partner before the closing one: "a""b" is accepted, while in "a""
      // the second quote is the closing one and the name is refused.
      if (i + 2 >= n || column[i + 1] != '"') return 0;
      ++i;
    }
    return 1;
  }
  // isalpha and isalnum depend on the locale, so bytes from 0x80 up are ruled out first.
  auto ascii = [](char ch) { return static_cast<unsigned char>(ch) < 0x80; };
  if (!ascii(column[0]) || !std::isalpha(static_cast<unsigned char>(column[0]))) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const char ch = column[i];
    if (!ascii(ch) ||
        !(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#'))
      return 0;
  }
  return 1;
}

int sqlConditionBind(const FilterCond* condition, const char* column, SqlBoundCondition* out) {
  if (!out) return 1;
  // Cleared before any check, so a failed call leaves no fragment or values from an earlier one.
  out->fragment.clear();
  out->values.clear();
  Plan p;
  if (!sqlColumnNameOk(column) || !plan(condition, &p) || p.hook) return 1;
  std::vector<std::string> texts;
  std::vector<SqlBindValue> values;
  for (const Arg& a : p.args) {
    texts.push_back(a.column ? column : "?");
    // Values are added in the same pass as the question marks, which keeps their order equal; a
    // range yields lo before hi.
    if (!a.column) values.push_back(a.bound);
  }
  const std::string& format = p.boundFormat.empty() ? p.format : p.boundFormat;
  if (!sqlFormatText(format.c_str(), texts.data(), texts.size(), &out->fragment)) return 1;
  out->values = std::move(values);
  return 0;
}

const char* sqlBindKindName(SqlBindKind kind) {
  // The names stand in the order of SqlBindKind, which is the index; a new kind needs its name at
  // the same position.
  static const char* const kNames[] = {"int", "double", "decimal", "text", "date", "timestamp"};
  return kNames[kind];
}
