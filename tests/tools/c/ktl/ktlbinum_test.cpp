// The number, money, bit and special-value built-ins of the "system"
// module, run from scripts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "ktl/ktlbuiltins.h"
#include "ktlbitest.h"
#include "kttest.h"

namespace {

using ktltest::ScriptRow;

// Scripts exercise the number built-ins, and their printed text is compared with what is expected;
// since many types print alike, ValType is printed as well to show which type came back. Some
// tests set a field of st, such as moneyMode, before the run to change how the conversions behave.
// Rounding of doubles is also checked on random values against the same formula in Python.
// RandomScale calls ktlRandomScale directly, without a script, to reach inputs the generator
// seldom gives.
class NumBuiltins : public ktltest::BuiltinTest {
 protected:
  // An uncaught error shows as "!code text" after whatever was printed before it. A row expecting
  // "a" and then "!38" thus proves that the error came at that statement and that the next one did
  // not run.
  void expectRows(std::initializer_list<ScriptRow> rows) {
    for (const ScriptRow& r : rows) EXPECT_EQ(run(r.source), r.out) << r.source;
  }
};

// The type codes seen here are 2 for money, 3 for double, 27 for decimal, 28 for numeric and 29
// for BigInt. The L forms give the same types as the plain ones. A BOOL is not converted to a
// number: it raises error 38, which names the wanted type and then the given one.
TEST_F(NumBuiltins, ConversionsGiveTheirTypesOrError38) {
  expectRows({
      {"PrintLn(Int(\"12\"), \" \", ValType(BigInt(5)), \" \", ValType(Double(1)), \" \", "
       "ValType(DoubleL(1)), \" \", ValType(Numeric(\"1.5\")), \" \", Numeric(\"12.5\"));",
       "12 29 3 3 28 12.50\r\n"},
      // With the money-to-double flag clear INTEGER 5 reads as 5 hundredths.
      {"PrintLn(Money(5), \" \", ValType(Money(5)), \" \", ValType(MoneyL(5)), \" \", "
       "ValType(Decimal(1)), \" \", Money(Money(\"1.5\")));",
       "0.05 2 2 27 1.50\r\n"},
      {"PrintLn(\"a\"); VAR x = Int(TRUE); PrintLn(\"b\");", "a\r\n!38 (INTEGER <- BOOL)"},
      {"VAR x = Double(TRUE);", "!38 (DOUBLE <- BOOL)"},
  });
}

TEST_F(NumBuiltins, MoneyMode2MakesTheMoneyConversionsNumeric) {
  // Has to be set before the run. The same calls gave types 2 and 27 in the test above and now all
  // give 28, though 1.5 prints the same.
  st->moneyMode = 2;
  expectRows({
      {"PrintLn(ValType(Money(5)), \" \", ValType(MoneyL(5)), \" \", ValType(Decimal(1)), \" \", "
       "Money(\"1.5\"));",
       "28 28 28 1.50\r\n"},
  });
}

// Sqrt(-1) == Sqrt(-1) is False because a NaN is not equal even to itself, so the row detects it
// without relying on how it is printed. A text that holds a number is converted first, so
// Sqrt("2.25") is 1.5.
TEST_F(NumBuiltins, MathematicsGivesWhatTheCFunctionsGive) {
  expectRows({
      {"PrintLn(Exp(0), \" \", Log(Exp(2)), \" \", Log10(1000), \" \", Sqrt(\"2.25\"), \" \", "
       "Pow(2, 10), "
       "\" \", Pow(\"9\", 0.5), \" \", ValType(Exp(DoubleL(1))));",
       "1.0000 2.0000 3.0000 1.5000 1024.0000 3.0000 3\r\n"},
      // Domain errors are no runtime errors.
      {"PrintLn(Log(0), \" \", Exp(1000), \" \", Sqrt(-1) == Sqrt(-1), \" \", Log(-1) == Log(-1));",
       "-inf inf False False\r\n"},
      {"VAR x = Sqrt(TRUE);", "!38 (DOUBLE <- BOOL)"},
  });
}

// Halves of a DOUBLE go away from zero: 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) =
// -3. Negative places round to the left of the point: 1234.5 at -2 is floor(12.345 + 0.5) = 12
// hundreds. For NUMERIC, method 3 sends halves to the even digit (2.345 to 2.34, 2.355 to 2.36),
// method 1 rounds 2.341 up to 2.35, and method 2 cuts -2.349 to -2.30.
TEST_F(NumBuiltins, RoundingByType) {
  expectRows({
      // DOUBLE: floor(x p + 0.5) / p or ceil(x p - 0.5) / p.
      {"PrintLn(Round(2.5, 0), \" \", Round(-2.5, 0), \" \", Round(0.125, 2), \" \", Round(1234.5, "
       "-2), "
       "\" \", Round(\"2.5\", BigInt(0)), \" \", Round(7, 0));",
       "3.0000 -3.0000 0.1300 1200.0000 3.0000 7.0000\r\n"},
      {"VAR x = Round(2.5);", "!38 (INTEGER <- UNDEFINED)"},
      // NUMERIC: n decimals (2 by default) by the method given.
      {"PrintLn(Round(Numeric(\"2.345\")), \" \", Round(Numeric(\"2.345\"), 2, 3), \" \", "
       "Round(Numeric(\"2.355\"), 2, 3), \" \", Round(Numeric(\"2.341\"), 2, 1), \" \", "
       "Round(Numeric(\"-2.349\"), 1, 2));",
       "2.35 2.34 2.36 2.35 -2.30\r\n"},
      // MONEY: two decimals, or none when n is 0; DECIMAL n decimals, 0 by default.
      {"PrintLn(Round(Money(\"12.345\")) == Money(\"12.35\"), \" \", Round(Money(\"12.5\"), 0), \" "
       "\", "
       "Round(Money(\"12.5\"), 1) == Money(\"12.5\"), \" \", Round(Money(\"-12.5\"), 0), \" \", "
       "Round(Decimal(\"1.5\")), \" \", Round(Decimal(\"1.2345\"), 2), \" \", "
       "ValType(Round(Decimal(\"1.5\"))));",
       "True 13.00 True -13.00 2.0000 1.2300 27\r\n"},
      {"PrintLn(floor(2.7), \" \", floor(-2.5), \" \", floor(DoubleL(-0.5)), \" \", floor(5), \" "
       "\", "
       "floor(Money(\"1.235\")), \" \", floor(Numeric(\"1.235\")), \" \", ValType(floor(\"x\")));",
       "2.0000 -3.0000 -1.0000 0.0000 1.24 1.24 3\r\n"},
  });
}

// Round of DOUBLE against the same formula evaluated by Python in doubles.
TEST_F(NumBuiltins, RoundAgreesWithPythonsDoubles) {
  std::mt19937 random(93);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  // Covers both branches of the formula: up to six decimals, and with negative places tens,
  // hundreds and thousands.
  std::uniform_int_distribution<int> places(-3, 6);
  std::ostringstream script, cases;
  // Seventeen significant digits bring a double back exactly, so the interpreter and Python start
  // from the same value. The stream's default of six would hand both a shortened one.
  script.precision(17);
  cases.precision(17);
  for (int i = 0; i < 400; ++i) {
    // Halves and short fractions are where the formula matters most.
    double x = value(random);
    // A quarter of the values end in .5, the tie at zero places, and another quarter have at most
    // three decimals, so ties at two places occur too. The other half stay as drawn.
    if (i % 4 == 0) x = std::floor(x) + 0.5;
    if (i % 4 == 1) x = std::round(x * 1000) / 1000;
    const int n = places(random);
    // The :0:17 format prints seventeen decimals; the usual four would hide the small differences
    // the judge looks for.
    script << "PrintLn(String(Round(" << x << ", " << n << "):0:17));\n";
    cases << x << " " << n << "\n";
  }
  const std::string out = run(script.str());
  // Python builds the power of ten by repeated squaring: for n = 5, binary 101, p takes 10 and
  // then 10000, making 100000. A negative n inverts the result, so -2 gives 0.01. The comparison
  // allows a relative difference of 1e-15, and the empty text expected means no case went beyond
  // it.
  EXPECT_EQ(ktltest::pythonJudge(cases.str(), out, R"PY(
import math, sys
got = got.split()
for case, text in zip(cases, got):
    if not case: continue
    x, n = case.split()
    x, n = float(x), int(n)
    p = 1.0
    base = 10.0
    k = abs(n)
    while k:
        if k & 1: p *= base
        base *= base
        k >>= 1
    if n < 0: p = 1 / p
    want = math.floor(x * p + 0.5) / p if x >= 0 else math.ceil(x * p - 0.5) / p
    if abs(float(text) - want) > abs(want) * 1e-15:
        print(case, "got", text, "want", repr(want))
)PY"),
            "");
}

// The result has the sign of the first argument: Mod(-7, 3) is -1 and Mod(7, -3) is 1. The least
// INTEGER and the least BigInt by -1 must give 0; a plain C++ % there overflows, which is
// undefined and can stop the program. An INTEGER beside a BigInt is widened, so the type is 29,
// and 7 by 2.5 leaves 2.
TEST_F(NumBuiltins, ModByTypePairs) {
  expectRows({
      {"PrintLn(Mod(-7, 3), \" \", Mod(7, -3), \" \", Mod(-2147483647 - 1, -1), \" \", "
       "Mod(BigInt(-9), BigInt(4)), \" \", Mod(ShiftBits(BigInt(1), 63), BigInt(-1)), \" \", "
       "Mod(BigInt(10), 4), \" \", ValType(Mod(BigInt(10), 4)));",
       "-1 1 0 -1 0 2 29\r\n"},
      {"PrintLn(Mod(7.5, 2), \" \", Mod(7, 2.5), \" \", Mod(DoubleL(-7.5), DoubleL(2)), \" \", "
       "Mod(Numeric(\"7.5\"), Numeric(\"2\")), \" \", Mod(Numeric(\"-7.5\"), 2));",
       "1.5000 2.0000 -1.5000 1.50 -1.50\r\n"},
      // No case even after the conversion: no result.
      {"PrintLn(Mod(\"a\", 1), \" \", Mod(TRUE, 1), \" \", Mod(Money(\"7\"), Money(\"2\")));",
       "Undefined Undefined Undefined\r\n"},
      {"PrintLn(\"a\"); VAR x = Mod(7, 0);", "a\r\n!42 divide by zero"},
      {"VAR x = Mod(BigInt(7), 0);", "!42 divide by zero"},
  });
}

// The least INTEGER has no positive counterpart in 32 bits, so Abs gives it back unchanged. Min
// and Max bring the pair to one type and return that type: Min(2, 3.0) prints 2.0000, and
// Min(BigInt(3), 2) is a BigInt although the smaller was an INTEGER. Min(TRUE, 1) does convert, to
// two BOOLs, and fails only at the comparison, as its error text shows.
TEST_F(NumBuiltins, AbsMinAndMax) {
  expectRows({
      {"PrintLn(Abs(-5), \" \", Abs(-2147483647 - 1), \" \", Abs(BigInt(-5)), \" \", Abs(-1.5), \" "
       "\", "
       "Abs(DoubleL(-2)), \" \", Abs(Money(\"-1.5\")), \" \", Abs(Numeric(\"-2.5\")), \" \", "
       "Abs(Decimal(1)), \" \", Abs(\"x\"));",
       "5 -2147483648 5 1.5000 2.0000 1.50 2.50 Undefined Undefined\r\n"},
      {"PrintLn(Min(2, 1.5), \" \", Min(2, 3.0), \" \", Max(2, 1.5), \" \", Max(\"a\", \"b\"), \" "
       "\", "
       "Min(\"a\", \"b\"), \" \", Min(BigInt(3), 2), \" \", ValType(Min(BigInt(3), 2)));",
       "1.5000 2.0000 2.0000 b a 2 29\r\n"},
      // No conversion: no result; no "<" for the pair: error 37.
      {"PrintLn(Min(TRUE, Time(1)), \" \", Max(Time(1), TRUE));", "Undefined Undefined\r\n"},
      {"VAR m = Min(TRUE, 1);", "!37 (BOOL < BOOL)"},
      {"VAR a = StrSplit2(\"a\", \",\"); VAR m = Min(a, a);", "!37 (OBJECT < OBJECT)"},
  });
}

// Each call returns the setting as it was before the call. An argument left out or of the wrong
// type changes nothing: SetDefPrec("x") answers 2, and the following call still finds 2.
TEST_F(NumBuiltins, SettingsAnswerTheOldValue) {
  expectRows({
      {"PrintLn(SetDefPrec(2)); PrintLn(1.5); PrintLn(SetDefPrec(\"x\")); PrintLn(SetDefPrec(4));",
       "4\r\n1.50\r\n2\r\n2\r\n"},
      {"PrintLn(SetDefMoneyPrec(3)); PrintLn(SetDefMoneyPrec()); PrintLn(SetDefMoneyPrec(2));",
       "2\r\n3\r\n3\r\n"},
      // Every run starts with the auto-floor flag set.
      {"PrintLn(SetAutoMoneyFloor(TRUE)); PrintLn(SetAutoMoneyFloor(1)); "
       "PrintLn(SetAutoMoneyFloor(FALSE)); PrintLn(SetAutoMoneyFloor());",
       "True\r\nTrue\r\nTrue\r\nFalse\r\n"},
  });
}

// In binary 12 is 1100 and 10 is 1010, which gives 1000, 1110 and 0110 for and, or and xor. An
// INTEGER is widened with its sign, so -1 and BigInt(255) give 255. A shift of an INTEGER uses the
// count modulo 32, so 33 moves by one, and right shifts keep the sign. A BigInt's count is not
// reduced: 64 to the left leaves 0, and 70 to the right leaves -1 of -1.
TEST_F(NumBuiltins, BitOperations) {
  expectRows({
      {"PrintLn(AndBits(12, 10), \" \", CheckBits(12, 10), \" \", OrBits(12, 10), \" \", "
       "XorBits(12, 10), "
       "\" \", AndBits(-1, BigInt(255)), \" \", ValType(OrBits(1, BigInt(2))), \" \", "
       "AndBits(BigInt(3), BigInt(1)), \" \", ValType(XorBits(BigInt(3), BigInt(1))), \" \", "
       "OrBits(1.5, 1));",
       "8 8 14 6 255 29 0 1 0\r\n"},
      {"PrintLn(NotBits(0), \" \", NotBits(BigInt(0)), \" \", ValType(NotBits(BigInt(0))), \" \", "
       "NotBits(\"x\"));",
       "-1 -1 29 0\r\n"},
      {"PrintLn(ShiftBits(1, 33), \" \", ShiftBits(-8, -1), \" \", ShiftBits(-8, -33), \" \", "
       "ShiftBits(1, 31), \" \", ShiftBits(5, -2147483647 - 1));",
       "2 -4 -4 -2147483648 5\r\n"},
      {"PrintLn(ShiftBits(BigInt(1), 40), \" \", ShiftBits(1, BigInt(40)), \" \", ShiftBits(3, "
       "BigInt(1)), "
       "\" \", ShiftBits(BigInt(-1), -70), \" \", ShiftBits(BigInt(1), 64), \" \", "
       "ShiftBits(BigInt(256), -4), \" \", ShiftBits(BigInt(1), BigInt(1)), \" \", ShiftBits(1.5, "
       "1));",
       "1099511627776 0 6 -1 0 16 0 0\r\n"},
      {"PrintLn(TestBits(5, 2), \" \", TestBits(BigInt(5), 2), \" \", TestBits(BigInt(5), 1), \" "
       "\", "
       "TestBits(5, BigInt(2)), \" \", TestBits(BigInt(5), 64), \" \", TestBits(-1, BigInt(63)), "
       "\" \", "
       "TestBits(BigInt(5), BigInt(2)));",
       "False True False True False True False\r\n"},
  });
}

// The loop asks for the zero value of every code from 0 to 30 and prints the type that came back;
// a code without one gives 0, and code 4 gives money, 2. In the second row the text "1" is not
// taken as a code. "262626" is type 26 three times, so only the printed text tells the special
// values apart, and "160" is the codes 1, 6 and 0.
TEST_F(NumBuiltins, TypeCodesZeroValuesAndSpecialValues) {
  expectRows({
      {"VAR c = 0; WHILE (c < 31) Print(ValType(ZeroValue(c)), \" \"); c = c + 1; END; PrintLn();",
       "0 1 2 3 2 5 6 0 0 9 10 0 0 0 0 0 0 0 0 0 0 0 0 23 0 0 0 27 28 29 0 \r\n"},
      {"PrintLn(ZeroValue(1), \"|\", ZeroValue(2), \"|\", ZeroValue(6), \"|\", ZeroValue(28), "
       "\"|\", "
       "ZeroValue(\"1\"), \"|\", ZeroValue(9) == Date(0, 0, 0, FALSE), \"|\", ZeroValue(10) == "
       "Time(0));",
       "0|0.00||0.00|Undefined|True|True\r\n"},
      {"PrintLn(ValType(NullVal()), ValType(OptVal()), ValType(NullObj()), \" \", NullVal(), "
       "\"|\", "
       "OptVal(), \"|\", NullObj(), \"|\", ValType(1), ValType(\"\"), ValType());",
       "262626 Special value 0|Special value 1|Special value 3|160\r\n"},
  });
}

// Random(n) stays within 0..n-1 whatever the generator's range.
TEST(RandomScale, DrawsStayBelowN) {
  // A fixed seed makes the draws the same on every run with one C library.
  std::srand(93);
  // The limits lie on both sides of 32768, the divisor of the scaling, and end at the largest
  // int32_t, where a 32-bit product would overflow.
  const int32_t limits[] = {1, 2, 10, 32767, 32768, 100000, INT32_MAX};
  for (const int32_t n : limits) {
    // Each starts at the opposite extreme, so the first draw replaces both.
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (int i = 0; i < 100000; ++i) {
      const int32_t r = ktlRandomScale(std::rand(), n);
      low = std::min(low, r);
      high = std::max(high, r);
    }
    EXPECT_GE(low, 0) << n;
    EXPECT_LT(high, n) << n;
    // The largest 15-bit draw must stay below n: for n = 10 it is 327670 / 32768 = 9. The product
    // is taken in 64 bits because 32767 * 100000 is already too large for 32.
    EXPECT_EQ(ktlRandomScale(0x7FFF, n), int32_t(int64_t(32767) * n / 32768)) << n;
    // RAND_MAX differs between C libraries; a draw at its top must scale like 0x7FFF and not go
    // past n.
    EXPECT_EQ(ktlRandomScale(RAND_MAX, n), ktlRandomScale(0x7FFF, n)) << n;
  }
}

// The script counts the bad draws itself, so one printed 0 covers 2000 rounds. Random("x") has no
// usable limit and falls back to 32767, giving at most 32766. Limits 1 and 0 both give 0, the
// latter without a divide error.
TEST_F(NumBuiltins, RandomDefaultsTo32767) {
  EXPECT_EQ(
      run("VAR i = 0; VAR bad = 0; WHILE (i < 2000) VAR r = Random(10); VAR d = Random(\"x\"); "
          "IF ((r < 0) OR (r > 9) OR (d < 0) OR (d > 32766)) bad = bad + 1; END; i = i + 1; END; "
          "PrintLn(bad, \" \", Random(1), \" \", Random(0));"),
      "0 0 0\r\n");
}

}  // namespace
