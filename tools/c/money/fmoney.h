// FMoney: a money amount stored like FDecimal (ten-thousandths of the unit)
// but exchanged with numbers in minor units, hundredths of the unit:
//   units:        text in and out (toText writes 2 decimals), +, -, * and /
//                 between two amounts, remainder's quotient, the constants;
//   minor units:  construction and assignment from integers and floating
//                 values (FMoney(150) is 1.50), the conversions to double,
//                 from and to FDecimal (an FDecimal holds the minor units),
//                 *= by a floating factor, and round, floor and ceil (their
//                 decimals are decimals of a minor unit);
//   plain factor: * and *= by an integer, and * by a floating value.
// Because numbers count minor units, they never convert implicitly: write
// FMoney(150), and multiply by a factor rather than by an FMoney.
// Same layout as FDecimal_t.
#pragma once

#include <concepts>

#include "money/decimalvalue.h"
#include "money/fdecimal.h"

struct tagFMoneyUnits {
  static constexpr DecScale numeric = decScaleMinor;
  static constexpr int storedDecimals = 2;
  static constexpr int textDecimals = 2;
  static constexpr bool explicitNumbers = true;
};

class FMoney : public TDecimalValue<FMoney, tagFMoneyUnits> {
 public:
  using TDecimalValue::TDecimalValue;
  using TDecimalValue::operator=;

  // The FDecimal counts minor units; digits beyond a hundredth of a minor
  // unit are dropped by the rule of fdecDiv (1.2345 minor units give 1.23).
  explicit FMoney(const FDecimal& minorUnits) : TDecimalValue(minorUnits.getValue()) {
    fdecDiv(&v_, decScaleMinor, FDecimal_t{10000});
  }
  // The amount in minor units; kind 1 beyond 9223372036854.7758 units.
  explicit operator FDecimal() const {
    FDecimal_t minorUnits = v_;
    fdecMul(&minorUnits, decScaleFDecimal, FDecimal_t{1000000});
    return FDecimal(minorUnits);
  }

  template <class Factor>
  requires std::integral<Factor> || std::floating_point<Factor>
  friend FMoney operator*(FMoney a, Factor f) { return a *= f; }
  template <class Factor>
  requires std::integral<Factor> || std::floating_point<Factor>
  friend FMoney operator*(Factor f, FMoney a) { return a *= f; }
};

static_assert(sizeof(FMoney) == sizeof(FDecimal_t));
