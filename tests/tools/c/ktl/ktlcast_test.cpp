// Conversions: every pair of types in both money modes against the list of
// the 85 conversions, the results of each family with their edge cases,
// money rows and day numbers judged by Python, and the floating-point
// checks inside and outside a run.
#include "ktl/ktlcast.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "dates/dates.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlops.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"
#include "numeric/numeric96.h"

namespace {

using ktltest::bigCell;
using ktltest::dateCell;
using ktltest::describe;
using ktltest::doubleCell;
using ktltest::doubleLCell;
using ktltest::intCell;
using ktltest::moneyCell;
using ktltest::numericCell;
using ktltest::stringCell;
using ktltest::timeCell;
using ktltest::typeNamed;

// The conversions by source, "*" marking those of money mode 1.
const char* const kConversions[] = {
    "INTEGER: DOUBLE DOUBLEL BOOL STRING NUMERIC BIGINT MONEY* MONEYL* DECIMAL*",
    "DOUBLE: BOOL INTEGER BIGINT DOUBLEL STRING NUMERIC MONEY* MONEYL* DECIMAL*",
    "DOUBLEL: BOOL INTEGER BIGINT DOUBLE STRING MONEY* MONEYL*",
    "STRING: DOUBLE DOUBLEL INTEGER BIGINT BOOL DATE TIME NUMERIC MONEY* MONEYL* DECIMAL*",
    "TIME: INTEGER BIGINT DATETIME STRING",
    "DATE: INTEGER BIGINT DATETIME STRING",
    "DATETIME: DATE TIME STRING",
    "OBJECT: BOOL STRING",
    "UNDEFINED: BOOL STRING",
    "NUMERIC: DOUBLE INTEGER BIGINT BOOL MONEY DECIMAL STRING",
    "MONEY: DOUBLE* DOUBLEL* BOOL* MONEYL* DECIMAL* NUMERIC* STRING*",
    "MONEYL: DOUBLE* DOUBLEL* BOOL* STRING*",
    "DECIMAL: DOUBLE* INTEGER* BIGINT* MONEY* BOOL* NUMERIC* STRING*",
    "BIGINT: INTEGER DOUBLE DOUBLEL BOOL NUMERIC MONEY* MONEYL* DECIMAL* STRING",
};

// One conversion rule. The field order mode, to, from matters, because expectedRows fills it by
// position.
struct Row {
  int mode, to, from;
};

// Turns kConversions into rows, reading each line from left to right. The order is kept on
// purpose: the first test compares row i here with rule i of the real table, so moving a name in
// the list moves the row it is checked against.
std::vector<Row> expectedRows() {
  std::vector<Row> rows;
  for (const char* line : kConversions) {
    std::istringstream in(line);
    std::string from;
    in >> from;
    // The first word of a line still has its colon, as in "INTEGER:", and typeNamed needs the bare
    // name.
    from.pop_back();
    for (std::string to; in >> to;) {
      // A trailing star is the mode, not part of the name: "MONEY*" becomes mode 1 with target
      // MONEY, while "BOOL" becomes mode 0. The star has to go before the name is looked up.
      const bool mode1 = to.back() == '*';
      if (mode1) to.pop_back();
      rows.push_back({mode1 ? 1 : 0, typeNamed(to), typeNamed(from)});
    }
  }
  return rows;
}

// Fixture with two helpers for looking at raised errors. errorOf runs the code under test, and
// errorDetail then reads the text of what was raised.
class Cast : public ktltest::StateTest {
 protected:
  // Runs body under a trap and answers the code of the error it raised
  // (0 for none).
  template <class Body>
  int32_t errorOf(Body&& body) {
    // Both are reset first, so an error raised earlier in the same test cannot be taken for one
    // raised by this body.
    ktlErrObj()->code = 0;
    st->errorCount = 0;
    return ktlGuarded(body) ? ktlErrObj()->code : 0;
  }
  // errorOf does not clear this text, so it only tells something right after an errorOf that
  // answered a nonzero code.
  std::string errorDetail() { return ktlErrObj()->textBuf; }
};

// A cell of each type: empty payloads, and for STRING a text the target
// reads without an error.
ScriptValue sampleOf(int type, int to) {
  // DATE and TIME need a text in their own format, since "5" would raise error 42 there. For the
  // other targets "5" will do.
  if (type == kValString)
    return stringCell(to == kValDate ? "01.02.2024" : to == kValTime ? "12:30" : "5");
  ScriptValue c;
  // Gives the cell its type with an empty payload, so the caller can cast and clear it like any
  // other cell.
  ktlValInitAs(&c, type);
  return c;
}

// Compares the table with the list position by position, so both content and order are fixed. A
// new conversion needs a line entry in kConversions and a new count here.
TEST_F(Cast, TheTableHoldsTheEightyFiveRowsInOrder) {
  int count = 0;
  const ScriptCvtRule* rules = ktlCvtRules(&count);
  const std::vector<Row> want = expectedRows();
  // Both sizes are asserted before the loop, because the loop runs to count and indexes want with
  // the same number.
  ASSERT_EQ(count, 85);
  ASSERT_EQ(want.size(), 85u);
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(rules[i].mode, want[size_t(i)].mode) << i;
    EXPECT_EQ(rules[i].to, want[size_t(i)].to) << i;
    EXPECT_EQ(rules[i].from, want[size_t(i)].from) << i;
    // insert answers false in its second member when the pair is already there. Each target and
    // source pair may have one row only, in one mode, and the map in the next test relies on that.
    EXPECT_TRUE(pairs.insert({rules[i].to, rules[i].from}).second) << "pair twice at " << i;
  }
}

// Tries every source with every target in three money modes, and checks the answer, the absence of
// an error and the type left in the cell.
TEST_F(Cast, EveryPairConvertsExactlyWhenARowAppliesInItsMode) {
  std::map<std::pair<int, int>, int> rowMode;
  // Keyed by target and source, with the row's mode as value. A pair missing from the map has no
  // conversion in any mode.
  for (const Row& r : expectedRows()) rowMode[{r.to, r.from}] = r.mode;
  // Rows of mode 0 apply in all three passes, rows of mode 1 in the first pass only. INTEGER to
  // MONEY must therefore work in mode 1 and fail in modes 2 and 0, while NUMERIC to MONEY works in
  // each.
  for (const int mode : {1, 2, 0}) {
    st->moneyMode = uint8_t(mode);
    for (int from = 0; from < kValTypeCount; ++from)
      for (int to = 0; to < kValTypeCount; ++to) {
        const auto it = rowMode.find({to, from});
        // A cast to the cell's own type succeeds though the table has no such row.
        const bool want =
            from == to || (it != rowMode.end() && (it->second == 0 || it->second == mode));
        ScriptValue c = sampleOf(from, to);
        bool got = false;
        // A refused conversion is no error for the unchecked cast: it answers false and raises
        // nothing, so the code must be 0 whether or not a row applies.
        EXPECT_EQ(errorOf([&] { got = ktlValCast(&c, to); }), 0) << from << "->" << to;
        EXPECT_EQ(got, want) << "mode " << mode << ": " << ktlTypeInfoOf(from)->name << " to "
                             << ktlTypeInfoOf(to)->name;
        // The type expected afterwards: the source type when the cast is refused, otherwise the
        // target. The exception is MONEYL, which yields a MONEY cell unless the source was already
        // MONEYL.
        const int type = got ? (to == kValMoneyL && from != to ? kValMoney : to) : from;
        EXPECT_EQ(c.type, type) << "a failed cast leaves the cell";
        ktlValClear(&c);
      }
  }
}

// The checked form answers 0 for success and 1 for failure, the reverse of ktlValCast's true and
// false. Its last argument decides whether a failure also raises an error.
TEST_F(Cast, CheckedFormRaisesThirtyEightWithTheTargetType) {
  // In mode 2 the mode 1 row from INTEGER to MONEY does not apply, which gives a conversion that
  // is sure to be refused.
  st->moneyMode = 2;
  ScriptValue c = intCell(5);
  int result = -1;
  EXPECT_EQ(errorOf([&] { result = ktlValCastChecked(&c, kValMoney, 1); }), 38);
  // The detail names the target first and the source second, and here the target kValMoney shows
  // up as OLDMON.
  EXPECT_EQ(errorDetail(), "(OLDMON <- INTEGER)");
  EXPECT_EQ(c.type, kValInteger);
  // The same refused cast with raising switched off: it runs outside a trap and only the answer 1
  // tells of the failure.
  EXPECT_EQ(ktlValCastChecked(&c, kValMoney, 0), 1);
  // INTEGER to NUMERIC is a mode 0 row, so it works in mode 2 as well, and on the very cell the
  // refused casts left untouched.
  EXPECT_EQ(ktlValCastChecked(&c, kValNumeric, 1), 0);
  EXPECT_EQ(c.type, kValNumeric);
  ktlValClear(&c);
}

// One row of the results table. make is a plain function pointer, so the lambdas must not capture
// anything, and each cell is built only when its case runs.
struct CastCase {
  const char* what;
  ScriptValue (*make)();
  int to;
  bool flag;  // money-to-double
  const char* want;
};

// The flag changes the money scale. With it clear, INTEGER 5 gives R=500 and DOUBLE 2.5 is first
// rounded to 3, giving R=300; with it set they give 50000 and 25000. Strings ignore it: "5" gives
// 50000 even with the flag set. The mode is not set here, so the starred conversions need a state
// that starts in money mode 1.
TEST_F(Cast, ResultsOfEachFamily) {
  // Some values worked out: time 1:02:03.04 is (3600 + 120 + 3) * 100 + 4 = 372304 hundredths of a
  // second; date 2.1.2024 packs as 07e8 for the year, 01 for the month and 02 for the day; BIGINT
  // 0x180000001 keeps its low word 0x80000001, which is -2147483647 as a signed INTEGER.
  const CastCase cases[] = {
      {"int to double", [] { return intCell(-7); }, kValDouble, false, "DOUBLE -7"},
      {"int to doublel", [] { return intCell(3); }, kValDoubleL, false, "DOUBLEL 3"},
      {"int to bool", [] { return intCell(-1); }, kValBool, false, "BOOL True"},
      {"int 0 to bool", [] { return intCell(0); }, kValBool, false, "BOOL False"},
      {"int to string", [] { return intCell(-42); }, kValString, false, "STRING -42"},
      {"int to numeric", [] { return intCell(12); }, kValNumeric, false, "NUMERIC 12"},
      {"int to bigint", [] { return intCell(INT32_MIN); }, kValBigInt, false, "BIGINT -2147483648"},
      {"int 5 to money, flag clear", [] { return intCell(5); }, kValMoney, false, "MONEY R=500"},
      {"int 5 to money, flag set", [] { return intCell(5); }, kValMoney, true, "MONEY R=50000"},
      {"int to moneyl gives money", [] { return intCell(5); }, kValMoneyL, false, "MONEY R=500"},
      {"int to decimal", [] { return intCell(5); }, kValDecimal, false, "DECIMAL R=50000"},
      {"double 1e-8 to bool", [] { return doubleCell(1e-8); }, kValBool, false, "BOOL True"},
      {"double -1e-8 to bool", [] { return doubleCell(-1e-8); }, kValBool, false, "BOOL True"},
      {"double 9e-9 to bool", [] { return doubleCell(9e-9); }, kValBool, false, "BOOL False"},
      {"double to int truncates", [] { return doubleCell(-2.9); }, kValInteger, false,
       "INTEGER -2"},
      {"double to bigint", [] { return doubleCell(1e15 + 0.7); }, kValBigInt, false,
       "BIGINT 1000000000000000"},
      {"double 2.5 to money, flag clear", [] { return doubleCell(2.5); }, kValMoney, false,
       "MONEY R=300"},
      {"double -2.5 to money, flag clear", [] { return doubleCell(-2.5); }, kValMoney, false,
       "MONEY R=-300"},
      {"double 2.5 to money, flag set", [] { return doubleCell(2.5); }, kValMoney, true,
       "MONEY R=25000"},
      {"double to decimal", [] { return doubleCell(1.23456); }, kValDecimal, false,
       "DECIMAL R=12346"},
      {"double to numeric", [] { return doubleCell(0.25); }, kValNumeric, false, "NUMERIC 0.25"},
      {"doublel to double", [] { return doubleLCell(0.1); }, kValDouble, false,
       "DOUBLE 0.10000000000000001"},
      {"doublel to int", [] { return doubleLCell(7.9); }, kValInteger, false, "INTEGER 7"},
      {"doublel to money", [] { return doubleLCell(1.5); }, kValMoney, false, "MONEY R=200"},
      {"string to double", [] { return stringCell("  -1.5e3xyz"); }, kValDouble, false,
       "DOUBLE -1500"},
      {"string with plus to double", [] { return stringCell("+.5"); }, kValDouble, false,
       "DOUBLE 0.5"},
      {"bad string to double", [] { return stringCell("abc"); }, kValDouble, false, "DOUBLE 0"},
      {"huge string to double", [] { return stringCell("1e400"); }, kValDouble, false,
       "DOUBLE inf"},
      {"tiny string to double", [] { return stringCell("-1e-400"); }, kValDouble, false,
       "DOUBLE -0"},
      {"string to doublel", [] { return stringCell("2.25"); }, kValDoubleL, false, "DOUBLEL 2.25"},
      {"string to int", [] { return stringCell(" \t-123abc"); }, kValInteger, false,
       "INTEGER -123"},
      {"string to int saturates", [] { return stringCell("99999999999"); }, kValInteger, false,
       "INTEGER 2147483647"},
      {"string to int saturates down", [] { return stringCell("-99999999999999999999999"); },
       kValInteger, false, "INTEGER -2147483648"},
      {"bad string to int", [] { return stringCell("x1"); }, kValInteger, false, "INTEGER 0"},
      {"string to bigint", [] { return stringCell("-9223372036854775808"); }, kValBigInt, false,
       "BIGINT -9223372036854775808"},
      {"string to bigint saturates", [] { return stringCell("9223372036854775808"); }, kValBigInt,
       false, "BIGINT 9223372036854775807"},
      {"string to bool", [] { return stringCell("0"); }, kValBool, false, "BOOL True"},
      {"empty string to bool", [] { return stringCell(""); }, kValBool, false, "BOOL False"},
      {"string to date", [] { return stringCell("5.3.24"); }, kValDate, false, "DATE 05.03.1924"},
      {"two-digit year below the pivot", [] { return stringCell("5.3.04"); }, kValDate, false,
       "DATE 05.03.2004"},
      {"six digits to date", [] { return stringCell("311299"); }, kValDate, false,
       "DATE 31.12.1999"},
      {"string to time", [] { return stringCell("01:02:03.04"); }, kValTime, false,
       "TIME 01:02:03.04"},
      {"short string to time", [] { return stringCell("23:59"); }, kValTime, false,
       "TIME 23:59:00.00"},
      {"string $12.50 to numeric", [] { return stringCell("$12.50"); }, kValNumeric, false,
       "NUMERIC 12.50"},
      {"string $12.50 to money", [] { return stringCell("$12.50"); }, kValMoney, false,
       "MONEY R=125000"},
      {"string 5 to money, flag set too", [] { return stringCell("5"); }, kValMoney, true,
       "MONEY R=50000"},
      {"string to decimal", [] { return stringCell("1.23456"); }, kValDecimal, false,
       "DECIMAL R=12346"},
      {"only 79 characters of a money text count",
       [] {
         // The text is 82 characters long, zeros followed by 1234. Cut at 79 it ends in the 1, so
         // the amount is 1 and R is 10000; read in full it would be 1234 and R 12340000.
         return stringCell(
             "000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000001234");
       },
       kValMoney, false, "MONEY R=10000"},
      {"time to int", [] { return timeCell(1, 2, 3, 4); }, kValInteger, false, "INTEGER 372304"},
      {"time to bigint", [] { return timeCell(23, 59, 59, 99); }, kValBigInt, false,
       "BIGINT 8639999"},
      {"time to datetime", [] { return timeCell(1, 2, 3, 4); }, kValDateTime, false,
       "DATETIME 00000000 01020304"},
      {"time to string", [] { return timeCell(1, 2, 3, 4); }, kValString, false, "STRING  1:02:03"},
      {"date to int", [] { return dateCell(1, 1, 1); }, kValInteger, false, "INTEGER 1"},
      {"empty date to int", [] { return dateCell(0, 0, 0); }, kValInteger, false, "INTEGER 0"},
      {"date to bigint", [] { return dateCell(31, 12, 9999); }, kValBigInt, false,
       "BIGINT 3652059"},
      {"date to datetime", [] { return dateCell(2, 1, 2024); }, kValDateTime, false,
       "DATETIME 07e80102 00000000"},
      {"date to string", [] { return dateCell(2, 1, 2024); }, kValString, false,
       "STRING  2.01.2024"},
      {"undefined to bool", [] { return ScriptValue{}; }, kValBool, false, "BOOL False"},
      {"undefined to string", [] { return ScriptValue{}; }, kValString, false, "STRING Undefined"},
      {"numeric to double", [] { return numericCell("-0.125"); }, kValDouble, false,
       "DOUBLE -0.125"},
      {"numeric to int rounds half away", [] { return numericCell("-2.5"); }, kValInteger, false,
       "INTEGER -3"},
      {"numeric to bigint", [] { return numericCell("12345678901.5"); }, kValBigInt, false,
       "BIGINT 12345678902"},
      {"numeric 0 to bool", [] { return numericCell("0.000"); }, kValBool, false, "BOOL False"},
      {"numeric to bool", [] { return numericCell("0.001"); }, kValBool, false, "BOOL True"},
      {"numeric to money rounds to four decimals", [] { return numericCell("1.23455"); }, kValMoney,
       false, "MONEY R=12346"},
      {"numeric to decimal", [] { return numericCell("-7"); }, kValDecimal, false,
       "DECIMAL R=-70000"},
      {"numeric to string", [] { return numericCell("3.14"); }, kValString, false, "STRING 3.14"},
      {"money to double, flag clear", [] { return moneyCell(kValMoney, 50000); }, kValDouble, false,
       "DOUBLE 500"},
      {"money to double, flag set", [] { return moneyCell(kValMoney, 50000); }, kValDouble, true,
       "DOUBLE 5"},
      {"money to bool", [] { return moneyCell(kValMoney, 1); }, kValBool, false, "BOOL True"},
      {"money to moneyl stays money", [] { return moneyCell(kValMoney, 7); }, kValMoneyL, false,
       "MONEY R=7"},
      {"money to decimal, flag clear", [] { return moneyCell(kValMoney, 7); }, kValDecimal, false,
       "DECIMAL R=700"},
      {"money to decimal, flag set", [] { return moneyCell(kValMoney, 7); }, kValDecimal, true,
       "DECIMAL R=7"},
      {"money to numeric", [] { return moneyCell(kValMoney, 125000); }, kValNumeric, false,
       "NUMERIC 12.5000"},
      {"money to string", [] { return moneyCell(kValMoney, 500); }, kValString, false,
       "STRING 0.05"},
      {"decimal to double", [] { return moneyCell(kValDecimal, 12345); }, kValDouble, false,
       "DOUBLE 1.2344999999999999"},
      {"decimal to int truncates", [] { return moneyCell(kValDecimal, -29999); }, kValInteger,
       false, "INTEGER -2"},
      {"decimal to money, flag clear", [] { return moneyCell(kValDecimal, 70000); }, kValMoney,
       false, "MONEY R=700"},
      {"decimal to money, flag set", [] { return moneyCell(kValDecimal, 70000); }, kValMoney, true,
       "MONEY R=70000"},
      {"bigint to int keeps the low word", [] { return bigCell(0x1'8000'0001LL); }, kValInteger,
       false, "INTEGER -2147483647"},
      {"bigint to numeric", [] { return bigCell(INT64_MIN); }, kValNumeric, false,
       "NUMERIC -9223372036854775808"},
      {"bigint to money, flag clear", [] { return bigCell(3); }, kValMoney, false, "MONEY R=300"},
      {"bigint to decimal", [] { return bigCell(3); }, kValDecimal, false, "DECIMAL R=30000"},
  };
  for (const CastCase& c : cases) {
    // Set anew for each case before the cast, which takes the flag from the thread state and not
    // from an argument.
    st->moneyToDouble = c.flag;
    ScriptValue cell = c.make();
    // Two checks in one: the inner one wants the cast to succeed, the outer one wants no error
    // raised on the way.
    EXPECT_EQ(errorOf([&] { EXPECT_TRUE(ktlValCast(&cell, c.to)) << c.what; }), 0) << c.what;
    // describe puts the type and the value in one text, so a right value in a cell of the wrong
    // type fails too.
    EXPECT_EQ(describe(cell), c.want) << c.what;
    ktlValClear(&cell);
  }
}

// Neither a null nor an error-state NUMERIC has a number to convert, yet the casts succeed and
// give zero in all four targets instead of raising an error.
TEST_F(Cast, NullAndErrorStateNumericsConvertToZero) {
  Numeric96_t null, nan;
  numericNull(&null);
  numericNaN(&nan);
  for (const Numeric96_t* n : {&null, &nan})
    for (const int to : {kValMoney, kValDecimal, kValInteger, kValBigInt}) {
      ScriptValue c = ktltest::cellOf(kValNumeric, n);
      ASSERT_TRUE(ktlValCast(&c, to));
      // The 64-bit payload is read for each target, so the check for INTEGER covers more than its
      // own 32 bits.
      EXPECT_EQ(c.i64, 0) << int(n->state) << " to " << to;
      ktlValClear(&c);
    }
  // BOOL goes its own way: the same error-state value that becomes 0 as a number becomes TRUE
  // here, so the two must not be derived from each other.
  ScriptValue c = ktltest::cellOf(kValNumeric, &nan);
  ASSERT_TRUE(ktlValCast(&c, kValBool));
  EXPECT_EQ(c.bytes[0], 1) << "an error-state NUMERIC is TRUE";
}

// Counts the calls of countRelease. It stands outside the test because the table takes a plain
// function, which cannot capture a local variable.
int released = 0;
int32_t countRelease(void*) { return ++released; }

TEST_F(Cast, ObjectToBoolReleasesItsReferenceAndANullObjectIsFalse) {
  // The braces zero the table, so the entries other than size and release stay empty. A cast that
  // called another entry would fail here.
  static ExtObjTable table{};
  table.size = kExtObjTableSize;
  table.release = countRelease;
  // A minimal object: its first and only member points to the function table. It lives on the
  // stack, which works because countRelease counts and frees nothing.
  struct {
    const ExtObjTable* table;
  } object{&table};
  // Reset so that the test also holds when it is run several times in one process.
  released = 0;
  ScriptValue c = ktltest::cellOf(kValObject, &object);
  ASSERT_TRUE(ktlValCast(&c, kValBool));
  EXPECT_EQ(c.bytes[0], 1);
  // The cast replaces the object in the cell with a BOOL, so the reference the cell held must be
  // given back exactly once.
  EXPECT_EQ(released, 1);
  ScriptValue none = ktltest::cellOf(kValObject, nullptr);
  ASSERT_TRUE(ktlValCast(&none, kValBool));
  EXPECT_EQ(none.bytes[0], 0);
  // Still 1 from the first cast: a null object has no table to call, so nothing may be released
  // for it.
  EXPECT_EQ(released, 1);
}

// Two cells share one text and only one of them is cast. The cast must drop its own reference and
// leave the text to the other cell.
TEST_F(Cast, StringsAreReleasedOnceReadAndSharedTextsStay) {
  ScriptValue a = stringCell("12");
  ScriptValue b;
  ktlValInit(&b);
  ktlValCopy(&a, &b);
  ASSERT_TRUE(ktlValCast(&a, kValInteger));
  // One reference is left, held by b. A count of 2 would mean the cast kept the reference of the
  // cell it overwrote.
  EXPECT_EQ(ktlStrRefCount(b.s), 1);
  EXPECT_STREQ(b.s, "12");
  ktlValClear(&b);
}

// A text that cannot be read is an error even for the unchecked cast, unlike a pair without a row.
// The cell must come out unchanged, still a STRING that its owner has to clear.
TEST_F(Cast, BadDateAndTimeTextsRaiseFortyTwoAndKeepTheString) {
  struct Bad {
    const char* text;
    int to;
    const char* detail;
  };
  // Near misses, mostly: 29 February in a year that is no leap year, hour 24 and minute 60 just
  // past their highest values, and 300 where hundredths of a second go up to 99. An empty text is
  // an error as well, not an empty date.
  const Bad cases[] = {
      {"32.01.2024", kValDate, "Bad string for convert to date"},
      {"29.02.2023", kValDate, "Bad string for convert to date"},
      {"1-2-2024", kValDate, "Bad string for convert to date"},
      {"", kValDate, "Bad string for convert to date"},
      {"24:00", kValTime, "Bad string for convert to time"},
      {"12:60", kValTime, "Bad string for convert to time"},
      {"12:00:00.300", kValTime, "Bad string for convert to time"},
      {"noon", kValTime, "Bad string for convert to time"},
  };
  for (const Bad& b : cases) {
    ScriptValue c = stringCell(b.text);
    EXPECT_EQ(errorOf([&] { ktlValCast(&c, b.to); }), 42) << b.text;
    EXPECT_EQ(errorDetail(), b.detail) << b.text;
    // Type and text are checked together, since a cast that released the string before it had
    // parsed it would leave a dangling pointer here.
    EXPECT_EQ(c.type, kValString);
    EXPECT_STREQ(c.s, b.text);
    ktlValClear(&c);
  }
  // Without a trap the raise comes back and the cast fails.
  ScriptValue c = stringCell("x");
  EXPECT_FALSE(ktlValCast(&c, kValDate));
  EXPECT_EQ(c.type, kValString);
  ktlValClear(&c);
}

// Money conversions report a value they cannot hold with error 64, not with the 42 of bad texts
// and floating-point checks.
TEST_F(Cast, MoneyFailuresRaiseSixtyFour) {
  // DECIMAL needs the value times 10000, here about 9.2e17 * 10000 = 9.2e21, far beyond the 64-bit
  // limit of about 9.2e18.
  ScriptValue c = bigCell(INT64_MAX / 10);
  EXPECT_EQ(errorOf([&] { ktlValCast(&c, kValDecimal); }), 64);
  ktlValClear(&c);
  // NaN has no amount to round, so it must raise the error and not end up as some arbitrary
  // number.
  ScriptValue d = doubleCell(NAN);
  EXPECT_EQ(errorOf([&] { ktlValCast(&d, kValMoney); }), 64);
}

// Runs the same cases twice, first outside a run, where only the value counts, then inside one,
// where the error counts. The order matters because ktlRunBegin switches the raising on.
TEST_F(Cast, FloatingPointChecksRaiseOnlyInARun) {
  struct Fp {
    const char* what;
    double (*run)(ScriptThreadState* st);
    const char* detail;  // null: silent
    double outside;      // the value outside a run (NaN compared as NaN)
  };
  // An operation is invalid when it makes a NaN out of operands that were none; a NaN coming in
  // passes silently, and so does overflow to infinity. Integer range is judged after truncation:
  // -2147483648.9 becomes -2147483648 and fits, while 1e20 does not and yields INT32_MIN.
  const Fp cases[] = {
      {"1/0", [](ScriptThreadState* s) { return ktlDoubleDiv(s, 1, 0); },
       "Floating point error : divide by zero", HUGE_VAL},
      {"-1/0", [](ScriptThreadState* s) { return ktlDoubleDiv(s, -1, 0); },
       "Floating point error : divide by zero", -HUGE_VAL},
      {"0/0", [](ScriptThreadState* s) { return ktlDoubleDiv(s, 0, 0); },
       "Floating point error : invalid operation", NAN},
      {"inf/0 is silent", [](ScriptThreadState* s) { return ktlDoubleDiv(s, HUGE_VAL, 0); },
       nullptr, HUGE_VAL},
      {"inf-inf",
       [](ScriptThreadState* s) {
         // ktlFpChecked gets the finished result and both operands, because the result alone
         // cannot show whether a NaN is new or was passed in.
         return ktlFpChecked(s, HUGE_VAL - HUGE_VAL, HUGE_VAL, HUGE_VAL);
       },
       "Floating point error : invalid operation", NAN},
      {"NaN operand is silent",
       [](ScriptThreadState* s) { return ktlFpChecked(s, NAN + 1, NAN, 1); }, nullptr, NAN},
      {"1e300*1e300 overflows silently",
       [](ScriptThreadState* s) { return ktlFpChecked(s, 1e300 * 1e300, 1e300, 1e300); }, nullptr,
       HUGE_VAL},
      {"1e20 to INTEGER", [](ScriptThreadState* s) { return double(ktlDoubleToInt(s, 1e20)); },
       "Floating point error : invalid operation", double(INT32_MIN)},
      {"NaN to INTEGER", [](ScriptThreadState* s) { return double(ktlDoubleToInt(s, NAN)); },
       "Floating point error : invalid operation", double(INT32_MIN)},
      {"-2147483648.9 to INTEGER",
       [](ScriptThreadState* s) { return double(ktlDoubleToInt(s, -2147483648.9)); }, nullptr,
       double(INT32_MIN)},
      {"2^63 to BIGINT", [](ScriptThreadState* s) { return double(ktlDoubleToInt64(s, 0x1p63)); },
       "Floating point error : invalid operation", double(INT64_MIN)},
  };
  for (const Fp& f : cases) {
    const double outside = f.run(st);
    // NaN is unequal to itself, so EXPECT_EQ could never pass for these cases.
    if (std::isnan(f.outside))
      EXPECT_TRUE(std::isnan(outside)) << f.what;
    else
      EXPECT_EQ(outside, f.outside) << f.what;
    EXPECT_EQ(ktlErrorCount(), 0) << f.what << ": nothing is raised outside a run";
  }
  ASSERT_TRUE(ktlRunBegin());
  for (const Fp& f : cases) {
    // errorOf clears the code before each case, so a silent case that follows a raising one really
    // reports 0.
    EXPECT_EQ(errorOf([&] { f.run(st); }), f.detail ? 42 : 0) << f.what;
    if (f.detail) {
      EXPECT_EQ(errorDetail(), f.detail) << f.what;
    }
  }
  ktlRunEnd();
}

// Python's decimal module judges money rows: "kind input flag R".
TEST_F(Cast, MoneyRowsAgreeWithPythonsDecimal) {
  // A fixed seed keeps the cases the same from run to run, so a failure can be repeated.
  std::mt19937 random(77);
  std::ostringstream lines;
  // Casts one cell and answers the result as text for the judge: a NUMERIC as its decimal digits,
  // a DOUBLE with 17 significant digits, a money value as its raw integer. It gets its own copy of
  // the cell and clears it.
  auto money = [&](ScriptValue c, int to, bool flag) {
    st->moneyToDouble = flag;
    EXPECT_TRUE(ktlValCast(&c, to));
    const int64_t r = c.type == kValNumeric ? 0 : c.i64;
    std::string out = c.type == kValNumeric ? numericToString(c.n) : std::to_string(r);
    if (c.type == kValDouble) {
      char buf[64];
      // 17 significant digits bring back exactly the same double when read again, so the script
      // can compare with == and needs no tolerance.
      std::snprintf(buf, sizeof buf, "%.17g", c.d);
      out = buf;
    }
    ktlValClear(&c);
    return out;
  };
  std::uniform_int_distribution<int64_t> thousandths(-99999999999, 99999999999);
  // These bounds lie well below 2^53, so every raw amount is exact as a double and the division by
  // 100 or 10000 is the only step that rounds.
  std::uniform_int_distribution<int64_t> raw(-900000000000000, 900000000000000);
  std::uniform_int_distribution<int> digits(0, 9), places(0, 7);
  for (int i = 0; i < 300; ++i) {
    char text[64];
    const int64_t k = thousandths(random);
    std::snprintf(text, sizeof text, "%.3f", double(k) / 1000);
    // The double is read back from the printed text, so both sides start from the same decimal.
    // With three decimals, times 10000 is a whole number, and rounding to units meets a tie only
    // at .500, which a double holds exactly.
    const double d = std::strtod(text, nullptr);
    // A bool is written to the stream as 0 or 1, and the script compares that field with "1".
    for (const bool flag : {false, true})
      lines << "double " << text << ' ' << flag << ' ' << money(doubleCell(d), kValMoney, flag)
            << '\n';
    // The fraction gets 0 to 7 random digits, so some texts end in a bare point, such as "12.",
    // and others have more than the four decimals money keeps and must be rounded.
    std::string s = std::to_string(k / 1000) + ".";
    for (int p = places(random); p > 0; --p) s += char('0' + digits(random));
    lines << "string " << s << " 0 " << money(stringCell(s.c_str()), kValMoney, false) << '\n';
    const int64_t r = raw(random);
    for (const bool flag : {false, true})
      lines << "todouble " << r << ' ' << flag << ' '
            << money(moneyCell(kValMoney, r), kValDouble, flag) << '\n';
    lines << "tonumeric " << r << " 0 " << money(moneyCell(kValMoney, r), kValNumeric, false)
          << '\n';
    // Adding 100000 and dropping the first digit pads the fraction to five digits: i = 15 gives
    // "00015". The fifth decimal is the one rounded away, so every tenth row is a tie, and .00015
    // must become .0002.
    const std::string n = std::to_string(k) + "." + std::to_string(100000 + i % 100000).substr(1);
    lines << "fromnumeric " << n << " 0 " << money(numericCell(n.c_str()), kValMoney, false)
          << '\n';
    // The remainder keeps the sign and stays within 2000000000 either way, which fits an INTEGER.
    const int32_t m = int32_t(k % 2000000000);
    for (const bool flag : {false, true})
      lines << "int " << m << ' ' << flag << ' ' << money(intCell(m), kValMoney, flag) << '\n';
  }
  kttest::TempDir dir;
  kttest::writeFile(dir.file("cases.txt"), lines.str());
  // Each line is split into four fields, so no field may be empty or contain a space.
  // ROUND_HALF_UP in Python takes ties away from zero, -2.5 to -3, the same rule the money casts
  // follow. Only rows that disagree are printed.
  kttest::writeFile(dir.file("judge.py"), R"PY(
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 60
def half_up(x, q): return x.quantize(Decimal(q), rounding=ROUND_HALF_UP)
for line in open(sys.argv[1]):
    kind, a, flag, got = line.split()
    flag = flag == "1"
    if kind == "double":
        want = int(half_up(Decimal(a) * 10000, 1)) if flag else int(half_up(Decimal(a), 1)) * 100
    elif kind == "string": want = int(half_up(Decimal(a), "0.0001") * 10000)
    elif kind == "todouble": want = float(int(a)) / (10000 if flag else 100)
    elif kind == "tonumeric": want = Decimal(int(a)).scaleb(-4)
    elif kind == "fromnumeric": want = int(half_up(Decimal(a), "0.0001") * 10000)
    elif kind == "int": want = int(a) * (10000 if flag else 100)
    if isinstance(want, float): ok = float(got) == want
    elif isinstance(want, int): ok = int(got) == want
    else: ok = Decimal(got) == want
    if not ok: print(line.strip(), "want", want)
)PY");
  std::string out;
  // The exit code shows that the script ran to its end, the empty output that no row disagreed.
  // Either check alone would miss the other kind of failure.
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("cases.txt")}, &out), 0);
  EXPECT_EQ(out, "");
}

// Day numbers of DATE to INTEGER and DATE + n against Python's toordinal.
TEST_F(Cast, DayNumbersAgreeWithPythonsOrdinals) {
  std::mt19937 random(1977);
  // A step of up to 40000 days is about 109 years, so dates near year 1 or 9999 can leave the
  // calendar, and the sum's behaviour there is tested too.
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 31), step(-40000, 40000);
  std::ostringstream lines;
  for (int i = 0; i < 1000; ++i) {
    // The day is drawn up to 31 for any month, and the loop below lowers it until the date exists:
    // 31 April becomes 30 April, and 31 February becomes 28 or 29.
    DateRec d{uint8_t(day(random)), uint8_t(month(random)), uint16_t(year(random))};
    while (!dateCheck(&d, false)) --d.day;
    ScriptValue c = ktltest::cellOf(kValDate, &d);
    ScriptValue n = intCell(step(random));
    // Kept before the addition, which gets a pointer to the operand, so the line written below
    // shows the step that was asked for.
    const int32_t by = n.i;
    // The sum starts as a copy because ktlBinaryOp writes its result over the left operand, and c
    // is still needed for its own cast to INTEGER.
    ScriptValue sum = c;
    ASSERT_TRUE(ktlBinaryOp(kOpAdd, &sum, &n, st));
    ASSERT_TRUE(ktlValCast(&c, kValInteger));
    DateRec s;
    // The payload is an array of bytes, so the date is copied out of it and not read through a
    // cast pointer.
    std::memcpy(&s, sum.bytes, sizeof s);
    // Day and month are 8-bit values, which a stream would write as characters, hence the int
    // around each.
    lines << int(d.year) << ' ' << int(d.month) << ' ' << int(d.day) << ' ' << c.i << ' ' << by
          << ' ' << int(s.year) << ' ' << int(s.month) << ' ' << int(s.day) << '\n';
  }
  kttest::TempDir dir;
  kttest::writeFile(dir.file("dates.txt"), lines.str());
  // toordinal counts 1 January of year 1 as day 1, and 3652059 is 31 December 9999. A sum outside
  // that range is expected to be the empty date, all three parts zero.
  kttest::writeFile(dir.file("judge.py"), R"PY(
import sys, datetime
for line in open(sys.argv[1]):
    y, m, d, days, by, y2, m2, d2 = map(int, line.split())
    o = datetime.date(y, m, d).toordinal()
    if days != o: print(line.strip(), "ordinal", o)
    t = o + by
    want = datetime.date.fromordinal(t).timetuple()[:3] if 1 <= t <= 3652059 else (0, 0, 0)
    if (y2, m2, d2) != tuple(want): print(line.strip(), "sum", want)
)PY");
  std::string out;
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("dates.txt")}, &out), 0);
  EXPECT_EQ(out, "");
}

}  // namespace
