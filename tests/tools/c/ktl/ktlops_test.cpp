// Operators: the rule tables against their lists, the equality tables in
// every money mode, results and errors of each operator family, the
// promotion step, unary operators, the truth test and the typed set and
// get.
#include "ktl/ktlops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"

namespace {

using ktltest::bigCell;
using ktltest::dateCell;
using ktltest::describe;
using ktltest::doubleCell;
using ktltest::doubleLCell;
using ktltest::intCell;
using ktltest::numericCell;
using ktltest::stringCell;
using ktltest::timeCell;
using ktltest::typeNamed;

// A money cell of exactly the type, whatever the money mode (setting one
// from a native amount makes MONEYL MONEY, and NUMERIC in mode 2).
ScriptValue exactMoneyCell(int type, int64_t raw) {
  ScriptValue c;
  // The type is set directly and the raw amount stored next to it, so no conversion driven by the
  // mode can touch either.
  ktlValInitAs(&c, type);
  c.i64 = raw;
  return c;
}

using RuleKey = std::tuple<int, int, int>;  // mode, left, right

// "LEFT RIGHT" pairs separated by commas, "*" after a pair of mode 1.
std::vector<RuleKey> parseRules(const std::string& list) {
  std::vector<RuleKey> out;
  std::istringstream in(list);
  // Splitting at commas leaves a leading blank in each item after the first, which the >> below
  // skips. An item must hold two names, since r.back() needs a non-empty word.
  for (std::string item; std::getline(in, item, ',');) {
    std::istringstream words(item);
    std::string l, r;
    words >> l >> r;
    // The star is removed before the name lookup: "MONEY MONEY*" gives {1, MONEY, MONEY} and "DATE
    // INTEGER" gives {0, DATE, INTEGER}.
    const bool mode1 = r.back() == '*';
    if (mode1) r.pop_back();
    out.emplace_back(mode1 ? 1 : 0, typeNamed(l), typeNamed(r));
  }
  return out;
}

// Keeps the table's own order, so callers can check the sequence as well as the contents. When
// count stays 0, the loop never touches the rules pointer.
std::vector<RuleKey> rulesOf(int op) {
  int count = 0;
  const ScriptOpRule* rules = ktlOpRules(op, &count);
  std::vector<RuleKey> out;
  for (int i = 0; i < count; ++i) out.emplace_back(rules[i].mode, rules[i].left, rules[i].right);
  return out;
}

TEST(OpTables, ArithmeticLogicAndOrderRulesInTheirOrder) {
  // Shared by the four ordering operators, whose tables must be identical.
  const std::string order =
      "INTEGER INTEGER, DOUBLE DOUBLE, STRING STRING, DATE DATE, DOUBLEL DOUBLEL, TIME TIME, "
      "DATETIME DATETIME, NUMERIC NUMERIC, BIGINT BIGINT, MONEY MONEY*, MONEYL MONEYL*, "
      "DECIMAL DECIMAL*";
  const struct {
    int op;
    std::string rules;
  } tables[] = {
      {kOpAdd,
       "INTEGER INTEGER, DOUBLE DOUBLE, DOUBLEL DOUBLEL, STRING STRING, DATE INTEGER, TIME TIME, "
       "NUMERIC NUMERIC, MONEY MONEY*, MONEYL MONEYL*, DECIMAL DECIMAL*, BIGINT BIGINT, "
       "DATE BIGINT"},
      {kOpSub,
       "INTEGER INTEGER, DOUBLE DOUBLE, DOUBLEL DOUBLEL, DATE INTEGER, DATE DATE, TIME TIME, "
       "NUMERIC NUMERIC, MONEY MONEY*, MONEYL MONEYL*, DECIMAL DECIMAL*, BIGINT BIGINT, "
       "DATE BIGINT"},
      {kOpMul,
       "INTEGER INTEGER, DOUBLE DOUBLE, DOUBLEL DOUBLEL, NUMERIC NUMERIC, MONEY MONEY*, "
       "DECIMAL DECIMAL*, INTEGER MONEY*, MONEY INTEGER*, DECIMAL MONEY*, MONEY DECIMAL*, "
       "MONEYL MONEYL*, INTEGER MONEYL*, MONEYL INTEGER*, DOUBLE MONEYL*, MONEYL DOUBLE*, "
       "BIGINT BIGINT, BIGINT MONEY*, MONEY BIGINT*, BIGINT MONEYL*, MONEYL BIGINT*"},
      {kOpDiv,
       "INTEGER INTEGER, DOUBLE DOUBLE, DOUBLEL DOUBLEL, NUMERIC NUMERIC, MONEY MONEY*, "
       "MONEYL MONEYL*, DECIMAL DECIMAL*, MONEY INTEGER*, MONEY DECIMAL*, MONEYL INTEGER*, "
       "DOUBLE MONEYL*, MONEYL DOUBLE*, BIGINT BIGINT, MONEY BIGINT*, MONEYL BIGINT*"},
      {kOpLt, order},
      {kOpGt, order},
      {kOpLe, order},
      {kOpGe, order},
      {kOpAnd, "BOOL BOOL"},
      {kOpOr, "BOOL BOOL"},
  };
  // Comparing vectors makes the order of the rules part of the check; a rule that has moved fails
  // just like a missing one.
  for (const auto& t : tables) EXPECT_EQ(rulesOf(t.op), parseRules(t.rules)) << "op " << t.op;
  // Starts at -1, so the 0 below shows that the call sets the count even for an operator number
  // with no table.
  int count = -1;
  EXPECT_EQ(ktlOpRules(17, &count), nullptr);
  EXPECT_EQ(count, 0);
}

// The equality rules as sets: same-type pairs, the constant pairs, and the
// one pair the two tables hold in different modes.
std::set<RuleKey> equalityRules(bool equal) {
  std::set<RuleKey> want;
  for (const char* t :
       {"INTEGER", "DOUBLE", "STRING", "BOOL", "DATE", "DOUBLEL", "TIME", "DATETIME", "MEMADDR",
        "SPECVAL", "NUMERIC", "BIGINT", "UNDEFINED", "METHODREF", "OBJECT"})
    want.emplace(0, typeNamed(t), typeNamed(t));
  for (const char* t : {"MONEY", "MONEYL", "DECIMAL"}) want.emplace(1, typeNamed(t), typeNamed(t));
  // The tables have a separate row for each operand order, so a mixed pair adds two rules.
  auto bothWays = [&](int mode, int a, int b) {
    want.emplace(mode, a, b);
    want.emplace(mode, b, a);
  };
  const int undef = kValUndefined, special = kValSpecVal;
  for (const int t : {kValInteger, kValBigInt}) bothWays(0, kValObject, t);
  // Each of these 18 types is paired with UNDEFINED and with SPECVAL in both orders, which gives
  // 72 rules.
  const std::vector<int> common = {
      kValInteger,    kValDouble,     kValBool,    kValDate,      kValDoubleL,  kValTime,
      kValDateTime,   kValObject,     kValString,  kValBtFileRef, kValStrucRef, kValArrayRef,
      kValTxtFileRef, kValDbfFileRef, kValMemAddr, kValMethodRef, kValNumeric,  kValBigInt};
  for (const int t : common) bothWays(0, undef, t), bothWays(0, special, t);
  bothWays(0, undef, special);
  bothWays(0, undef, kValProcRef);
  for (const int t : {kValMoney, kValMoneyL, kValDecimal})
    bothWays(1, undef, t), bothWays(1, special, t);
  // In the != table, UNDEFINED on the left of MONEYL has mode 0 instead of 1. The reverse pair
  // keeps mode 1, and swapping one rule for another leaves the total at 110.
  if (!equal) {
    want.erase({1, undef, kValMoneyL});
    want.emplace(0, undef, kValMoneyL);
  }
  return want;
}

TEST(OpTables, EqualityTablesHoldTheirHundredAndTenRules) {
  for (const bool equal : {true, false}) {
    const std::vector<RuleKey> got = rulesOf(equal ? kOpEq : kOpNe);
    EXPECT_EQ(got.size(), 110u);
    // Order is ignored here, unlike in the previous test. Since a set would hide repeated rules,
    // its size is compared with that of the vector first.
    const std::set<RuleKey> set(got.begin(), got.end());
    EXPECT_EQ(set.size(), got.size()) << "no pair twice";
    EXPECT_EQ(set, equalityRules(equal));
  }
}

// Turns the outcome of an operator into text, so that results and errors can be compared with the
// same kind of expected string. Both helpers take over the cells passed to them and clear them, so
// a caller must hand in fresh cells and not clear them again.
class Ops : public ktltest::RunTest {
 protected:
  // The operator on copies of the cells under a trap: the result described,
  // or "error N".
  std::string apply(int op, ScriptValue l, ScriptValue r) {
    // Each run starts without an error code or count left by the run before.
    ktlErrObj()->code = 0;
    st->errorCount = 0;
    // The operator writes its result into the left cell, which is why l is described afterwards.
    // After a trap l is not a result, and the error code is reported instead.
    const int32_t trap = ktlGuarded([&] { ktlBinaryOp(op, &l, &r, st); });
    std::string out = trap ? "error " + std::to_string(ktlErrObj()->code) : describe(l);
    ktlValClear(&l);
    ktlValClear(&r);
    return out;
  }
  // The operator works on the cell at the top of the script stack, so the operand is pushed onto
  // an emptied stack and the result read from the same slot. The slot is cleared and the stack
  // emptied again for the next case.
  std::string unary(int op, ScriptValue c) {
    ktlErrObj()->code = 0;
    st->errorCount = 0;
    // Emptying the stack first puts the operand at stackBase[0], where the result is looked for.
    st->stackTop = st->stackBase;
    *st->stackTop++ = c;
    const int32_t trap = ktlGuarded([&] { ktlStackUnaryOp(op, st); });
    std::string out =
        trap ? "error " + std::to_string(ktlErrObj()->code) : describe(st->stackBase[0]);
    ktlValClear(&st->stackBase[0]);
    st->stackTop = st->stackBase;
    return out;
  }
};

// Operands are functions, not ready cells, so each case builds its own when it runs, after the
// money mode has been set, and apply can consume them.
struct OpCase {
  const char* what;
  int op;
  ScriptValue (*left)();
  ScriptValue (*right)();
  // Copied to st->moneyMode before the operands are built; it decides which rules are open. MONEY
  // + MONEY works in mode 1 and gives error 37 in mode 0.
  int mode;
  // Either a type name and value or "error N". "R=" comes before a raw money amount, so "MONEY
  // R=12500" is 1.25.
  const char* want;
};

// Errors differ by family. A zero divisor gives 48 for INTEGER and BIGINT, 42 for DOUBLE and for
// MONEY / MONEY, and 64 for NUMERIC and for MONEY / INTEGER. A pair that no rule accepts gives 37.
// Integer overflow is not an error: it wraps, and the smallest value divided by -1 yields itself.
TEST_F(Ops, ResultsAndErrorsOfEachFamily) {
  // Some numbers need working out. INTEGER 5 becomes 500 raw beside MONEY, so 10000 + 500 = 10500.
  // MONEY counts raw hundredths as a double, so 300 * 200 is 3 * 2 = 6, while DECIMAL counts
  // ten-thousandths. MONEY 10000 / 3 is rounded to 0.33, or 3300 raw. The low word of 0xFFFFFFFF
  // is -1, which moves 1 March 2024 back to 29 February. Five hundredths minus one second borrows
  // a day and gives 23:59:59.05.
  const OpCase cases[] = {
      {"7 / 2 truncates", kOpDiv, [] { return intCell(7); }, [] { return intCell(2); }, 1,
       "INTEGER 3"},
      {"-7 / 2 truncates toward zero", kOpDiv, [] { return intCell(-7); },
       [] { return intCell(2); }, 1, "INTEGER -3"},
      {"1 / 0", kOpDiv, [] { return intCell(1); }, [] { return intCell(0); }, 1, "error 48"},
      {"INT_MIN / -1", kOpDiv, [] { return intCell(INT32_MIN); }, [] { return intCell(-1); }, 1,
       "INTEGER -2147483648"},
      {"BIGINT / 0", kOpDiv, [] { return bigCell(5); }, [] { return bigCell(0); }, 1, "error 48"},
      {"INT64_MIN / -1", kOpDiv, [] { return bigCell(INT64_MIN); }, [] { return bigCell(-1); }, 1,
       "BIGINT -9223372036854775808"},
      {"INTEGER + wraps", kOpAdd, [] { return intCell(INT32_MAX); }, [] { return intCell(1); }, 1,
       "INTEGER -2147483648"},
      {"INTEGER - wraps", kOpSub, [] { return intCell(INT32_MIN); }, [] { return intCell(1); }, 1,
       "INTEGER 2147483647"},
      {"INTEGER * wraps", kOpMul, [] { return intCell(65536); }, [] { return intCell(65536); }, 1,
       "INTEGER 0"},
      {"BIGINT * wraps", kOpMul, [] { return bigCell(INT64_MAX); }, [] { return bigCell(2); }, 1,
       "BIGINT -2"},
      {"INTEGER + DOUBLE promotes the integer", kOpAdd, [] { return intCell(1); },
       [] { return doubleCell(0.5); }, 1, "DOUBLE 1.5"},
      {"INTEGER + BIGINT", kOpAdd, [] { return intCell(-1); }, [] { return bigCell(5); }, 1,
       "BIGINT 4"},
      {"DOUBLE + BIGINT converts the double", kOpAdd, [] { return doubleCell(2.7); },
       [] { return bigCell(5); }, 1, "BIGINT 7"},
      {"DOUBLEL + DOUBLEL gives DOUBLE", kOpAdd, [] { return doubleLCell(0.5); },
       [] { return doubleLCell(0.25); }, 1, "DOUBLE 0.75"},
      {"STRING + STRING", kOpAdd, [] { return stringCell("ab"); }, [] { return stringCell("cd"); },
       1, "STRING abcd"},
      {"STRING + INTEGER makes a text", kOpAdd, [] { return stringCell("n="); },
       [] { return intCell(5); }, 1, "STRING n=5"},
      {"STRING - STRING", kOpSub, [] { return stringCell("a"); }, [] { return stringCell("b"); }, 1,
       "error 37"},
      {"MONEY + MONEY", kOpAdd, [] { return exactMoneyCell(kValMoney, 10000); },
       [] { return exactMoneyCell(kValMoney, 2500); }, 1, "MONEY R=12500"},
      {"MONEY + MONEY in mode 0", kOpAdd, [] { return exactMoneyCell(kValMoney, 1); },
       [] { return exactMoneyCell(kValMoney, 2); }, 0, "error 37"},
      {"MONEY + INTEGER converts the integer", kOpAdd,
       [] { return exactMoneyCell(kValMoney, 10000); }, [] { return intCell(5); }, 1,
       "MONEY R=10500"},
      {"MONEY + MONEY overflows", kOpAdd, [] { return exactMoneyCell(kValMoney, INT64_MAX); },
       [] { return exactMoneyCell(kValMoney, 1); }, 1, "error 64"},
      {"DATE + 1", kOpAdd, [] { return dateCell(31, 12, 2020); }, [] { return intCell(1); }, 1,
       "DATE 01.01.2021"},
      {"empty DATE + 5", kOpAdd, [] { return dateCell(0, 0, 0); }, [] { return intCell(5); }, 1,
       "DATE 00.00.0000"},
      {"DATE + BIGINT takes the low word", kOpAdd, [] { return dateCell(1, 3, 2024); },
       [] { return bigCell(0x100000000LL - 1); }, 1, "DATE 29.02.2024"},
      {"DATE - 1", kOpSub, [] { return dateCell(1, 3, 2024); }, [] { return intCell(1); }, 1,
       "DATE 29.02.2024"},
      {"DATE - DATE", kOpSub, [] { return dateCell(1, 1, 2025); },
       [] { return dateCell(1, 1, 2024); }, 1, "INTEGER 366"},
      {"DATE - empty DATE", kOpSub, [] { return dateCell(1, 1, 2025); },
       [] { return dateCell(0, 0, 0); }, 1, "INTEGER 0"},
      {"DATE past the calendar", kOpAdd, [] { return dateCell(31, 12, 9999); },
       [] { return intCell(1); }, 1, "DATE 00.00.0000"},
      {"DATE + INT_MAX", kOpAdd, [] { return dateCell(1, 1, 2000); },
       [] { return intCell(INT32_MAX); }, 1, "DATE 00.00.0000"},
      {"TIME + TIME wraps at midnight", kOpAdd, [] { return timeCell(23, 0, 0, 0); },
       [] { return timeCell(2, 0, 0, 0); }, 1, "TIME 01:00:00.00"},
      {"TIME - TIME stays positive", kOpSub, [] { return timeCell(1, 0, 0, 0); },
       [] { return timeCell(2, 0, 0, 0); }, 1, "TIME 23:00:00.00"},
      {"TIME - TIME hundredths", kOpSub, [] { return timeCell(0, 0, 0, 5); },
       [] { return timeCell(0, 0, 1, 0); }, 1, "TIME 23:59:59.05"},
      {"NUMERIC + NUMERIC", kOpAdd, [] { return numericCell("1.25"); },
       [] { return numericCell("0.005"); }, 1, "NUMERIC 1.255"},
      {"NUMERIC / 0", kOpDiv, [] { return numericCell("1"); }, [] { return numericCell("0"); }, 1,
       "error 64"},
      {"NUMERIC + INTEGER", kOpAdd, [] { return numericCell("1.5"); }, [] { return intCell(2); }, 1,
       "NUMERIC 3.5"},
      {"MONEY * MONEY gives DOUBLE", kOpMul, [] { return exactMoneyCell(kValMoney, 300); },
       [] { return exactMoneyCell(kValMoney, 200); }, 1, "DOUBLE 6"},
      {"DECIMAL * DECIMAL as units", kOpMul, [] { return exactMoneyCell(kValDecimal, 30000); },
       [] { return exactMoneyCell(kValDecimal, 20000); }, 1, "DOUBLE 6"},
      {"INTEGER * MONEY", kOpMul, [] { return intCell(3); },
       [] { return exactMoneyCell(kValMoney, 12345); }, 1, "MONEY R=37035"},
      {"MONEYL * INTEGER gives MONEY", kOpMul, [] { return exactMoneyCell(kValMoneyL, 100); },
       [] { return intCell(-2); }, 1, "MONEY R=-200"},
      {"DECIMAL * MONEY", kOpMul, [] { return exactMoneyCell(kValDecimal, 20000); },
       [] { return exactMoneyCell(kValMoney, 12345); }, 1, "MONEY R=24690"},
      {"DOUBLE * MONEYL", kOpMul, [] { return doubleCell(0.5); },
       [] { return exactMoneyCell(kValMoneyL, 1000); }, 1, "DOUBLE 5"},
      {"MONEY * BIGINT", kOpMul, [] { return exactMoneyCell(kValMoney, 5); },
       [] { return bigCell(4); }, 1, "MONEY R=20"},
      {"MONEY / MONEY gives DOUBLE", kOpDiv, [] { return exactMoneyCell(kValMoney, 100); },
       [] { return exactMoneyCell(kValMoney, 400); }, 1, "DOUBLE 0.25"},
      {"MONEY / MONEY zero", kOpDiv, [] { return exactMoneyCell(kValMoney, 100); },
       [] { return exactMoneyCell(kValMoney, 0); }, 1, "error 42"},
      {"MONEY / INTEGER rounds to cents", kOpDiv, [] { return exactMoneyCell(kValMoney, 10000); },
       [] { return intCell(3); }, 1, "MONEY R=3300"},
      {"MONEY / INTEGER zero", kOpDiv, [] { return exactMoneyCell(kValMoney, 10000); },
       [] { return intCell(0); }, 1, "error 64"},
      {"MONEYL / INTEGER keeps MONEYL", kOpDiv, [] { return exactMoneyCell(kValMoneyL, 10000); },
       [] { return intCell(2); }, 1, "MONEYL R=5000"},
      {"DOUBLE / DOUBLE zero", kOpDiv, [] { return doubleCell(1); }, [] { return doubleCell(0); },
       1, "error 42"},
      {"DOUBLE 1e300 * 1e300 is silent", kOpMul, [] { return doubleCell(1e300); },
       [] { return doubleCell(1e300); }, 1, "DOUBLE inf"},
      {"DOUBLE inf - inf", kOpSub, [] { return doubleCell(HUGE_VAL); },
       [] { return doubleCell(HUGE_VAL); }, 1, "error 42"},
      {"UNDEFINED == UNDEFINED", kOpEq, [] { return ScriptValue{}; }, [] { return ScriptValue{}; },
       1, "BOOL True"},
      {"UNDEFINED == 0", kOpEq, [] { return ScriptValue{}; }, [] { return intCell(0); }, 1,
       "BOOL False"},
      {"UNDEFINED != 0", kOpNe, [] { return ScriptValue{}; }, [] { return intCell(0); }, 1,
       "BOOL True"},
      {"OBJECT == INTEGER", kOpEq, [] { return ktltest::cellOf(kValObject, nullptr); },
       [] { return intCell(0); }, 1, "BOOL False"},
      {"SPECVAL == STRING", kOpEq,
       [] {
         // The cell is given its value through a pointer, so the code needs a variable of its own.
         const int32_t code = 3;
         return ktltest::cellOf(kValSpecVal, &code);
       },
       [] { return stringCell(""); }, 1, "BOOL False"},
      {"UNDEFINED == MONEYL in mode 2", kOpEq, [] { return ScriptValue{}; },
       [] { return exactMoneyCell(kValMoneyL, 0); }, 2, "error 37"},
      {"UNDEFINED != MONEYL in mode 2", kOpNe, [] { return ScriptValue{}; },
       [] { return exactMoneyCell(kValMoneyL, 0); }, 2, "BOOL True"},
      {"UNDEFINED == MONEYL in mode 1", kOpEq, [] { return ScriptValue{}; },
       [] { return exactMoneyCell(kValMoneyL, 0); }, 1, "BOOL False"},
      {"STRING B < a by bytes", kOpLt, [] { return stringCell("B"); },
       [] { return stringCell("a"); }, 1, "BOOL True"},
      {"STRING bytes are unsigned", kOpLt, [] { return stringCell("z"); },
       [] { return stringCell("\xE0"); }, 1, "BOOL True"},
      {"STRING == STRING", kOpEq, [] { return stringCell("abc"); },
       [] { return stringCell("abc"); }, 1, "BOOL True"},
      {"INTEGER < is signed", kOpLt, [] { return intCell(-1); }, [] { return intCell(1); }, 1,
       "BOOL True"},
      {"DATE orders by year first", kOpLt, [] { return dateCell(31, 12, 2023); },
       [] { return dateCell(1, 1, 2024); }, 1, "BOOL True"},
      {"TIME orders by hours first", kOpGt, [] { return timeCell(10, 0, 0, 0); },
       [] { return timeCell(9, 59, 59, 99); }, 1, "BOOL True"},
      {"DOUBLE NaN compares false", kOpLe, [] { return doubleCell(NAN); },
       [] { return doubleCell(1); }, 1, "BOOL False"},
      {"NUMERIC <=", kOpLe, [] { return numericCell("1.50"); }, [] { return numericCell("1.5"); },
       1, "BOOL True"},
      {"NUMERIC == NUMERIC", kOpEq, [] { return numericCell("1.50"); },
       [] { return numericCell("1.5"); }, 1, "BOOL True"},
      {"MONEY >=", kOpGe, [] { return exactMoneyCell(kValMoney, 1); },
       [] { return exactMoneyCell(kValMoney, 2); }, 1, "BOOL False"},
      {"BIGINT > is signed", kOpGt, [] { return bigCell(1); }, [] { return bigCell(-1); }, 1,
       "BOOL True"},
      {"BOOL && BOOL", kOpAnd, [] { return ktltest::cellOf(kValBool, "\x02"); },
       [] { return ktltest::cellOf(kValBool, "\x01"); }, 1, "BOOL True"},
      {"INTEGER || BOOL converts", kOpOr, [] { return intCell(0); },
       [] { return ktltest::cellOf(kValBool, "\x00"); }, 1, "BOOL False"},
      {"BOOL == BOOL by truth", kOpEq, [] { return ktltest::cellOf(kValBool, "\x02"); },
       [] { return ktltest::cellOf(kValBool, "\x01"); }, 1, "BOOL True"},
      {"BOOL + BOOL", kOpAdd, [] { return ktltest::cellOf(kValBool, "\x01"); },
       [] { return ktltest::cellOf(kValBool, "\x01"); }, 1, "error 37"},
  };
  for (const OpCase& c : cases) {
    // Must come before the operands are built and the operator runs, since both can depend on the
    // mode.
    st->moneyMode = uint8_t(c.mode);
    EXPECT_EQ(apply(c.op, c.left(), c.right()), c.want) << c.what;
  }
}

TEST_F(Ops, ConstantAnswersClearTheLeftCell) {
  ScriptValue l = stringCell("x");
  ScriptValue keep;
  ktlValInit(&keep);
  // The copy shares the text with l, so its reference count shows whether the operator let go of
  // the left operand.
  ktlValCopy(&l, &keep);
  ScriptValue r = intCell(1);
  ScriptValue special;
  ktlValInitAs(&special, kValSpecVal);
  // The answer for != against a SPECVAL is a constant. Even so, the old text must be released
  // before the BOOL is written, or the count checked below would stay at 2.
  ASSERT_TRUE(ktlBinaryOp(kOpNe, &l, &special, st));
  EXPECT_EQ(describe(l), "BOOL True");
  EXPECT_EQ(ktlStrRefCount(keep.s), 1) << "the left reference was dropped";
  ktlValClear(&keep);
  ktlValClear(&r);
}

TEST_F(Ops, ErrorsLeaveTheOperandsAsTheyWere) {
  ScriptValue l = intCell(1), r = intCell(0);
  // Traps on the zero divisor. The operands are checked afterwards, because writing into the left
  // cell too early would lose the original value.
  EXPECT_NE(ktlGuarded([&] { ktlBinaryOp(kOpDiv, &l, &r, st); }), 0);
  EXPECT_EQ(describe(l), "INTEGER 1");
  EXPECT_EQ(describe(r), "INTEGER 0");
  // Here the failure comes from the addition itself, not from a test of the operand. The
  // overflowed sum must not reach m.
  ScriptValue m = exactMoneyCell(kValMoney, INT64_MAX), n = exactMoneyCell(kValMoney, 1);
  EXPECT_NE(ktlGuarded([&] { ktlBinaryOp(kOpAdd, &m, &n, st); }), 0);
  EXPECT_EQ(describe(m), "MONEY R=9223372036854775807");
}

// Minus is passed as kOpSub, the same code as subtraction; the unary call tells them apart. A type
// without a rule gives error 36, where binary operators give 37.
TEST_F(Ops, UnaryMinusAndNot) {
  // The smallest integers negate to themselves, as their positive counterparts do not fit. NOT
  // first converts INTEGER or STRING to BOOL, and a BOOL holding 2 counts as true, so its NOT is
  // False. MONEY has no usable minus in mode 0.
  const struct {
    const char* what;
    int op;
    ScriptValue (*cell)();
    int mode;
    const char* want;
  } cases[] = {
      {"-INTEGER", kOpSub, [] { return intCell(5); }, 1, "INTEGER -5"},
      {"-INT_MIN", kOpSub, [] { return intCell(INT32_MIN); }, 1, "INTEGER -2147483648"},
      {"-INT64_MIN", kOpSub, [] { return bigCell(INT64_MIN); }, 1, "BIGINT -9223372036854775808"},
      {"-DOUBLE", kOpSub, [] { return doubleCell(0.5); }, 1, "DOUBLE -0.5"},
      {"-DOUBLEL gives DOUBLE", kOpSub, [] { return doubleLCell(2); }, 1, "DOUBLE -2"},
      {"-NUMERIC", kOpSub, [] { return numericCell("1.25"); }, 1, "NUMERIC -1.25"},
      {"-MONEY", kOpSub, [] { return exactMoneyCell(kValMoney, 12345); }, 1, "MONEY R=-12345"},
      {"-DECIMAL", kOpSub, [] { return exactMoneyCell(kValDecimal, 7); }, 1, "DECIMAL R=-7"},
      {"-MONEY in mode 0", kOpSub, [] { return exactMoneyCell(kValMoney, 1); }, 0, "error 36"},
      {"-STRING", kOpSub, [] { return stringCell("x"); }, 1, "error 36"},
      {"NOT INTEGER converts it first", kOpNot, [] { return intCell(5); }, 1, "BOOL False"},
      {"NOT empty STRING", kOpNot, [] { return stringCell(""); }, 1, "BOOL True"},
      {"NOT BOOL 2", kOpNot, [] { return ktltest::cellOf(kValBool, "\x02"); }, 1, "BOOL False"},
      {"NOT DATE", kOpNot, [] { return dateCell(1, 1, 2024); }, 1, "error 36"},
  };
  for (const auto& c : cases) {
    st->moneyMode = uint8_t(c.mode);
    EXPECT_EQ(unary(c.op, c.cell()), c.want) << c.what;
  }
  int count = 0;
  // Only the count is taken; the rules themselves are exercised by the cases above.
  ktlUnaryRules(kOpSub, &count);
  EXPECT_EQ(count, 8);
}

TEST_F(Ops, StackOperatorsPopTheTopAndTheTruthTestAsksEqualsTrue) {
  // Remembers where this test's cells begin, since the stack pointer moves with each push and pop.
  ScriptValue* base = st->stackTop;
  *st->stackTop++ = stringCell("a");
  *st->stackTop++ = stringCell("b");
  // Two cells go in and one comes out: the right operand is popped and the result takes the place
  // of the left one.
  ASSERT_TRUE(ktlStackBinaryOp(kOpAdd, st));
  EXPECT_EQ(st->stackTop, base + 1);
  EXPECT_EQ(describe(base[0]), "STRING ab");
  // The test does not pop. It replaces the cell with the BOOL answer, as the next check shows, so
  // the original value is gone afterwards.
  EXPECT_EQ(ktlStackIsTrue(st), 1) << "a text is true when not empty";
  EXPECT_EQ(describe(base[0]), "BOOL True");
  // The double 1e-9 is expected to be false although it is not exactly zero, and a negative
  // integer is true. UNDEFINED gives 0 without an error.
  const struct {
    ScriptValue (*cell)();
    uint8_t want;
  } truths[] = {
      {[] { return ScriptValue{}; }, 0},
      {[] { return intCell(0); }, 0},
      {[] { return intCell(-3); }, 1},
      {[] { return doubleCell(1e-9); }, 0},
      {[] { return ktltest::cellOf(kValBool, "\x02"); }, 1},
      {[] { return numericCell("0.00"); }, 0},
  };
  for (const auto& t : truths) {
    // The stack still holds one cell from the steps above, so each case swaps that cell's contents
    // instead of pushing another.
    ktlValClear(&base[0]);
    base[0] = t.cell();
    // The message builds the operand again because the truth test has already overwritten the one
    // in base[0].
    EXPECT_EQ(ktlStackIsTrue(st), t.want) << describe(t.cell());
  }
  ktlValClear(&base[0]);
  // DATE has no way to BOOL, so the comparison with True fails. The error is the one for a binary
  // operator, and its text names the pair as (DATE == BOOL), which shows how the truth test is
  // carried out.
  base[0] = dateCell(1, 1, 2024);
  st->errorCount = 0;
  EXPECT_NE(ktlGuarded([&] { ktlStackIsTrue(st); }), 0);
  EXPECT_EQ(ktlErrObj()->code, 37);
  EXPECT_STREQ(ktlErrObj()->textBuf, "(DATE == BOOL)");
}

TEST_F(Ops, LessUsesTheLessTableWithPromotion) {
  // The integer has to be promoted for this to hold: 1 < 1.5 is true, whereas cutting 1.5 down to
  // 1 would make it false.
  ScriptValue a = intCell(1), b = doubleCell(1.5);
  EXPECT_TRUE(ktlValLess(&a, &b));
  // The left cell is overwritten with the answer, so a value that is still needed must be copied
  // before the call.
  EXPECT_EQ(describe(a), "BOOL True");
  ScriptValue c = stringCell("b"), d = stringCell("a");
  EXPECT_FALSE(ktlValLess(&c, &d));
  ktlValClear(&b);
  ktlValClear(&d);
}

TEST_F(Ops, SetAsAndGetAsConvertThroughTheTable) {
  ScriptValue c;
  ktlValInit(&c);
  const int32_t five = 5;
  // kValMoneyOfMode is resolved from the current money mode. In mode 1 the integer 5 becomes MONEY
  // with 500 raw; in mode 2, further down, it becomes NUMERIC 5.
  ASSERT_TRUE(ktlValSetAs(&c, kValMoneyOfMode, kValInteger, &five));
  EXPECT_EQ(describe(c), "MONEY R=500");
  st->moneyMode = 2;
  ASSERT_TRUE(ktlValSetAs(&c, kValMoneyOfMode, kValInteger, &five));
  EXPECT_EQ(describe(c), "NUMERIC 5");
  // There is no conversion from INTEGER to DATE. The call reports this by its return value and
  // leaves the cell UNDEFINED, dropping the NUMERIC it held.
  EXPECT_FALSE(ktlValSetAs(&c, kValDate, kValInteger, &five));
  EXPECT_EQ(c.type, kValUndefined);

  ScriptValue n = intCell(42);
  double d = 0;
  // The converted value goes to the caller's variable, whose type has to match the requested one:
  // a double here, a text pointer below.
  ASSERT_TRUE(ktlValGetAs(&n, kValDouble, &d));
  EXPECT_EQ(d, 42);
  const char* text = nullptr;
  ASSERT_TRUE(ktlValGetAs(&n, kValString, &text));
  EXPECT_STREQ(text, "42") << "the converted text stays readable";
  EXPECT_EQ(describe(n), "INTEGER 42") << "the cell itself is not converted";
  // A value that the conversion would not produce by chance, so finding it again shows that a
  // failed call leaves the output alone.
  int32_t i = 7;
  EXPECT_FALSE(ktlValGetAs(&n, kValDate, &i));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(ktlValIntOf(&n), 42);
  // Larger than 32 bits: the integer reading keeps the low word, so 0x100000009 gives 9.
  ScriptValue big = bigCell(0x1'0000'0009LL);
  EXPECT_EQ(ktlValIntOf(&big), 9);
}

}  // namespace
