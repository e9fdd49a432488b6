/*
 * Decides whether one record's column value meets a filter condition, answering 0 for a pass and 1
 * for a fail or an unusable condition. fltTestValue checks the condition against its panel field,
 * then picks a comparison by the type's family. The number tests reduce the two values to a
 * difference and a tolerance and leave the operator to the shared rule functions, while texts
 * compare without case. The match hook, which text operator 1 depends on, stays set between calls.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "core/cpcase.h"
#include "core/ktexception.h"
#include "numeric/numeric96.h"
#include "ui/data/filter/filtercond.h"
#include "ui/data/filter/filtervalues.h"
#include "ui/field/valvalue.h"

namespace {

FltMatchHook matchHook = nullptr;

std::string boundedText(const void* value, int32_t size) {
  const auto* text = static_cast<const char*>(value);
  return std::string(text, size > 0 ? strnlen(text, static_cast<std::size_t>(size)) : 0);
}

int testText(const FilterCond& c, int dec) {
  const std::string column = boundedText(c.target, dec);
  const std::string value = boundedText(c.value, c.length > 0 ? c.length : dec);
  if (c.op < 0 || c.op > 3) return 1;
  // Empty texts are settled before any search: operator 3 passes when exactly one side is empty,
  // the others when both are. The hook is therefore never called with an empty text.
  if (column.empty() || value.empty()) {
    const bool both = column.empty() && value.empty();
    return (c.op == 3 ? !both : both) ? 0 : 1;
  }
  switch (c.op) {
    case 0:
      return cpStrIStrDef(column.c_str(), value.c_str()) ? 0 : 1;
    case 1:
      return matchHook && matchHook(value.c_str(), column.c_str()) == 0 ? 0 : 1;
    case 2:
      return cpStrICmpDef(column.c_str(), value.c_str()) == 0 ? 0 : 1;
    default:
      return cpStrICmpDef(column.c_str(), value.c_str()) != 0 ? 0 : 1;
  }
}

int testFloat(const FilterCond& c, int dec) {
  const double column = fltFloatOf(c.target, c.type);
  const double value = fltFloatOf(c.value, c.type);
  if (!std::isfinite(column) || !std::isfinite(value)) return 1;
  const double g = column - value;
  const double t = fltFloatTolerance(dec);
  // With t = 0 both tests would be g < 0 and operator 0 could never pass, so the upper test
  // becomes g <= 0.
  if (t == 0) return fltPasses(c.op, g < 0, g <= 0);
  // The range is half open: with dec 0 and t 0.5, a difference of -0.5 still counts as equal but
  // 0.5 counts as greater.
  return fltPasses(c.op, g < -t, g < t);
}

// Raw amounts differ by at most 2^64, which __int128 holds.
int testAmount(const FilterCond& c, __int128 t, int scale) {
  // The scale must match the tolerance: FT_DECIMAL passes a doubled one. With dec 2, t is 100, so
  // a raw difference of 49 becomes 98 and is equal, while 50 becomes 100 and is above.
  const __int128 g =
      (static_cast<__int128>(fltRawAmount(c.target)) - fltRawAmount(c.value)) * scale;
  if (t == 0) return fltPasses(c.op, g < 0, g <= 0);
  return fltPasses(c.op, g < -t, g < t);
}

int testNumeric(const FilterCond& c, int dec) {
  const bool computed = (c.type & kFtComputed) != 0;
  const Numeric96_t column = valNumericOf(c.target, dec, computed);
  const Numeric96_t value = valNumericOf(c.value, dec, computed);
  if (column.state != kNumericNormal || value.state != kNumericNormal) return 1;
  Numeric96_t g, t, negT;
  numericSub(&g, &column, &value);
  numericFromLongExp(&t, 5, static_cast<int16_t>(fltNumericDigits(dec) + 1));
  if (g.state != kNumericNormal) return 1;
  if (t.state != kNumericNormal || numericToDouble(&t) == 0) {  // finer than the decimal holds
    Numeric96_t zero;
    numericZero(&zero);
    return fltPasses(c.op, numericLess(&g, &zero), !numericLess(&zero, &g));
  }
  numericNegate(&negT, &t);
  return fltPasses(c.op, numericLess(&g, &negT), numericLess(&g, &t));
}

}  // namespace

int fltTestValue(const FilterCond* condition) {
  if (!condition || !condition->panel || !condition->target || !condition->value) return 1;
  const FilterCond& c = *condition;
  if (c.column < 0 || c.column >= c.panel->fieldCount || !c.panel->fields) return 1;
  const PanelField& field = c.panel->fields[c.column];
  if (field.valueType != c.type) return 1;
  // The same field member is the size of a text column and the number of decimals of a numeric
  // one.
  const int dec = field.length;
  try {
    switch (fltFamily(c.type)) {
      case FltExact: {
        const int64_t column = fltExactKey(c.target, c.type);
        const int64_t value = fltExactKey(c.value, c.type);
        // Compared, not subtracted, because the difference of two 64-bit keys can overflow.
        return fltPassesExact(c.op, column < value ? -1 : column > value ? 1 : 0);
      }
      case FltFloat:
        return testFloat(c, dec);
      case FltMoney:
        return testAmount(c, fltMoneyTolerance(dec), 1);
      case FltDecimal:
        return testAmount(c, fltDecimalTolerance2(dec), 2);
      case FltNumeric:
        return testNumeric(c, dec);
      case FltText:
        return testText(c, dec);
      default:
        return 1;
    }
  } catch (const KTException&) {
    return 1;  // a tolerance or difference out of the type's range
  }
}

FltMatchHook fltSetMatchHook(FltMatchHook hook) {
  const FltMatchHook previous = matchHook;
  matchHook = hook;
  return previous;
}

int fltHasMatchHook() { return matchHook ? 1 : 0; }
