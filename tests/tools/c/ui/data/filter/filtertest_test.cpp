// The filter test of one column against a value: each family's operators
// and tolerances, the text rules with their empty texts and the match
// hook, and the conditions that never pass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/fieldtype.h"
#include "filterfixture.h"
#include "money/cp866lit.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"
#include "numeric/numeric96.h"

namespace {

// Runs fltTestValue over tables of cases, one table for each family of types. Each case gives the
// condition's value first and the column's content second, both as stored bytes, and check()
// builds a FilterColumn from them and compares the answer. An answer of 0 means that the row
// passes and 1 that it does not, and the condition reads as column, operator, value. For numbers,
// dates and times the operators 0 to 5 are equal, not equal, less, greater, at most and at least;
// texts number theirs differently. The match hook is shared by all conditions, so the test that
// sets it also removes it.
struct Case {
  const char* what;
  int type, dec, op;
  std::string value, column;
  int expected;
};

// Goes through the half-open range from begin up to, but not including, end.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->what) + " op " + std::to_string(c->op));
    // The condition points into this object's own copies of the bytes, so the object has to live
    // until the test call is over.
    FilterColumn col(c->type, c->dec, c->op, c->value, c->column);
    EXPECT_EQ(fltTestValue(&col.condition), c->expected);
  }
}

std::string dbl(double x) { return bytesOf(x); }
std::string flt(float x) { return bytesOf(x); }

// With 2 decimals the tolerance is 0.005. The column 9.996 is 0.004 from 10.00, so it counts as
// equal and therefore not as less; 9.994 is 0.006 away and does count as less. "At most" and "at
// least" widen by the same tolerance.
TEST(FltTestValue, FloatsPassWithinHalfTheLastDecimal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // From 0 decimals down the tolerance stays at half a unit: 10.4 equals 10, but with -2 decimals
  // 10.6 still does not. A NaN on either side fails even "not equal", and an infinite column fails
  // even "greater". Finite values must still compare when their difference overflows: 1e308 less
  // -1e308 is beyond a double, yet "greater" passes.
  const Case cases[] = {
      {"double 9.996", FT_DOUBLE, 2, 0, dbl(10.00), dbl(9.996), 0},
      {"double 10.004", FT_DOUBLE, 2, 0, dbl(10.00), dbl(10.004), 0},
      {"double 10.006", FT_DOUBLE, 2, 0, dbl(10.00), dbl(10.006), 1},
      {"double 9.994", FT_DOUBLE, 2, 0, dbl(10.00), dbl(9.994), 1},
      {"not equal 9.996", FT_DOUBLE, 2, 1, dbl(10.00), dbl(9.996), 1},
      {"not equal 10.006", FT_DOUBLE, 2, 1, dbl(10.00), dbl(10.006), 0},
      {"less 9.996", FT_DOUBLE, 2, 2, dbl(10.00), dbl(9.996), 1},
      {"less 9.994", FT_DOUBLE, 2, 2, dbl(10.00), dbl(9.994), 0},
      {"greater 10.004", FT_DOUBLE, 2, 3, dbl(10.00), dbl(10.004), 1},
      {"greater 10.006", FT_DOUBLE, 2, 3, dbl(10.00), dbl(10.006), 0},
      {"at most 10.004", FT_DOUBLE, 2, 4, dbl(10.00), dbl(10.004), 0},
      {"at most 10.006", FT_DOUBLE, 2, 4, dbl(10.00), dbl(10.006), 1},
      {"at least 9.996", FT_DOUBLE, 2, 5, dbl(10.00), dbl(9.996), 0},
      {"at least 9.994", FT_DOUBLE, 2, 5, dbl(10.00), dbl(9.994), 1},
      {"dec 0: half a unit", FT_DOUBLE, 0, 0, dbl(10), dbl(10.4), 0},
      {"dec -2: still half a unit", FT_DOUBLE, -2, 0, dbl(10), dbl(10.6), 1},
      {"float", FT_FLOAT, 1, 0, flt(2.5f), flt(2.54f), 0},
      {"float G", FT_FLOATG, 2, 0, flt(10.0f), flt(9.996f), 0},
      {"double G", FT_DOUBLEG, 2, 0, dbl(10.0), dbl(10.006), 1},
      {"computed double", kFtComputed | FT_DOUBLE, 2, 0, dbl(1.0), dbl(1.001), 0},
      {"computed extended is a double", kFtComputed | FT_LDOUBLE, 2, 0, dbl(1.0), dbl(1.004), 0},
      {"NaN column", FT_DOUBLE, 2, 1, dbl(1.0), dbl(nan), 1},
      {"NaN value", FT_DOUBLE, 2, 1, dbl(nan), dbl(1.0), 1},
      {"infinite column", FT_DOUBLE, 2, 3, dbl(1.0), dbl(inf), 1},
      {"far apart", FT_DOUBLE, 2, 3, dbl(-1e308), dbl(1e308), 0},
      {"unknown operator", FT_DOUBLE, 2, 6, dbl(1.0), dbl(1.0), 1},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(FltTestValue, ExtendedRecordValuesAreRead) {
  // A record stores the extended type in its own format, while a computed value of that type is a
  // plain double, as the table above shows. Reading one as the other would give a meaningless
  // number.
  Ext80 ten, near;
  ext80FromDouble(10.0, &ten);
  ext80FromDouble(10.004, &near);
  const Case cases[] = {
      {"extended", FT_LDOUBLE, 2, 0, bytesOf(ten), bytesOf(near), 0},
      {"extended greater", FT_LDOUBLE, 2, 3, bytesOf(ten), bytesOf(near), 1},
  };
  check(std::begin(cases), std::end(cases));
}

// Amounts are whole ten-thousandths, so 100000 is 10.0000 and half a minor unit is 50. For money
// the equal range includes its lower end and excludes its upper one: 99950 passes and 100050 does
// not. With -2 decimals the tolerance is 5000, so 104999 still passes. The extremes of int64_t are
// further apart than an int64_t can hold, so a plain subtraction would overflow and give the wrong
// order.
TEST(FltTestValue, AmountsCompareInTheirOwnArithmetic) {
  const Case cases[] = {
      // Money: half a minor unit with 2 decimals and more.
      {"money 9.9951", FT_DOUBLEM, 2, 0, amount(100000), amount(99951), 0},
      {"money 9.9950", FT_DOUBLEM, 2, 0, amount(100000), amount(99950), 0},
      {"money 10.0050", FT_DOUBLEM, 2, 0, amount(100000), amount(100050), 1},
      {"money 10.0049", FT_DOUBLER, 2, 0, amount(100000), amount(100049), 0},
      {"long money", FT_LDMON, 2, 2, amount(100000), amount(99949), 0},
      {"long money R", FT_LDMONR, 2, 3, amount(100000), amount(100050), 0},
      {"money dec -2: fifty minor units", FT_DOUBLEM, -2, 0, amount(100000), amount(104999), 0},
      {"computed money", kFtComputed | FT_DOUBLEM, 2, 1, amount(100000), amount(100051), 0},
      // FT_DECIMAL: half the last decimal; 4 decimals and more are exact.
      {"decimal dec 2", FT_DECIMAL, 2, 0, amount(100000), amount(100049), 0},
      {"decimal dec 2 far", FT_DECIMAL, 2, 0, amount(100000), amount(100050), 1},
      {"decimal dec 0", FT_DECIMAL, 0, 0, amount(100000), amount(104999), 0},
      {"decimal dec 4 equal", FT_DECIMAL, 4, 0, amount(100000), amount(100000), 0},
      {"decimal dec 4 one up", FT_DECIMAL, 4, 0, amount(100000), amount(100001), 1},
      {"decimal dec 4 one down", FT_DECIMAL, 4, 0, amount(100000), amount(99999), 1},
      {"decimal dec 4 at most", FT_DECIMAL, 4, 4, amount(100000), amount(100000), 0},
      {"decimal dec 6 less", FT_DECIMAL, 6, 2, amount(100000), amount(99999), 0},
      {"extremes apart", FT_DECIMAL, 2, 3, amount(INT64_MIN), amount(INT64_MAX), 0},
  };
  check(std::begin(cases), std::end(cases));
}

// Stores the text as a packed decimal at the given scale. The column's dec must name the same
// scale, or the digits would be read with the point in the wrong place.
std::string packed(const char* text, int scale) {
  Numeric96_t n;
  numericParse(&n, text);
  BtrDecimal p;
  numericToBtrDecimal(&p, &n, scale);
  return bytesOf(p);
}

TEST(FltTestValue, NumericsUseTheirDecimalsAndScale) {
  // The low byte, 0x02, is the number of decimals shown and the high byte, 0x04, the stored scale.
  const int dec = 0x0402;  // 2 decimals shown, scale 4 stored
  // The tolerance itself is outside: 10.0049 is 0.0049 away and equals 10, while 10.005 is exactly
  // 0.005 away and does not. The packed 10.0051 is beyond it too, so "not equal" passes.
  const Case cases[] = {
      {"t is 0.005", kFtComputed | FT_NUMERIC, 2, 0, numeric("10"), numeric("10.0049"), 0},
      {"t is 0.005 far", kFtComputed | FT_NUMERIC, 2, 0, numeric("10"), numeric("10.005"), 1},
      {"less", kFtComputed | FT_NUMERIC, 2, 2, numeric("10"), numeric("9.9949"), 0},
      {"dec 0", kFtComputed | FT_NUMERIC, 0, 0, numeric("10"), numeric("10.49"), 0},
      {"packed", FT_NUMERIC, dec, 0, packed("10", 4), packed("9.9951", 4), 0},
      {"packed far", FT_NUMERIC, dec, 1, packed("10", 4), packed("10.0051", 4), 0},
      // Decimals finer than the decimal holds compare exactly.
      {"dec 60 equal", kFtComputed | FT_NUMERIC, 60, 0, numeric("10"), numeric("10"), 0},
      {"dec 60 apart", kFtComputed | FT_NUMERIC, 60, 0, numeric("10"), numeric("10.0001"), 1},
      {"dec 60 at least", kFtComputed | FT_NUMERIC, 60, 5, numeric("10"), numeric("10"), 0},
  };
  check(std::begin(cases), std::end(cases));
}

// There is no tolerance here; the types differ in how their bytes are read and which parts count.
TEST(FltTestValue, ExactTypesCompareTheirValues) {
  // Taking INT32_MAX from INT32_MIN would overflow, so the extremes show that the order does not
  // rest on a 32-bit difference. Bytes and characters are unsigned: 200 would be -56 if signed and
  // fail "greater than 1". Dates compare by year, then month, then day, so 1 January 2024 is later
  // than 31 December 2023. Times ignore the hundredths, and short times the seconds as well:
  // 10:05:59 equals 10:05:00.
  const Case cases[] = {
      {"int16", FT_INT16, 0, 2, bytesOf(int16_t{5}), bytesOf(int16_t{-5}), 0},
      {"int32 extremes", FT_INT32, 0, 2, bytesOf(INT32_MAX), bytesOf(INT32_MIN), 0},
      {"int32 extremes greater", FT_INT32, 0, 3, bytesOf(INT32_MIN), bytesOf(INT32_MAX), 0},
      {"int64", FT_INT64, 0, 1, bytesOf(INT64_MAX), bytesOf(INT64_MIN), 0},
      {"computed int64", kFtComputed | FT_INT64, 0, 0, bytesOf(int64_t{7}), bytesOf(int64_t{7}), 0},
      {"unsigned byte", FT_UCHR, 0, 3, bytesOf(uint8_t{1}), bytesOf(uint8_t{200}), 0},
      {"character codes unsigned", FT_CHR, 0, 3, "a", "\xE0", 0},
      {"equal date", FT_DATE, 0, 0, date(1, 2, 2024), date(1, 2, 2024), 0},
      {"later year, earlier day", FT_DATE, 0, 3, date(31, 12, 2023), date(1, 1, 2024), 0},
      {"later month", FT_DATE, 0, 2, date(1, 3, 2024), date(28, 2, 2024), 0},
      {"time without hundredths", FT_TIME, 0, 0, timeOf(10, 5, 7, 1), timeOf(10, 5, 7, 99), 0},
      {"time seconds count", FT_TIME, 0, 0, timeOf(10, 5, 7), timeOf(10, 5, 8), 1},
      {"short time without seconds", FT_SHTM, 0, 0, timeOf(10, 5, 0), timeOf(10, 5, 59), 0},
      {"short time minutes", FT_SHTM, 0, 5, timeOf(10, 5, 0), timeOf(10, 4, 59), 1},
      {"computed date", kFtComputed | FT_DATE, 0, 4, date(1, 2, 2024), date(1, 2, 2024), 0},
  };
  check(std::begin(cases), std::end(cases));
}

// For texts 0 means contains, 1 asks the match hook, 2 is equal and 3 is not equal; 4 fails even
// on equal texts.
TEST(FltTestValue, TextsContainOrEqualIgnoringCase) {
  const std::string cyrLower = cp866Lit("сумма").data();
  const std::string cyrUpper = cp866Lit("ИТОГО СУММА").data();
  // An empty value is not contained in every text, as a plain substring search would have it: it
  // matches just an empty column. Empty texts are settled before the operator is looked at
  // closely, so two of them pass operator 1 even without a hook. In the last case the column's 6
  // bytes have no zero and its length is 3, so "abc" is compared and "def" is left alone.
  const Case cases[] = {
      {"contains", FT_STRING, 32, 0, text("ab"), text("xxABxx"), 0},
      {"does not contain", FT_STRING, 32, 0, text("abc"), text("xxABxx"), 1},
      {"Cyrillic ignoring case", FT_STRING, 32, 0, text(cyrLower), text(cyrUpper), 0},
      {"equal ignoring case", FT_SNR, 32, 2, text("AbC"), text("aBc"), 0},
      {"equal is not contains", FT_SNR, 32, 2, text("AbC"), text("aBcd"), 1},
      {"not equal", FT_NUMSTR, 32, 3, text("AbC"), text("aBcd"), 0},
      {"not equal same", FT_NUMSTR, 32, 3, text("AbC"), text("abc"), 1},
      {"empty value, text column", FT_STRING, 32, 0, text(""), text("abc"), 1},
      {"empty value, empty column", FT_STRING, 32, 0, text(""), text(""), 0},
      {"empty column", FT_STRING, 32, 0, text("a"), text(""), 1},
      {"both empty equal", FT_STRING, 32, 2, text(""), text(""), 0},
      {"one empty equal", FT_STRING, 32, 2, text("a"), text(""), 1},
      {"both empty not equal", FT_STRING, 32, 3, text(""), text(""), 1},
      {"one empty not equal", FT_STRING, 32, 3, text(""), text("a"), 0},
      {"no hook", FT_STRING, 32, 1, text("a"), text("a"), 1},
      {"both empty, no hook", FT_STRING, 32, 1, text(""), text(""), 0},
      {"operator 4", FT_STRING, 32, 4, text("a"), text("a"), 1},
      {"column read no further than its length", FT_STRING, 3, 2, text("abc"),
       std::string("abcdef", 6), 0},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(FltTestValue, TheMatchHookDecidesOperatorOne) {
  // Static, because the hook is a plain function pointer: the lambda must not capture anything,
  // and a static variable can be used without capturing.
  static std::string seen;
  // The test depends on starting without a hook, so it stops here if one is left over.
  ASSERT_EQ(fltHasMatchHook(), 0);
  const FltMatchHook hook = [](const char* value, const char* column) {
    // Records the arguments to show their order: the condition's value first, then the column's
    // text.
    seen = std::string(value) + "|" + column;
    // Searching backwards from position 0 can match at the start only, so "ab" is found in "abc"
    // and "bc" is not. The hook answers like the filter test, with 0 for a match.
    return std::string(column).rfind(value, 0) == 0 ? 0 : 1;  // a prefix matches
  };
  // Setting a hook returns the one before it, here null because there was none.
  EXPECT_EQ(fltSetMatchHook(hook), nullptr);
  EXPECT_EQ(fltHasMatchHook(), 1);
  {
    FilterColumn c(FT_STRING, 16, 1, text("ab", 16), text("abc", 16));
    EXPECT_EQ(fltTestValue(&c.condition), 0);
    EXPECT_EQ(seen, "ab|abc");
  }
  {
    FilterColumn c(FT_STRING, 16, 1, text("bc", 16), text("abc", 16));
    EXPECT_EQ(fltTestValue(&c.condition), 1);
  }
  // Takes the hook out again, so that operator 1 has none in tests that run later.
  EXPECT_EQ(fltSetMatchHook(nullptr), hook);
  EXPECT_EQ(fltHasMatchHook(), 0);
}

TEST(FltTestValue, MismatchesAndTypesWithoutATestFail) {
  // Value and column are the same in each case, so a failure comes from the type or the operator
  // and not from the comparison. Characters and bytes can be tested as record fields but not as
  // computed values.
  const Case cases[] = {
      {"old money", FT_MONEY_OLD, 2, 0, dbl(1), dbl(1), 1},
      {"long old money", FT_LMONEY_OLD, 2, 0, std::string(10, '\0'), std::string(10, '\0'), 1},
      {"binary", FT_BINARY, 4, 0, "abcd", "abcd", 1},
      {"type 27", 27, 4, 0, "abcd", "abcd", 1},
      {"computed string", kFtComputed | FT_STRING, 4, 0, "abc", "abc", 1},
      {"computed character", kFtComputed | FT_CHR, 0, 0, "a", "a", 1},
      {"computed byte", kFtComputed | FT_UCHR, 0, 0, "a", "a", 1},
      {"negative operator", FT_INT32, 0, -1, bytesOf(1), bytesOf(1), 1},
  };
  check(std::begin(cases), std::end(cases));

  FilterColumn c(FT_INT32, 0, 0, bytesOf(1), bytesOf(1));
  // Shows that the condition passes as built; each change below then breaks one thing at a time.
  EXPECT_EQ(fltTestValue(&c.condition), 0);
  // The condition reaches this field through the panel, so the change takes effect without
  // building the condition again.
  c.field.valueType = FT_INT16;  // the column is of another type
  EXPECT_EQ(fltTestValue(&c.condition), 1);
  c.field.valueType = FT_INT32;
  // The panel has one field, so index 1 is just past the end and must be refused before the field
  // is read.
  c.condition.column = 1;  // no such column
  EXPECT_EQ(fltTestValue(&c.condition), 1);
  c.condition.column = 0;
  c.condition.value = nullptr;
  EXPECT_EQ(fltTestValue(&c.condition), 1);
  EXPECT_EQ(fltTestValue(nullptr), 1);
}

}  // namespace
