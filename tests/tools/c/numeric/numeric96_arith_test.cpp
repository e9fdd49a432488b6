// Arithmetic and rounding against answers worked out by Python's decimal and
// fractions modules (make_cases.py).
#include <gtest/gtest.h>

#include "numericfixture.h"

namespace {

// text is the exact printed result, including trailing zeros. inexact is used as a flag, overflow
// as an exact number of reports.
struct Result {
  const char* text;
  int inexact, overflow;
};
struct ArithCase {
  const char* a;
  const char* b;
  Result r[4];  // a+b, a-b, a*b, a/b ("" when b is zero)
};
const ArithCase kArith[] = {
#include "numeric_cases.inc"
};

struct RoundCase {
  const char* value;
  int decimals, method;
  const char* want;
};
const RoundCase kRound[] = {
#include "round_cases.inc"
};

using Op = void (*)(Numeric96_t*, const Numeric96_t*, const Numeric96_t*);

class NumericArith : public NumericHandlers {};

TEST_F(NumericArith, MatchesExactOracle) {
  const Op ops[] = {numericAdd, numericSub, numericMul, numericDiv};
  const char* names[] = {"+", "-", "*", "/"};
  for (const auto& c : kArith) {
    const Numeric96_t a = num(c.a), b = num(c.b);
    // Operands must print just as they were written; otherwise a parsing error would show up as an
    // arithmetic one.
    ASSERT_EQ(str(a), c.a);
    ASSERT_EQ(str(b), c.b);
    for (int i = 0; i < 4; ++i) {
      if (!*c.r[i].text) continue;
      // Clears what earlier operations reported, so the counters below belong to this one alone.
      reports() = NumericReports{};
      Numeric96_t out;
      ops[i](&out, &a, &b);
      SCOPED_TRACE(std::string(c.a) + " " + names[i] + " " + c.b);
      EXPECT_EQ(str(out), c.r[i].text);
      EXPECT_EQ(reports().inexact > 0, c.r[i].inexact != 0);
      EXPECT_EQ(reports().overflow, c.r[i].overflow);
      if (reports().overflow) {
        EXPECT_EQ(out.exponent, 0);
      }
    }
  }
}

// The result may overwrite either operand: 1.5 * 2.25 = 3.375 goes into the first, then 3.375 -
// 2.25 = 1.125 into the second.
TEST_F(NumericArith, ResultMayBeAnOperand) {
  Numeric96_t a = num("1.5"), b = num("2.25");
  numericMul(&a, &a, &b);
  EXPECT_EQ(str(a), "3.375");
  numericSub(&b, &a, &b);
  EXPECT_EQ(str(b), "1.125");
}

TEST_F(NumericArith, RoundingMethodsMatchDecimalModule) {
  for (const auto& c : kRound) {
    const Numeric96_t v = num(c.value);
    Numeric96_t out;
    numericRound(&out, &v, c.decimals, c.method, 4);
    EXPECT_EQ(str(out), c.want) << c.value << " to " << c.decimals << " by " << c.method;
  }
  // Dropping digits through numericRound is not reported as inexact, in contrast to
  // convertDecimal.
  EXPECT_EQ(reports().inexact, 0);
}

TEST_F(NumericArith, RoundDigitOfPlainMethod) {
  struct {
    const char* value;
    int digit;
    const char* want;
  } cases[] = {{"1.25", 4, "1.3"},
               {"1.25", 5, "1.2"},
               {"1.26", 5, "1.3"},
               {"-1.21", 0, "-1.3"},
               {"-1.20", 0, "-1.2"}};
  for (const auto& c : cases) {
    const Numeric96_t v = num(c.value);
    Numeric96_t out;
    numericRound(&out, &v, 1, 0, c.digit);
    EXPECT_EQ(str(out), c.want) << c.value << " digit " << c.digit;
  }
}

// The product is 21 with 40000 decimals, but the signed 16-bit exponent ends at 32767. Dropping
// the other 7233 decimals leaves zero and one inexact report.
TEST_F(NumericArith, ExponentBeyondSixteenBitsDropsDecimals) {
  Numeric96_t a, b, out;
  numericFromLongExp(&a, 3, 20000);
  numericFromLongExp(&b, 7, 20000);
  numericMul(&out, &a, &b);
  EXPECT_EQ(out.state, kNumericNormal);
  EXPECT_EQ(out.exponent, 32767);
  EXPECT_EQ(str(out), "0." + std::string(32767, '0'));
  EXPECT_EQ(reports().inexact, 1);
}

}  // namespace
