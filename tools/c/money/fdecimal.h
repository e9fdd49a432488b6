// FDecimal: an FDecimal_t amount as a value class counting whole units
// throughout: built from any integer (kind 1 when it does not fit), floating
// value or text, converted to text with up to four decimals and to floating
// values, with exact sums and the products and quotients of fdecMul and
// fdecDiv.  round, floor and ceil count decimals of the unit.  Numbers convert
// implicitly (FDecimal d = 5); the conversions to floating values are explicit.
// Same layout as FDecimal_t; see TDecimalValue for what it shares with FMoney.
#pragma once

#include "money/decimalvalue.h"

struct tagFDecimalUnits {
  static constexpr DecScale numeric = decScaleFDecimal;
  static constexpr int storedDecimals = 4;
  static constexpr int textDecimals = 4;
  static constexpr bool explicitNumbers = false;
};

class FDecimal : public TDecimalValue<FDecimal, tagFDecimalUnits> {
 public:
  using TDecimalValue::TDecimalValue;
  using TDecimalValue::operator=;
};

static_assert(sizeof(FDecimal) == sizeof(FDecimal_t));
