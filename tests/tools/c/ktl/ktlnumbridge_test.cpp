// The numeric bridge: results against Python's decimal module, the
// translation of the library's exceptions into errors 64 and 5, the NUMERIC
// pool, and the cell operations that answer 0.
#include "ktl/ktlnumbridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

using ktltest::numericCell;

// Checks the money and NUMERIC functions in two ways. For arithmetic, the tests write one line per
// operation with its operands and the result they got, and the fixture hands these lines to a
// Python script that recomputes them and prints the ones it disagrees with, so an empty answer
// means agreement. For failures, the tests run a call under ktlGuarded and look at the trap code,
// the error object and the output value. Money and NUMERIC inputs are mostly built from text by
// two small helpers, and the fixture's shared state supplies the money mode and flags that change
// some results.
FDecimal_t money(const char* text) {
  FDecimal_t v{};
  ktlMoneyFromStr(text, &v);
  return v;
}

// Goes straight to the NUMERIC parser instead of through ktlNumFromStr, so operands do not depend
// on the bridge being tested.
Numeric96_t numeric(const char* text) {
  Numeric96_t n;
  numericParse(&n, text);
  return n;
}

// Adds the Python judge to the state fixture. Tests change flags on the shared st, and the calls
// that follow depend on them.
class Bridge : public ktltest::StateTest {
 protected:
  // Asks Python's decimal module to judge each line "op a b result": it
  // prints the lines it does not agree with.
  std::string judge(const std::string& lines) {
    // The script and its input both live in this directory, so it has to outlast the run below.
    kttest::TempDir dir;
    kttest::writeFile(dir.file("cases.txt"), lines);
    // The script splits each line into exactly four fields, so operations with one operand must
    // fill the unused place. Integer answers are compared as raw ten-thousandths and the others as
    // decimal values, which makes 12.50 equal to 12.5. An unknown operation counts as a
    // disagreement.
    kttest::writeFile(dir.file("judge.py"), R"PY(
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP, ROUND_DOWN
getcontext().prec = 80
R = Decimal(10000)
def trunc(x): return x.to_integral_value(rounding=ROUND_DOWN)
def half_up(x, places): return x.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
def sign(x): return (x > 0) - (x < 0)
def money_mul(a, b):   # the library's product: moved by 5 away from zero, cut
    p = Decimal(a) * Decimal(b)
    return int(trunc((p + 5 * sign(p)) / R))
def money_div(a, b):
    n = Decimal(a) * R
    return int(trunc((n + 5 * sign(n)) / Decimal(b)))
for line in open(sys.argv[1]):
    op, a, b, got = line.split()
    if op == "parse": want = int(half_up(Decimal(a), 4) * R)
    elif op == "mul": want = money_mul(int(a), int(b))
    elif op == "div": want = money_div(int(a), int(b))
    elif op == "divfloor": want = int(half_up(Decimal(money_div(int(a), int(b))) / R, 2) * R)
    elif op == "round": want = int(half_up(Decimal(int(a)) / R, int(b)) * R)
    elif op == "nadd": want = Decimal(a) + Decimal(b)
    elif op == "nsub": want = Decimal(a) - Decimal(b)
    elif op == "nmul": want = Decimal(a) * Decimal(b)
    elif op == "ndiv": want = Decimal(a) / Decimal(b)
    elif op == "nmod": want = Decimal(a) - trunc(Decimal(a) / Decimal(b)) * Decimal(b)
    elif op == "nround": want = half_up(Decimal(a), int(b))
    elif op == "tomoney": want = int(half_up(Decimal(a), 4) * R)
    else: want = None
    if isinstance(want, int): ok = want == int(got)
    else: ok = want is not None and Decimal(got) == want
    if not ok: print(line.strip(), "want", want)
)PY");
    std::string out;
    // The exit status is checked separately, because a script that fails before printing a
    // disagreement could otherwise pass for agreement.
    EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("cases.txt")}, &out),
              0);
    return out;
  }
};

TEST_F(Bridge, MoneyResultsAgreeWithPythonsDecimal) {
  std::ostringstream lines;
  // The fifth decimal decides the rounding: 1.23455 becomes 12346 and -1.23455 becomes -12346,
  // halves going away from zero. The "-" stands in for the second operand.
  for (const char* text : {"1.23455", "-1.23455", "0.00004", "0.00005", "12.3", "-0.99995",
                           "922337203685477.5807", "3.14159"})
    lines << "parse " << text << " - " << money(text).value << '\n';
  // Raw amounts, so 123456 is 12.3456. The pair {1, 99999} shows the small shift in the product:
  // 99999 + 5 = 100004, which is cut to 10 after dividing by 10000, where plain truncation would
  // give 9.
  const int64_t pairs[][2] = {{123456, 75000}, {-123456, 75000}, {10001, 10001},
                              {33333, 30000},  {1, 99999},       {-99999999, 123},
                              {100000, 30000}, {20000, -30000},  {7, 20000}};
  // With the flag off, ktlMoneyDivAuto must follow the same formula as ktlMoneyDiv.
  st->moneyAutoFloor = 0;
  for (const auto& p : pairs) {
    FDecimal_t out;
    ktlMoneyMul({p[0]}, {p[1]}, &out);
    lines << "mul " << p[0] << ' ' << p[1] << ' ' << out.value << '\n';
    ktlMoneyDivAuto({p[0]}, {p[1]}, &out);
    lines << "div " << p[0] << ' ' << p[1] << ' ' << out.value << '\n';
  }
  // With the flag on, ktlMoneyDivAuto also rounds the quotient to two decimals, while ktlMoneyDiv
  // keeps four. For 100000 / 30000 that gives 33300 against 33333.
  st->moneyAutoFloor = 1;
  for (const auto& p : pairs) {
    FDecimal_t out;
    ktlMoneyDivAuto({p[0]}, {p[1]}, &out);
    lines << "divfloor " << p[0] << ' ' << p[1] << ' ' << out.value << '\n';
    ktlMoneyDiv({p[0]}, {p[1]}, &out);
    lines << "div " << p[0] << ' ' << p[1] << ' ' << out.value << '\n';
  }
  // The first two values lie on either side of a half: at 2 places 12.3450 gives 12.35 and 12.3449
  // gives 12.34. The last one carries into the units: 9.9995 at 3 places gives 10.
  for (int64_t raw : {123450, 123449, -123450, 5, -5, 99995})
    for (int places : {0, 1, 2, 3}) {
      FDecimal_t out;
      ktlMoneyRound({raw}, places, &out);
      lines << "round " << raw << ' ' << places << ' ' << out.value << '\n';
    }
  EXPECT_EQ(judge(lines.str()), "");
  EXPECT_EQ(ktlErrorCount(), 0);
}

TEST_F(Bridge, NumericResultsAgreeWithPythonsDecimal) {
  std::ostringstream lines;
  // The mixed signs matter for the remainder, which takes the sign of the left operand: -10 mod 3
  // is -1, and 7.25 mod -0.5 is 0.25.
  const char* pairs[][2] = {{"12.345", "0.655"},     {"-7.5", "2"}, {"0.0000000001", "3.25"},
                            {"123456789012.5", "8"}, {"-10", "3"},  {"7.25", "-0.5"}};
  for (const auto& p : pairs) {
    const Numeric96_t a = numeric(p[0]), b = numeric(p[1]);
    Numeric96_t out;
    ktlNumAdd(&a, &b, &out);
    lines << "nadd " << p[0] << ' ' << p[1] << ' ' << numericToString(&out) << '\n';
    ktlNumSub(&a, &b, &out);
    lines << "nsub " << p[0] << ' ' << p[1] << ' ' << numericToString(&out) << '\n';
    ktlNumMul(&a, &b, &out);
    lines << "nmul " << p[0] << ' ' << p[1] << ' ' << numericToString(&out) << '\n';
    ktlNumMod(&a, &b, &out);
    lines << "nmod " << p[0] << ' ' << p[1] << ' ' << numericToString(&out) << '\n';
  }
  // These quotients end after a few digits (0.125, -30, -30864.19725), so they can be compared
  // exactly. A repeating quotient would differ from Python's 80 digits.
  for (const auto& p : {std::pair{"1", "8"}, {"-7.5", "0.25"}, {"123456.789", "-4"}}) {
    const Numeric96_t a = numeric(p.first), b = numeric(p.second);
    Numeric96_t out;
    ktlNumDiv(&a, &b, &out);
    lines << "ndiv " << p.first << ' ' << p.second << ' ' << numericToString(&out) << '\n';
  }
  for (const char* text : {"2.345", "-2.345", "2.3449", "0.005"}) {
    const Numeric96_t a = numeric(text);
    Numeric96_t out;
    ktlNumRound2(&a, &out);
    lines << "nround " << text << " 2 " << numericToString(&out) << '\n';
    FDecimal_t m;
    // The added digits force rounding at the fourth decimal: 2.345 becomes 2.34555 and then 23456
    // raw.
    const Numeric96_t longer = numeric((std::string(text) + "55").c_str());
    ktlNumToMoney(&longer, &m);
    lines << "tomoney " << text << "55 - " << m.value << '\n';
  }
  EXPECT_EQ(judge(lines.str()), "");
}

TEST_F(Bridge, LibraryFailuresArriveAsErrorSixtyFour) {
  Numeric96_t big, out;
  numericMaxValue(&big);
  // Squaring the largest value cannot fit. ktlGuarded returns the trap code, so the failure can be
  // examined here.
  const int32_t trapped = ktlGuarded([&] { ktlNumMul(&big, &big, &out); });
  EXPECT_EQ(trapped, kTrapRuntimeError);
  EXPECT_EQ(ktlErrObj()->code, 64);
  EXPECT_NE(std::string(ktlErrObj()->text), "") << "the library's message";

  // The calls capture m and out by reference, so both are declared before the rows and outlive
  // them.
  struct Row {
    const char* what;
    std::function<void()> call;
  };
  FDecimal_t m;
  const Row rows[] = {
      {"money overflow", [&] { ktlMoneyMul({INT64_MAX}, {20000}, &m); }},
      {"money division by zero", [&] { ktlMoneyDiv({10000}, {0}, &m); }},
      {"money text too large", [&] { ktlMoneyFromStr("99999999999999999999", &m); }},
      {"numeric division by zero",
       [&] {
         const Numeric96_t one = numeric("1"), zero = numeric("0");
         ktlNumDiv(&one, &zero, &out);
       }},
      {"numeric to money overflow",
       [&] {
         // 1e20 units would need 1e24 raw, far above the 64-bit limit of about 9.2e18.
         const Numeric96_t huge = numeric("100000000000000000000");
         ktlNumToMoney(&huge, &m);
       }},
      {"packed overflow",
       [&] {
         // Fifteen bytes hold 29 digits and a sign. This value has 29 digits before the point and
         // needs four more for the scale.
         const Numeric96_t wide = numeric("12345678901234567890123456789");
         char packed[15];
         ktlNumToBtrDecimal(packed, &wide, 4);
       }},
      {"extended beyond 64 bits",
       [&] {
         Ext80 e;
         ext80FromDouble(1e30, &e);
         ktlNumFromExt80Minor(&e, &out);
       }},
      {"money text of the largest value at 0 decimals",
       [&] {
         // Rounding 922337203685477.5807 up to whole units needs 9223372036854780000 raw, which is
         // just above INT64_MAX.
         char text[32];
         ktlMoneyToStr({INT64_MAX}, text, 0, 0, 0);
       }},
  };
  for (const Row& r : rows) {
    // Clears the previous row's error, so the 64 found below belongs to this row.
    ktlErrObjReset();
    EXPECT_EQ(ktlGuarded(r.call), kTrapRuntimeError) << r.what;
    EXPECT_EQ(ktlErrObj()->code, 64) << r.what;
  }
}

TEST_F(Bridge, OutsideATrapTheCallReturnsZeroAndNoExceptionLeaves) {
  Numeric96_t big, out;
  numericMaxValue(&big);
  EXPECT_NO_THROW(ktlNumMul(&big, &big, &out));
  EXPECT_TRUE(ktlNumIsZero(&out));
  // Starts at 7, so the 0 below shows that the failed call stored a result.
  FDecimal_t m{7};
  EXPECT_NO_THROW(ktlMoneyDiv({1}, {0}, &m));
  EXPECT_EQ(m.value, 0);
  EXPECT_EQ(ktlErrorCount(), 2);
}

TEST_F(Bridge, WhileCompilingABadMoneyConstantIsErrorFive) {
  // The same text raises error 64 with a trap when this flag is off.
  st->compiling = 1;
  FDecimal_t m{7};
  EXPECT_EQ(ktlGuarded([&] { ktlMoneyFromStr("99999999999999999999", &m); }), 0)
      << "a compile error: compiling goes on";
  EXPECT_EQ(ktlErrObj()->code, 5);
  EXPECT_EQ(m.value, 0);
  EXPECT_EQ(host.sent({kMsgCompileError}).size(), 1u);
  st->compiling = 0;
}

TEST_F(Bridge, TextsAndConversions) {
  char text[40];
  // Width 9 and 2 decimals: -12.345 rounds to -12.35 and is padded on the left. With the last
  // argument 1, as in the calls below, the padding goes on the right.
  EXPECT_EQ(ktlMoneyToStr(money("-12.345"), text, 9, 2, 0), 9);
  EXPECT_STREQ(text, "   -12.35");
  EXPECT_EQ(ktlMoneyToStr(money("1.5"), text, 6, 4, 1), 6);
  EXPECT_STREQ(text, "1.5000");
  EXPECT_EQ(ktlMoneyToStr(money("1.5"), text, 8, 1, 1), 8);
  EXPECT_STREQ(text, "1.5     ");
  Numeric96_t n;
  ktlNumFromStr("-3.250", &n);
  EXPECT_EQ(ktlNumToStr(&n, text, sizeof text, 7, 1, 0), 7);
  EXPECT_STREQ(text, "   -3.3");

  ktlNumFromMoney(money("12.34"), &n);
  EXPECT_EQ(numericToString(&n), "12.3400");
  ktlNumFromIntMinor(1234, &n);
  EXPECT_EQ(numericToString(&n), "12.34");
  ktlNumFromInt64Minor(-5, &n);
  // The cast binds the temporary to a reference so that its address can be taken. It lives until
  // the end of the full expression, so the pointer must not be kept.
  EXPECT_TRUE(numericEqual(&n, &(const Numeric96_t&)numeric("-0.05")));
  Ext80 e;
  ext80FromDouble(12345.9, &e);
  ktlNumFromExt80Minor(&e, &n);
  EXPECT_TRUE(numericEqual(&n, &(const Numeric96_t&)numeric("123.45"))) << "truncated first";
  EXPECT_DOUBLE_EQ(ktlNumToDoubleMinor(&n), 12345.0);
  // Halves round away from zero in both directions: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(ktlNumToInt(&(const Numeric96_t&)numeric("2.5")), 3);
  EXPECT_EQ(ktlNumToInt64(&(const Numeric96_t&)numeric("-2.5")), -3);

  FDecimal_t m;
  ktlMoneyFromIntMinor(150, &m);
  EXPECT_EQ(m.value, 15000) << "150 hundredths";
  ktlMoneyFromInt(150, &m);
  EXPECT_EQ(m.value, 1500000);
  // The Minor forms count in hundredths: 1.5 hundredths is 0.015, or 150 raw. The two readings
  // below turn the same 150 back into 1.5 and 0.015.
  ktlMoneyFromDoubleMinor(1.5, &m);
  EXPECT_EQ(m.value, 150);
  EXPECT_DOUBLE_EQ(ktlMoneyToDoubleMinor({150}), 1.5);
  EXPECT_DOUBLE_EQ(ktlMoneyToDoubleUnits({150}), 0.015);
  m = money("1.2345");
  // Works in place on the raw amount: 12345 / 100 is cut to 123.
  ktlMoneyDiv100(&m);
  EXPECT_EQ(m.value, 123) << "FMoney of FDecimal: hundredths";
  ktlMoneyMulInt(money("1.5"), 3, &m);
  EXPECT_EQ(m.value, 45000);
  st->moneyAutoFloor = 1;
  // The flag applies to integer divisors too: 10 / 3 is rounded to 3.33, or 33300 raw.
  ktlMoneyDivInt(money("10"), 3, &m);
  EXPECT_EQ(m.value, 33300);
  ktlMoneyAbs(money("-2"), &m);
  EXPECT_EQ(m.value, 20000);

  Numeric96_t null;
  numericNull(&null);
  null.state = kNumericNull;
  // A null NUMERIC reads as zero, but a NaN does not.
  EXPECT_TRUE(ktlNumIsZero(&null));
  Numeric96_t nan;
  numericNaN(&nan);
  EXPECT_FALSE(ktlNumIsZero(&nan));
  EXPECT_TRUE(ktlMoneyLt(money("1"), money("2")));
  EXPECT_TRUE(ktlMoneyGt(money("3"), money("2")));
  EXPECT_TRUE(ktlNumGt(&(const Numeric96_t&)numeric("3"), &(const Numeric96_t&)numeric("2.99")));
}

TEST_F(Bridge, PackedDecimalsRoundTrip) {
  unsigned char packed[15];
  const Numeric96_t v = numeric("-1234.5678");
  // The scale of 4 is passed in both directions because the packed bytes hold digits and a sign,
  // but no position of the point.
  ktlNumToBtrDecimal(packed, &v, 4);
  Numeric96_t back;
  ktlNumFromBtrDecimal(packed, &back, 4);
  EXPECT_TRUE(numericEqual(&v, &back));
  // The low half of the last byte is the sign; 0xD is minus in packed decimal.
  EXPECT_EQ(packed[14] & 0x0F, 0x0D);
}

TEST_F(Bridge, AmountsInWords) {
  // The fraction buffer has room for two digits and the terminator.
  char out[256], fraction[3];
  ktlMoneyWords(money("21.05"), 0, out, sizeof out);
  EXPECT_EQ(std::string(out), kttest::iconvFromUtf8("CP866", "Двадцать один рубль 05 копеек"));
  ktlMoneyUnitsWords(money("2.5"), out, sizeof out, fraction);
  EXPECT_EQ(std::string(out), kttest::iconvFromUtf8("CP866", "Два"));
  EXPECT_STREQ(fraction, "50");
}

TEST_F(Bridge, ANumericRoundTripLeavesOnePoolEntry) {
  ScriptValue cell;
  ktlValInit(&cell);
  for (int i = 0; i < 3; ++i) {
    // Mode 2 makes ktlCellFromMoney build a NUMERIC cell; mode 1 further down turns the same cell
    // back into MONEY, which must give up its NUMERIC block.
    st->moneyMode = 2;
    ASSERT_EQ(ktlCellFromMoney(&cell, money("12.34")), 1);
    ASSERT_EQ(cell.type, kValNumeric);
    FDecimal_t m;
    ASSERT_EQ(ktlCellMoney(&cell, &m), 1);
    EXPECT_EQ(m.value, 123400);
    st->moneyMode = 1;
    ASSERT_EQ(ktlCellFromMoney(&cell, m), 1);
    EXPECT_EQ(cell.type, kValMoney);
    int pooled = 0;
    // A free block stores the pointer to the next one in its own first bytes, so the walk copies
    // it out with memcpy. A count of 0 would mean that the block was not returned, and a count
    // growing with each round that it was not reused.
    for (Numeric96_t* b = st->numericFree; b; std::memcpy(&b, b, sizeof b)) ++pooled;
    EXPECT_EQ(pooled, 1) << "round " << i;
  }
  ktlValClear(&cell);
}

TEST_F(Bridge, CellOperationsAnswerZeroInsteadOfRaising) {
  ScriptValue i = ktltest::intCell(5), n = numericCell("2.5");
  ScriptValue m = ktltest::moneyCell(kValMoney, 25000);
  Numeric96_t num;
  FDecimal_t r;
  double d = -1;
  // An INTEGER cell is refused by these three readers; they do not convert it.
  EXPECT_EQ(ktlCellNumeric(&i, &num), 0);
  EXPECT_EQ(ktlCellMoney(&i, &r), 0);
  EXPECT_EQ(ktlCellDouble(&i, &d), 0);
  EXPECT_EQ(ktlCellNumeric(&m, &num), 1);
  EXPECT_EQ(numericToString(&num), "2.5000");
  EXPECT_EQ(ktlCellDouble(&m, &d), 1);
  EXPECT_DOUBLE_EQ(d, 250.0) << "the FMoney reading";
  EXPECT_EQ(ktlCellDouble(&n, &d), 1);
  EXPECT_DOUBLE_EQ(d, 250.0) << "times 100 without the money-to-double flag";
  st->moneyToDouble = 1;
  EXPECT_EQ(ktlCellDouble(&n, &d), 1);
  EXPECT_DOUBLE_EQ(d, 2.5);

  ScriptValue huge = numericCell("100000000000000000000");
  EXPECT_EQ(ktlCellMoney(&huge, &r), 0);
  // Begins as a text, so a failed store must replace the old contents with UNDEFINED, not keep
  // them.
  ScriptValue target = ktltest::stringCell("old");
  EXPECT_EQ(ktlCellFromNumeric(&target, huge.n), 0);
  EXPECT_EQ(target.type, kValUndefined);
  EXPECT_EQ(ktlCellFromDouble(&target, 1e300), 0);
  EXPECT_EQ(target.type, kValUndefined);
  EXPECT_EQ(ktlErrorCount(), 0) << "nothing raised";

  EXPECT_EQ(ktlCellFromDouble(&target, 2.5), 1);
  EXPECT_EQ(target.type, kValMoney);
  EXPECT_EQ(target.i64, 250) << "2.5 hundredths";
  st->moneyMode = 2;
  st->moneyToDouble = 0;
  // Without the flag the double counts hundredths, so 250 is stored as 2.5 in NUMERIC form.
  EXPECT_EQ(ktlCellFromDouble(&target, 250), 1);
  ASSERT_EQ(target.type, kValNumeric);
  EXPECT_TRUE(numericEqual(target.n, &(const Numeric96_t&)numeric("2.5")));
  EXPECT_EQ(ktlCellFromNumeric(&target, n.n), 1);
  EXPECT_EQ(target.type, kValNumeric);
  for (ScriptValue* c : {&i, &n, &m, &huge, &target}) ktlValClear(c);
}

}  // namespace
