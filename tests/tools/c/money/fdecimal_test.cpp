/*
 * Exercises the FDecimal class, which wraps one FDecimal_t and offers constructors, operators and
 * text output over it. Plain numbers and texts both count whole units here, so 3 and "3" give the
 * same raw 30000. The tests read results through rawOf or compare with values built from text.
 * Errors go through fdecErrorOf with the same kinds as in the core. After an error they check
 * whether the target kept its value, which holds for assignment, products and the binary operators
 * but not for +=.
 */
#include "money/fdecimal.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "moneytest.h"

namespace {

std::int64_t rawOf(const FDecimal& d) { return d.getValue().value; }

// The buffer has 48 characters and the terminator follows the text, so length must stay at 47 or
// less.
std::string textOf(const FDecimal& d, int decimals = 4, int length = 40) {
  char buf[48];
  const char* r = d.toText(decimals, buf, length);
  return r ? r : "(null)";
}

TEST(FDecimal, ConstructionFromNumbersAndText) {
  static_assert(std::is_trivially_copyable_v<FDecimal>);
  // Numbers convert implicitly, which is what lets later tests write d - 2 or compare with 1.
  static_assert(std::is_convertible_v<int, FDecimal>);
  EXPECT_EQ(rawOf(FDecimal()), 0);
  EXPECT_EQ(rawOf(FDecimal(922337203685477LL)), 9223372036854770000);
  EXPECT_EQ(rawOf(FDecimal(static_cast<short>(-2))), -20000);
  EXPECT_EQ(rawOf(FDecimal(static_cast<unsigned short>(2))), 20000);
  EXPECT_EQ(rawOf(FDecimal(3u)), 30000);
  EXPECT_EQ(rawOf(FDecimal(-4L)), -40000);
  EXPECT_EQ(rawOf(FDecimal(5UL)), 50000);
  EXPECT_EQ(rawOf(FDecimal(6ULL)), 60000);
  EXPECT_EQ(rawOf(FDecimal(0.0001)), 1);
  EXPECT_EQ(rawOf(FDecimal(-1.25f)), -12500);
  EXPECT_EQ(rawOf(FDecimal(2.5L)), 25000);
  EXPECT_EQ(rawOf(FDecimal("-12.3456")), -123456);
  EXPECT_EQ(rawOf(FDecimal(u"7.5")), 75000);
  // A raw FDecimal_t is taken over as it is, without scaling.
  EXPECT_EQ(rawOf(FDecimal(raw(42))), 42);
  // 18446744073709551615 has all 64 bits set and would become -1 if it passed through a signed
  // type; it has to overflow instead.
  for (auto f : {+[] { FDecimal(922337203685478LL); }, +[] { FDecimal(18446744073709551615ULL); },
                 +[] { FDecimal(1e300); }, +[] { FDecimal("1234567890123456"); }})
    EXPECT_EQ(fdecErrorOf(f), 1);
}

// A core conversion can leave zero or a wrapped value in its target after an error, so the class
// must not let that reach d.
TEST(FDecimal, FailedAssignmentKeepsTheTarget) {
  FDecimal d(5);
  EXPECT_EQ(fdecErrorOf([&] { d = 922337203685478LL; }), 1);
  EXPECT_EQ(fdecErrorOf([&] { d = 1e20; }), 1);
  EXPECT_EQ(rawOf(d), 50000);
  // The literal 0 can also become a null pointer, so the integer overload has to win over those
  // taking text.
  d = 0;
  EXPECT_TRUE(!d);
  d = 2.5;
  EXPECT_EQ(rawOf(d), 25000);
  d = raw(7);
  EXPECT_EQ(rawOf(d), 7);
}

TEST(FDecimal, ConversionsOut) {
  const FDecimal d("1.5");
  EXPECT_EQ(static_cast<double>(d), 1.5);
  EXPECT_EQ(static_cast<long double>(FDecimal::maxValue()), 922337203685477.5807L);
  FDecimal_t out{};
  EXPECT_EQ(d.getValue(out).value, 15000);
  EXPECT_EQ(out.value, 15000);
  // Record fields need not be aligned.
  unsigned char record[12] = {};
  // Offset 3 is misaligned for a 64-bit integer. The eight bytes land at offsets 3 to 10, inside
  // the 12-byte record.
  d.copyTo(record + 3);
  FDecimal back;
  back.copyOut(record + 3);
  EXPECT_EQ(back, d);
  EXPECT_TRUE(!FDecimal());
  // 0.0001 is raw 1, the smallest value that is not zero.
  EXPECT_FALSE(!FDecimal(0.0001));
}

TEST(FDecimal, Text) {
  char buf[8];
  EXPECT_STREQ(FDecimal("9.99").toText(2, buf, 4), "9.99");
  EXPECT_EQ(FDecimal("10.00").toText(2, buf, 4), nullptr);
  EXPECT_EQ(FDecimal(1).toText(-1, buf, 4), nullptr);
  // The cast picks the char overload, as a bare nullptr would fit the char16_t one equally well.
  EXPECT_EQ(FDecimal(1).toText(2, static_cast<char*>(nullptr), 4), nullptr);
  char wide[24];
  // Without a decimals argument all four decimals are written.
  EXPECT_STREQ(FDecimal("-1.5").toText(wide, 23), "-1.5000");
  char16_t w[24];
  EXPECT_EQ(std::u16string(FDecimal("-1.5").toText(w, 23)), u"-1.5000");
  EXPECT_EQ(std::u16string(FDecimal("-1.5").toText(1, w, 23)), u"-1.5");
  EXPECT_EQ(textOf(FDecimal("1.23456"), 9), "1.2346");
}

TEST(FDecimal, ArithmeticAndItsErrors) {
  EXPECT_EQ(FDecimal("1.5") + FDecimal("2.25"), FDecimal("3.75"));
  EXPECT_EQ(FDecimal("1.5") - 2, FDecimal("-0.5"));
  // The product is 15000 * 1 + 5, cut to raw 1, so 1.5 ten-thousandths do not round up to 2.
  EXPECT_EQ(FDecimal("1.5") * FDecimal("0.0001"), FDecimal("0.0001"));
  EXPECT_EQ(FDecimal(1) / FDecimal("0.0007"), FDecimal("1428.5715"));
  EXPECT_EQ(FDecimal(2) / 3, FDecimal("0.6666"));
  EXPECT_EQ(-FDecimal(3), FDecimal(-3));
  EXPECT_EQ(abs(FDecimal(-3)), FDecimal(3));
  EXPECT_EQ(FDecimal(-3).abs(), FDecimal(3));

  FDecimal m(-1);
  EXPECT_EQ(fdecErrorOf([&] { m *= FDecimal::minValue(); }), 1);
  EXPECT_EQ(m, FDecimal(-1));
  EXPECT_EQ(fdecErrorOf([] { -FDecimal::minValue(); }), 1);
  EXPECT_EQ(fdecErrorOf([] { abs(FDecimal::minValue()); }), 1);

  const FDecimal one(1), nothing;
  EXPECT_EQ(fdecErrorOf([&] { one / nothing; }), 2);
  EXPECT_EQ(one, FDecimal(1));
  EXPECT_EQ(nothing, FDecimal());

  // The compound sum stores the wrapped value before raising, while the binary + below works on a
  // copy and leaves its left operand alone.
  FDecimal s = FDecimal::maxValue();
  EXPECT_EQ(fdecErrorOf([&] { s += FDecimal("0.0001"); }), 1);
  EXPECT_EQ(s, FDecimal::minValue());  // the wrapped sum
  FDecimal t = FDecimal::maxValue();
  EXPECT_EQ(fdecErrorOf([&] { t + FDecimal("0.0001"); }), 1);
  EXPECT_EQ(t, FDecimal::maxValue());
}

// A floating factor gives true rounding, unlike the product of two FDecimals: 0.0003 times 0.5 is
// raw 1.5 and becomes 2, where the add-5-and-cut rule would give 1. An integer factor multiplies
// the raw value directly, and a failed product leaves d as it was.
TEST(FDecimal, FactorsIntegerExactFloatingThroughLongDouble) {
  struct {
    const char* v;
    double f;
    const char* want;
  } floating[] = {
      {"1.01", 0.5, "0.505"},      {"3", 1.0 / 3, "1"},       {"-2.5", 0.1, "-0.25"},
      {"100", -0.00004, "-0.004"}, {"0.0003", 0.5, "0.0002"},
  };
  for (const auto& c : floating) {
    FDecimal d(c.v);
    d *= c.f;
    EXPECT_EQ(d, FDecimal(c.want)) << c.v << " * " << c.f;
  }
  FDecimal d("1.5");
  d *= 3;
  EXPECT_EQ(d, FDecimal("4.5"));
  d *= static_cast<short>(-2);
  EXPECT_EQ(d, FDecimal(-9));
  EXPECT_EQ(fdecErrorOf([&] { d *= 922337203685478LL; }), 1);
  EXPECT_EQ(fdecErrorOf([&] { d *= 1e18; }), 1);
  EXPECT_EQ(d, FDecimal(-9));
}

TEST(FDecimal, RoundFloorCeilRemainder) {
  struct {
    const char* v;
    int decimals, mode;
    const char* want;
  } cases[] = {
      {"2.5", 0, 0, "3"},         {"-2.5", 0, 0, "-3"},    {"2.9999", 0, 1, "2"},
      {"-2.9999", 0, 1, "-2"},    {"1.235", 2, 0, "1.24"}, {"-1.2301", 2, 2, "-1.24"},
      {"-1.2301", 2, 3, "-1.23"}, {"15", -1, 0, "20"},     {"1.2345", 4, 0, "1.2345"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FDecimal(c.v).round(c.decimals, c.mode), FDecimal(c.want)) << c.v;
  EXPECT_EQ(floor(FDecimal("-2.5")), FDecimal(-3));
  EXPECT_EQ(ceil(FDecimal("-2.5")), FDecimal(-2));
  EXPECT_EQ(floor(FDecimal("2.5")), FDecimal(2));
  EXPECT_EQ(fdecErrorOf([] { FDecimal::maxValue().round(0, 0); }), 1);

  // The quotient is rounded to the nearest whole number, not cut, so the result can have the
  // opposite sign: 7 / 2 is 3.5, rounds to 4, and 7 - 8 is -1. For 4 / 3 it rounds to 1 and leaves
  // 1.
  struct {
    int a, b, want;
  } rem[] = {{7, 2, -1}, {5, 3, -1}, {4, 3, 1}, {-7, 2, 1}, {6, 3, 0}};
  for (const auto& c : rem) EXPECT_EQ(remainder(FDecimal(c.a), FDecimal(c.b)), FDecimal(c.want));
  EXPECT_EQ(fdecErrorOf([] { remainder(FDecimal(1), FDecimal()); }), 2);
}

TEST(FDecimal, ComparisonsAndConstants) {
  EXPECT_LT(FDecimal::minValue(), FDecimal::zero());
  EXPECT_GT(FDecimal::maxValue(), FDecimal(922337203685477LL));
  // The plain 1 is converted to an FDecimal first, so it stands for one unit and not for raw 1.
  EXPECT_LE(FDecimal(1), 1);
  EXPECT_GE(FDecimal("1.0001"), 1);
  EXPECT_NE(FDecimal("1.0001"), 1);
  EXPECT_TRUE(FDecimal("-0.0001") < 0);
  EXPECT_EQ(FDecimal::zero(), FDecimal());
  EXPECT_EQ(rawOf(FDecimal::maxValue()), INT64_MAX);
  EXPECT_EQ(rawOf(FDecimal::minValue()), INT64_MIN);
}

}  // namespace
