// The numeric* layer: construction, conversions, states, handlers and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "numericfixture.h"

namespace {

class NumericLayer : public NumericHandlers {};

// Builds a raw encoding, including ones the library would not produce. The exponent counts
// decimals, and w0 is the most significant word of a 96-bit two's complement integer.
Numeric96_t words(uint8_t state, int16_t exponent, uint32_t w0, uint32_t w1, uint32_t w2) {
  return Numeric96_t{0, state, exponent, {w0, w1, w2}};
}

// Takes the whole object, so a comparison also covers the reserved byte and the exponent, which
// printing could hide. The explicit length keeps zero bytes.
std::string bytes(const Numeric96_t& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The 0x5A fill stays in the exponent and words, since numericInit leaves them alone. Tests using
// this value therefore also show that null operands are recognised by state, not by their digits.
Numeric96_t nullValue() {
  Numeric96_t v;
  std::memset(&v, 0x5A, sizeof v);
  numericInit(&v);
  return v;
}

TEST_F(NumericLayer, InitWritesOnlyTheFirstTwoBytes) {
  const Numeric96_t v = nullValue();
  EXPECT_EQ(v.reserved, 0);
  EXPECT_EQ(v.state, kNumericNull);
  EXPECT_EQ(v.exponent, 0x5A5A);
  EXPECT_EQ(v.words[2], 0x5A5A5A5Au);
}

TEST_F(NumericLayer, FromIntegersAndWords) {
  Numeric96_t v;
  numericFromInt64(&v, -2);
  EXPECT_EQ(bytes(v), bytes(words(0, 0, ~0u, ~0u, ~1u)));
  numericFromInt64(&v, 0x123456789LL);
  EXPECT_EQ(str(v), "4886718345");
  numericFromLongExp(&v, -150, 2);
  EXPECT_EQ(str(v), "-1.50");

  // Words come most significant first, and those above the lowest three may only repeat the sign.
  // {0, 0x80000000, 0, 0} is +2^95, one too large, while the same words under ~0 are -2^95 and
  // fit.
  struct {
    std::vector<uint32_t> in;
    const char* want;
  } cases[] = {
      {{0, 0, 0, 5}, "5"},
      {{1, 0, 0, 5}, "(NaN)"},
      {{0, 0x80000000u, 0, 0}, "(NaN)"},
      {{~0u, 0x80000000u, 0, 0}, "-39614081257132168796771975168"},
      {{~0u}, "-1"},
      {{7, 1}, "30064771073"},
      {{~0u, ~0u, ~0u, ~0u, ~2u}, "-3"},
  };
  for (const auto& c : cases) {
    numericFromWords(&v, 0, c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(str(v), c.want) << c.in.size() << " words";
  }
  v = words(0, 3, 1, 2, 3);
  // With the null indicator set no words are needed, and only the state changes: the exponent 3
  // survives.
  numericFromWords(&v, 1, nullptr, 0);
  EXPECT_EQ(v.state, kNumericNull);
  EXPECT_EQ(v.exponent, 3);
}

TEST_F(NumericLayer, ConstantsAndTextOfEveryState) {
  Numeric96_t v;
  numericMaxValue(&v);
  // Python: Decimal(2**95 - 1).scaleb(-12)
  EXPECT_EQ(str(v), "39614081257132168.796771975167");
  // The minimum is the negated maximum, not the lowest encodable value, which ends in 168.
  numericMinValue(&v);
  EXPECT_EQ(str(v), "-39614081257132168.796771975167");
  numericZero12(&v);
  EXPECT_EQ(str(v), "0.000000000000");
  // Despite its name, numericNull writes the encoding of a plain 0. The null state comes from
  // numericInit, hence the nullValue helper.
  numericNull(&v);
  EXPECT_EQ(bytes(v), bytes(words(0, 0, 0, 0, 0)));
  numericMissing(&v);
  EXPECT_EQ(str(v), "(missing)");
  numericNaN(&v);
  EXPECT_EQ(str(v), "(NaN)");
  EXPECT_EQ(str(nullValue()), "(null)");
  // An unknown state and a negative exponent each print a marker instead of digits.
  EXPECT_EQ(str(words(3, 0, 0, 0, 1)), "(Impossible value)");
  EXPECT_EQ(str(words(0, -1, 0, 0, 1)), "(ctorError)");
  EXPECT_EQ(str(words(0, 2, 0, 0, 5)), "0.05");
  EXPECT_EQ(str(words(0, 0, 0, 0, 7)), "7");
  std::ostringstream out;
  numericWrite(out, &v) << "|";
  EXPECT_EQ(out.str(), "(NaN)|");
}

TEST_F(NumericLayer, ParseAndRead) {
  // Blanks around the number are accepted, blanks inside are not. Leading zeros vanish, but
  // trailing ones stay because they set the number of decimals.
  struct {
    const char* in;
    const char* want;
  } cases[] = {{"", "0"},          {"  -1.50 ", "-1.50"}, {"+.5", "0.5"},
               {"5.", "5"},        {"12a", "(NaN)"},      {"-", "(NaN)"},
               {"1.2.3", "(NaN)"}, {"1 2", "(NaN)"},      {"000123.4500", "123.4500"}};
  for (const auto& c : cases) EXPECT_EQ(str(num(c.in)), c.want) << c.in;
  Numeric96_t v;
  numericParse(&v, nullptr);
  EXPECT_EQ(str(v), "0");
  EXPECT_EQ(v.state, kNumericNormal);

  // Reading stops at the first character that cannot belong to a number and leaves it in the
  // stream. Without any number the stream fails and the value becomes NaN.
  std::istringstream in("  12.5xyz");
  numericRead(in, &v);
  EXPECT_EQ(str(v), "12.5");
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "xyz");
  std::istringstream bad("abc");
  numericRead(bad, &v);
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(v.state, kNumericNaN);
}

TEST_F(NumericLayer, ParseBeyondNinetySixBits) {
  // 30 significant digits: one decimal dropped with rounding.
  EXPECT_EQ(str(num("1234567890123456789012345678.95")), "1234567890123456789012345679.0");
  EXPECT_EQ(reports().inexact, 1);
  // Twenty-nine nines exceed 2^95 - 1, about 3.96e28, and there are no decimals to give up, so the
  // result is NaN with one overflow report.
  EXPECT_EQ(str(num("99999999999999999999999999999")), "(NaN)");
  EXPECT_EQ(reports().overflow, 1);
  EXPECT_EQ(reports().op, 0);
  const std::string many = "0." + std::string(100, '3') + "5";
  // Twenty-nine threes still fit below 2^95; a thirtieth would not.
  EXPECT_EQ(str(num(many.c_str())), "0." + std::string(29, '3'));
}

TEST_F(NumericLayer, StatesPropagate) {
  Numeric96_t missing, nan, seven = num("7"), out;
  numericMissing(&missing);
  numericNaN(&nan);
  const Numeric96_t null = nullValue();
  // Missing wins over NaN, and NaN over numbers. A null operand counts as absent, not as zero, so
  // even null * 7 is 7; two nulls give a normal 0.
  struct {
    Numeric96_t a, b;
    const char* want;
  } cases[] = {{missing, nan, "(missing)"}, {nan, missing, "(missing)"}, {nan, seven, "(NaN)"},
               {null, seven, "7"},          {seven, null, "7"},          {null, null, "0"},
               {null, nan, "(NaN)"}};
  for (const auto& c : cases) {
    numericAdd(&out, &c.a, &c.b);
    EXPECT_EQ(str(out), c.want);
    numericMul(&out, &c.a, &c.b);
    EXPECT_EQ(str(out), c.want);
  }
  numericAdd(&out, &null, &null);
  EXPECT_EQ(out.state, kNumericNormal);
}

TEST_F(NumericLayer, Comparison) {
  Numeric96_t nan;
  numericNaN(&nan);
  const Numeric96_t null = nullValue(), zero = num("0");
  // Null and NaN each equal themselves, yet against a number they are neither equal nor less, so
  // "not less and not equal" does not mean greater. In the pair with 28 decimals, bringing both to
  // one scale would need far more than 96 bits.
  struct {
    Numeric96_t a, b;
    bool equal, less;
  } cases[] = {
      {num("1.5"), num("1.50"), true, false},
      {num("1.49"), num("1.5"), false, true},
      {num("-2"), num("-1.999"), false, true},
      {num("-0.001"), num("0"), false, true},
      {num("39614081257132168796771975167"), num("1.0000000000000000000000000001"), false, false},
      {null, null, true, false},
      {nan, nan, true, false},
      {null, zero, false, false},
      {zero, null, false, false},
      {nan, num("1"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numericEqual(&c.a, &c.b), c.equal) << str(c.a) << " = " << str(c.b);
    EXPECT_EQ(numericLess(&c.a, &c.b), c.less) << str(c.a) << " < " << str(c.b);
  }
}

TEST_F(NumericLayer, DivisionByZeroAndByNull) {
  const Numeric96_t a = num("3"), zero = num("0.00"), null = nullValue();
  Numeric96_t out;
  // The raise function hands back the handler's return value, which is 7 for the fixture's
  // recorder.
  EXPECT_EQ(numericRaiseDivByZero(4, a, zero, "x"), 7);
  reports() = NumericReports{};
  numericDiv(&out, &a, &zero);
  EXPECT_EQ(reports().divByZero, 1);
  EXPECT_EQ(reports().op, 4);
  EXPECT_EQ(reports().message, "divide by zero");
  EXPECT_EQ(str(reports().b), "0.00");
  EXPECT_EQ(out.state, kNumericNaN);
  // A null divisor is not a zero divisor: the dividend comes back and the count stays at 1 from
  // the division before.
  numericDiv(&out, &a, &null);
  EXPECT_EQ(reports().divByZero, 1);
  EXPECT_EQ(str(out), "3");
}

// Losing a decimal counts as inexact even when it is a zero, as in 1.20 to 1.2. On overflow the
// result is the lowest encoding, -2^95, at the requested scale: 12345678901234567890 with 12
// decimals would need about 1.2e31.
TEST_F(NumericLayer, ConvertDecimal) {
  struct {
    const char* in;
    int decimals;
    const char* want;
    int inexact, overflow;
  } cases[] = {
      {"1.25", 1, "1.3", 1, 0},
      {"1.20", 1, "1.2", 1, 0},
      {"-1.25", 1, "-1.3", 1, 0},
      {"1.5", 1, "1.5", 0, 0},
      {"1.5", 4, "1.5000", 0, 0},
      {"-7", 2, "-7.00", 0, 0},
      {"12345678901234567890", 12, "-39614081257132168.796771975168", 0, 1},
  };
  for (const auto& c : cases) {
    reports() = NumericReports{};
    const Numeric96_t a = num(c.in);
    Numeric96_t out;
    convertDecimal(&out, &a, c.decimals, 0, 4);
    EXPECT_EQ(str(out), c.want) << c.in;
    EXPECT_EQ(reports().inexact, c.inexact) << c.in;
    EXPECT_EQ(reports().overflow, c.overflow) << c.in;
  }
  reports() = NumericReports{};
  const Numeric96_t a = num("1.20");
  Numeric96_t out;
  convertDecimal(&out, &a, 1, 0, 4);
  EXPECT_EQ(reports().message, "inexact in convertDecimal(1)");
  EXPECT_EQ(reports().op, 0);
  // A conversion has a single operand, which is reported as b; a is left null.
  EXPECT_EQ(reports().a.state, kNumericNull);
  EXPECT_EQ(str(reports().b), "1.20");
  const Numeric96_t big = num("100000000000000000000");
  convertDecimal(&out, &big, 20, 0, 4);
  EXPECT_EQ(reports().message, "overflow in convertDecimal(20)");

  const Numeric96_t null = nullValue();
  convertDecimal(&out, &null, 2, 0, 4);
  // A null source still gives a fully defined result: null state, the requested two decimals and
  // cleared words.
  EXPECT_EQ(bytes(out), bytes(words(1, 2, 0, 0, 0)));
  Numeric96_t nan;
  numericNaN(&nan);
  convertDecimal(&out, &nan, 2, 0, 4);
  EXPECT_EQ(out.state, kNumericNaN);
}

// Method 3 sends ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while method 0 with
// digit 4 takes 2.5 to 3. numericToLong must return the low 32 bits of the 64-bit answer, as the
// last case shows.
TEST_F(NumericLayer, ToIntegersAndFloating) {
  struct {
    const char* in;
    int method;
    int64_t want;
  } cases[] = {
      {"-2.5", 0, -3}, {"2.5", 0, 3}, {"2.4", 0, 2}, {"-2.4", 1, -3},
      {"2.9", 2, 2},   {"2.5", 3, 2}, {"3.5", 3, 4}, {"1234567890123.5", 0, 1234567890124}};
  for (const auto& c : cases) {
    const Numeric96_t v = num(c.in);
    EXPECT_EQ(numericToInt64(&v, c.method, 4), c.want) << c.in;
    EXPECT_EQ(numericToLong(&v, c.method, 4), static_cast<int32_t>(c.want)) << c.in;
  }
  const Numeric96_t v = num("-1.50");
  EXPECT_EQ(numericToDouble(&v), -1.5);
  EXPECT_EQ(numericToLongDouble(&v), -1.5L);
  Numeric96_t max;
  numericMaxValue(&max);
  EXPECT_DOUBLE_EQ(numericToDouble(&max), 39614081257132168.796771975167);
}

TEST_F(NumericLayer, ToWords) {
  uint32_t w[5];
  // The marker value reveals whether words were written; a null source must leave them untouched.
  auto fill = [&] { std::fill(std::begin(w), std::end(w), 0xABCDEF01u); };
  fill();
  const Numeric96_t null = nullValue();
  numericToWords(&null, 0, w, 4);
  EXPECT_EQ(w[0], 0xABCDEF01u);

  // Overflow keeps the low bits: 4294967296 with one decimal is 10 * 2^32, whose low word is 0.
  // The limit is the signed range, so 2147483648 overflows one word although its bits fit. A fifth
  // word is filled with the sign.
  struct {
    const char* in;
    int decimals, n;
    std::vector<uint32_t> want;
    int overflow;
    const char* message;
  } cases[] = {
      {"1.5", 2, 4, {0, 0, 0, 150}, 0, ""},
      {"-1", 0, 5, {~0u, ~0u, ~0u, ~0u, ~0u}, 0, ""},
      {"-1", 0, 2, {~0u, ~0u}, 0, ""},
      {"1.235", 2, 1, {124}, 0, ""},
      {"2147483648", 0, 1, {0x80000000u}, 1, "overflow in assignment to int32"},
      {"4294967296", 1, 1, {0}, 1, "overflow in assignment to int32(1)"},
      {"10737418240", 0, 1, {0x80000000u}, 2, "overflow in assignment to int32"},
      {"-9223372036854775808", 0, 2, {0x80000000u, 0}, 0, ""},
  };
  for (const auto& c : cases) {
    reports() = NumericReports{};
    fill();
    const Numeric96_t v = num(c.in);
    numericToWords(&v, c.decimals, w, c.n);
    EXPECT_EQ(std::vector<uint32_t>(w, w + c.n), c.want) << c.in;
    EXPECT_EQ(reports().overflow, c.overflow) << c.in;
    if (c.overflow) {
      EXPECT_EQ(reports().message, c.message);
    }
  }
}

// Conversion aims at short decimal text rather than the exact binary value, so 0.1 stays "0.1" and
// 1/3 stops after 16 digits.
TEST_F(NumericLayer, FromFloating) {
  struct {
    double in;
    const char* want;
  } cases[] = {{0.1, "0.1"},
               {-0.125, "-0.125"},
               {123.0, "123"},
               {2.5, "2.5"},
               {0.0, "0"},
               {1.0 / 3, "0.3333333333333333"},
               {1e20, "100000000000000000000"}};
  Numeric96_t v;
  for (const auto& c : cases) {
    numericFromDouble(&v, c.in);
    EXPECT_EQ(str(v), c.want) << c.in;
  }
  numericFromLongDouble(&v, 0.1L);
  EXPECT_EQ(str(v), "0.1");
  // Values beyond 96 bits, infinity and NaN all take the same path: a NaN result and one overflow
  // report with op 7, whose text is "conversion".
  for (double bad : {1e30, -1e30, double(INFINITY), double(NAN)}) {
    reports() = NumericReports{};
    numericFromDouble(&v, bad);
    EXPECT_EQ(v.state, kNumericNaN) << bad;
    EXPECT_EQ(reports().overflow, 1) << bad;
    EXPECT_EQ(reports().op, 7) << bad;
  }
}

TEST_F(NumericLayer, PowNegateAbs) {
  struct {
    const char* a;
    int n;
    const char* want;
  } cases[] = {{"1.1", 2, "1.21"}, {"2", -2, "0.25"}, {"-3", 3, "-27"},
               {"5.5", 0, "1"},    {"2", 10, "1024"}, {"-1.5", 1, "-1.5"}};
  Numeric96_t out;
  for (const auto& c : cases) {
    const Numeric96_t a = num(c.a);
    numericPow(&out, &a, c.n);
    EXPECT_EQ(str(out), c.want) << c.a << "^" << c.n;
  }
  const Numeric96_t zero = num("0");
  // A negative power divides, so a zero base is reported as a division by zero.
  numericPow(&out, &zero, -1);
  EXPECT_EQ(reports().divByZero, 1);

  const Numeric96_t a = num("-1.50");
  numericAbs(&out, &a);
  EXPECT_EQ(str(out), "1.50");
  numericNegate(&out, &a);
  EXPECT_EQ(str(out), "1.50");
  const Numeric96_t null = nullValue();
  numericNegate(&out, &null);
  EXPECT_EQ(out.state, kNumericNull);
}

// Runs without the fixture, so the library's default handlers are in place, and these throw for
// overflow and division by zero.
TEST(NumericDefaults, OverflowAndDivisionThrowCopies) {
  const Numeric96_t max = num("39614081257132168796771975167"), one = num("1"), zero = num("0");
  Numeric96_t out;
  try {
    numericAdd(&out, &max, &one);
    FAIL() << "no overflow";
  } catch (const Numeric96OverflowErr& e) {
    EXPECT_STREQ(e.what(), "overflow in addition");
    EXPECT_EQ(e.op, 1);
    EXPECT_EQ(e.numericErrOpText(), "+");
    EXPECT_EQ(str(e.a), "39614081257132168796771975167");
    EXPECT_EQ(str(e.b), "1");
  }
  try {
    numericDiv(&out, &one, &zero);
    // Caught through the base class; the cast checks that the thrown object kept its full type.
    FAIL() << "no division error";
  } catch (const KTException& e) {
    EXPECT_STREQ(e.what(), "divide by zero");
    EXPECT_NE(dynamic_cast<const Numeric96DivByZeroErr*>(&e), nullptr);
  }
  const Numeric96_t half = num("0.5");
  // The exact product ends in 583.5, which no longer fits with its decimal, so it is rounded to
  // 584.
  numericMul(&out, &max, &half);  // inexact is silent by default
  EXPECT_EQ(str(out), "19807040628566084398385987584");
}

TEST(NumericDefaults, OpTextsCopiesAndFlag) {
  const char* texts[] = {"=", "+", "-", "*", "/", "pow", "pow10", "conversion", ""};
  const Numeric96_t v = num("2.5");
  for (int op = 0; op < 9; ++op)
    EXPECT_EQ(Numeric96InexactErr("m", op, v, v).numericErrOpText(), texts[op]);
  // An op outside the table must give an empty text instead of reading past it.
  EXPECT_EQ(Numeric96InexactErr("m", -1, v, v).numericErrOpText(), "");
  const Numeric96OverflowErr e("over", 3, v, num("1"));
  const Numeric96OverflowErr copy(e);
  EXPECT_STREQ(copy.what(), "over");
  EXPECT_EQ(copy.op, 3);
  EXPECT_EQ(std::memcmp(&copy.a, &e.a, 16), 0);
  EXPECT_EQ(std::memcmp(&copy.b, &e.b, 16), 0);

  // The mode is global to the process, so it is set back to 1 for the tests that follow.
  EXPECT_EQ(numericGetPortableMode(), 1);
  numericSetPortableMode(0);
  EXPECT_EQ(numericGetPortableMode(), 0);
  numericSetPortableMode(1);
  // Setting a handler returns the previous one. After the null handler, numericRegisterHandlers
  // must bring the throwing one back, which the last call proves while also restoring the start
  // state.
  NumericOverflowHandler old = numericSetOverflowHandler(nullptr);
  EXPECT_EQ(old, numericThrowOverflow);
  numericRegisterHandlers();
  EXPECT_EQ(numericSetOverflowHandler(old), numericThrowOverflow);
}

}  // namespace
