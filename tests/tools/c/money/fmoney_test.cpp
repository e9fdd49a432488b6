/*
 * Exercises FMoney, an amount stored like FDecimal in ten-thousandths of a unit but read in two
 * ways. Numbers and FDecimal values count minor units, a hundredth of a unit each, so 150 is raw
 * 15000; texts count whole units, so "1.50" is the same amount. The tests cross these two paths
 * and compare raw values or texts. Rounding and numeric conversions out follow the minor unit,
 * while products and quotients of two amounts follow the unit.
 */
#include "money/fmoney.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "moneytest.h"

namespace {

std::int64_t rawOf(const FMoney& m) { return m.getValue().value; }

// Uses the form without a decimals argument, which writes two decimals. Length 31 leaves one
// element for the terminator.
std::string textOf(const FMoney& m) {
  char buf[32];
  const char* r = m.toText(buf, 31);
  return r ? r : "(null)";
}

// Numbers count minor units, texts count units; every row is read both ways.
TEST(FMoney, UnitsAndMinorUnitsBothWays) {
  // A bare number cannot silently become an amount; the constructor has to be named. Assignment
  // from numbers still works, as the last test shows.
  static_assert(!std::is_convertible_v<int, FMoney>);
  static_assert(!std::is_convertible_v<double, FMoney>);
  // The raw value keeps more than the text shows: 1.5 minor units are raw 150, or 0.015 units, and
  // print as 0.02, while 0.01 is raw 1 and prints as 0.00.
  struct {
    double minor;
    std::int64_t raw;
    const char* text;  // two decimals of the unit
  } cases[] = {
      {150, 15000, "1.50"},          {1.5, 150, "0.02"}, {-150, -15000, "-1.50"}, {0.01, 1, "0.00"},
      {12345.67, 1234567, "123.46"}, {0, 0, "0.00"},
  };
  for (const auto& c : cases) {
    const FMoney fromDouble(c.minor);
    EXPECT_EQ(rawOf(fromDouble), c.raw) << c.minor;
    EXPECT_EQ(textOf(fromDouble), c.text) << c.minor;
    EXPECT_DOUBLE_EQ(static_cast<double>(FMoney(raw(c.raw))), c.minor);
    EXPECT_EQ(static_cast<FDecimal>(FMoney(raw(c.raw))), FDecimal(c.minor)) << c.minor;
  }
  EXPECT_EQ(rawOf(FMoney(150)), 15000);
  EXPECT_EQ(rawOf(FMoney(static_cast<short>(-7))), -700);
  EXPECT_EQ(rawOf(FMoney(150ULL)), 15000);
  EXPECT_EQ(rawOf(FMoney(1.5f)), 150);
  EXPECT_EQ(rawOf(FMoney(1.5L)), 150);
  // Scaling by 100 gives 9223372036854775900, just above INT64_MAX.
  EXPECT_EQ(fdecErrorOf([] { FMoney(92233720368547759LL); }), 1);
}

TEST(FMoney, TextCountsUnits) {
  const FMoney m("1.50");
  EXPECT_EQ(rawOf(m), 15000);
  EXPECT_EQ(static_cast<double>(m), 150.0);
  EXPECT_EQ(static_cast<long double>(m), 150.0L);
  EXPECT_EQ(static_cast<FDecimal>(m), FDecimal("150.0000"));
  EXPECT_EQ(rawOf(FMoney(u"-2.5")), -25000);
  char buf[32];
  EXPECT_STREQ(m.toText(4, buf, 31), "1.5000");
  EXPECT_STREQ(m.toText(buf, 4), "1.50");
  // The text 1.50 has four characters, so a length of 3 gives null and not a shortened amount.
  EXPECT_EQ(m.toText(buf, 3), nullptr);
  char16_t w[32];
  EXPECT_EQ(std::u16string(m.toText(w, 31)), u"1.50");
  EXPECT_EQ(std::u16string(m.toText(0, w, 31)), u"2");
}

// This conversion cuts towards zero: 1.2399 minor units are raw 12399 as an FDecimal, and dividing
// by 100 leaves 123. Floating input rounds instead, so the two paths can differ in the last digit.
TEST(FMoney, FromFDecimalCountsMinorUnits) {
  struct {
    const char* minor;
    std::int64_t raw;
  } cases[] = {
      {"150", 15000},
      {"1.2345", 123},
      {"-1.2345", -123},
      {"1.2399", 123},
      {"0.0099", 0},
      {"-150", -15000},
      {"922337203685477.5807", 92233720368547758},
  };
  for (const auto& c : cases) EXPECT_EQ(rawOf(FMoney(FDecimal(c.minor))), c.raw) << c.minor;
  EXPECT_EQ(textOf(FMoney(FDecimal(150))), "1.50");
  // Beyond 9223372036854.7758 units the minor units do not fit an FDecimal.
  EXPECT_EQ(static_cast<FDecimal>(FMoney("9223372036854.7758")), FDecimal("922337203685477.58"));
  // Converting back multiplies the raw value by 100: 92233720368547759 becomes
  // 9223372036854775900, 93 above the largest value.
  EXPECT_EQ(fdecErrorOf([] { static_cast<FDecimal>(FMoney("9223372036854.7759")); }), 1);
}

// Both operands are taken in units, so 2.00 times 3.00 is 6.00; counted in minor units it would be
// 200 times 300.
TEST(FMoney, ArithmeticBetweenAmountsCountsUnits) {
  EXPECT_EQ(FMoney("2.00") * FMoney("3.00"), FMoney("6.00"));
  EXPECT_EQ(FMoney("1.00") / FMoney("4.00"), FMoney("0.25"));
  EXPECT_EQ(FMoney("1.10") + FMoney("2.20"), FMoney("3.30"));
  EXPECT_EQ(FMoney("1.10") - FMoney("2.20"), FMoney("-1.10"));
  EXPECT_EQ(-FMoney("1.10"), FMoney("-1.10"));
  EXPECT_EQ(abs(FMoney("-1.10")), FMoney("1.10"));
  EXPECT_EQ(remainder(FMoney("7.00"), FMoney("2.00")), FMoney("-1.00"));
  EXPECT_EQ(fdecErrorOf([] { FMoney("1") / FMoney(); }), 2);
  EXPECT_LT(FMoney("0.01"), FMoney("0.02"));
  EXPECT_EQ(FMoney::maxValue().getValue().value, INT64_MAX);
  EXPECT_EQ(FMoney::zero(), FMoney());
}

TEST(FMoney, FactorsInBothOrders) {
  const FMoney m("1.01");
  EXPECT_EQ(rawOf(m * 0.5), 5050);
  EXPECT_EQ(rawOf(0.5 * m), 5050);
  EXPECT_EQ(m * 3, FMoney("3.03"));
  EXPECT_EQ(3 * m, FMoney("3.03"));
  // Raw 3 times 0.5 is 1.5 and rounds to 2.
  EXPECT_EQ(rawOf(FMoney("0.0003") * 0.5), 2);
  FMoney n("2.50");
  n *= 4;
  EXPECT_EQ(n, FMoney("10.00"));
  // 0.1f is slightly more than a tenth; rounding the product back to a whole raw value still gives
  // exactly 1.00.
  n *= 0.1f;
  EXPECT_EQ(n, FMoney("1.00"));
  EXPECT_EQ(fdecErrorOf([&] { n *= 1e300; }), 1);
  EXPECT_EQ(n, FMoney("1.00"));
}

// Decimals are counted from the minor unit, which leaves two stored decimals. Raw 15 is 0.15 minor
// units and becomes 0.2 at one decimal, while -2 rounds 123.45 minor units to 100, one whole unit.
TEST(FMoney, RoundingCountsMinorUnits) {
  struct {
    std::int64_t raw;
    int decimals, mode;
    std::int64_t want;
  } cases[] = {
      {150, 0, 0, 200}, {150, 0, 2, 100},      {-150, 0, 0, -200}, {-150, 0, 3, -100},
      {149, 0, 0, 100}, {12345, -2, 0, 10000}, {15, 1, 0, 20},     {15, 2, 0, 15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rawOf(FMoney(raw(c.raw)).round(c.decimals, c.mode)), c.want) << c.raw;
  EXPECT_EQ(rawOf(floor(FMoney(raw(150)))), 100);
  EXPECT_EQ(rawOf(ceil(FMoney(raw(101)))), 200);
  // Floor goes down and not towards zero, so -1.01 minor units become -2.
  EXPECT_EQ(rawOf(floor(FMoney(raw(-101)))), -200);
}

TEST(FMoney, AssignmentFromNumbersCountsMinorUnits) {
  FMoney m;
  m = 150;
  EXPECT_EQ(textOf(m), "1.50");
  m = 2.5;
  EXPECT_EQ(rawOf(m), 250);
  // The number is converted before m is written, so the failed assignment leaves 250 in place.
  EXPECT_EQ(fdecErrorOf([&] { m = 1e300; }), 1);
  EXPECT_EQ(rawOf(m), 250);
  m = 0;
  EXPECT_TRUE(!m);
}

}  // namespace
