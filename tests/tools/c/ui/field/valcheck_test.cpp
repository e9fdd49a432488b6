// Checks of edited texts, by type, and the number scanner they use.
#include "ui/field/valcheck.h"

#include <gtest/gtest.h>

#include "appsvc/bapp.h"
#include "core/fieldtype.h"
#include "ui/panel/panelbits.h"

namespace {

// One text and the field it is typed into. In these tables a result of 0 means accepted, 1 means
// refused, and -1 means the text is empty, unfinished or not a real value, such as "-", "01.02" or
// "24:00".
struct CheckCase {
  int type, dec, width;
  uint32_t state;
  const char* text;
  int result;
};

PanelField fieldOf(const CheckCase& c) {
  PanelField f{};
  f.kind = kFieldInput;
  f.valueType = static_cast<uint8_t>(c.type);
  // The field's length carries the decimals for numbers, the size with its terminator for digit
  // strings, and a packed pair of bytes for FT_NUMERIC.
  f.length = c.dec;
  f.width = static_cast<int16_t>(c.width);
  f.state = c.state;
  return f;
}

void expectChecks(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    const PanelField f = fieldOf(c);
    EXPECT_EQ(valCheckText(c.text, &f), c.result)
        << "type " << c.type << " dec " << c.dec << " width " << c.width << " [" << c.text << "]";
  }
}

TEST(ValCheckText, Integers) {
  // The range applies to the stored integer, after scaling by the decimals: "21474836.47" with two
  // decimals stores 2147483647 and passes, while one hundredth more no longer fits 32 bits.
  expectChecks({
      {FT_INT16, 0, 10, 0, "-32768", 0},
      {FT_INT16, 0, 10, 0, "-32769", 1},
      {FT_INT16, 0, 10, 0, "32767", 0},
      {FT_INT16, 2, 10, 0, "327.67", 0},
      {FT_INT16, 2, 10, 0, "327.68", 1},  // stores 32768
      {FT_INT16, 2, 10, 0, "1.234", 1},
      {FT_INT32, 0, 12, 0, "2147483647", 0},
      {FT_INT32, 0, 12, 0, "2147483648", 1},
      {FT_INT32, 2, 12, 0, "21474836.47", 0},
      {FT_INT32, 2, 12, 0, "21474836.48", 1},
      {FT_INT32, 0, 3, 0, "1234", 1},  // longer than the field
      {FT_INT32, 0, 10, 0, "", -1},
      {FT_INT32, 0, 10, 0, "-", -1},
      {FT_INT32, 0, 10, 0, "12a", 1},
      {FT_INT32, 0, 10, 0, "1.5", 1},  // no point without decimals
      {FT_UCHR, 0, 5, 0, "255", 0},
      {FT_UCHR, 0, 5, 0, "256", 1},
      {FT_UCHR, 0, 5, 0, "-1", 1},
      {FT_INT64, 0, 25, 0, "-9223372036854775808", 0},
      {FT_INT64, 0, 25, 0, "9223372036854775808", 1},
  });
}

TEST(ValCheckText, FloatingAndMoney) {
  // Negative decimals do not mean the same for each type: FT_DOUBLE with -2 takes "1.23", but
  // FT_DOUBLEM with -2 takes whole digits only, 14 of them at most. FT_DECIMAL stops at four
  // fraction digits even when the field asks for six.
  expectChecks({
      {FT_DOUBLE, 2, 10, 0, " -12.5 ", 0},
      {FT_DOUBLE, 2, 10, 0, "", -1},
      {FT_DOUBLE, 2, 10, 0, "1.234", 1},
      {FT_DOUBLE, -2, 10, 0, "1.23", 0},
      {FT_DOUBLE, 2, 10, 0, "1 2", 1},
      {FT_FLOAT, 2, 12, 0, "123456.78", 0},
      {FT_FLOAT, 2, 12, 0, "1234567.78", 1},
      {FT_DOUBLEM, 2, 20, 0, "12345678901234.56", 0},
      {FT_DOUBLEM, 2, 20, 0, "123456789012345.6", 1},
      {FT_DOUBLEM, -2, 20, 0, "12345678901234", 0},
      {FT_DOUBLEM, -2, 20, 0, "123456789012345", 1},
      {FT_DOUBLEM, -2, 20, 0, "1.5", 1},
      {FT_DECIMAL, 2, 10, 0, "12.345", 1},
      {FT_DECIMAL, 2, 20, 0, "99999999999999.99", 0},
      {FT_DECIMAL, 2, 20, 0, "999999999999999", 1},
      {FT_DECIMAL, 6, 20, 0, "1.2345", 0},
      {FT_DECIMAL, 6, 20, 0, "1.23456", 1},
      {FT_MONEY_OLD, 2, 10, 0, "+0.05", 0},
  });
}

TEST(ValCheckText, NumericBySqlModeAndFreeDecimals) {
  // The low byte of the pair limits the decimals typed, and the high byte is the scale. With
  // 0x0402 "12.345" is refused for its third decimal, until kStateFreeDecimals lifts the low
  // byte's limit.
  expectChecks({
      {FT_NUMERIC, 0x0402, 30, 0, "12.34", 0},
      {FT_NUMERIC, 0x0402, 30, 0, "12.345", 1},
      {FT_NUMERIC, 0x0402, 30, kStateFreeDecimals, "12.345", 0},
      {FT_NUMERIC, 0x1A02, 30, 0, "123", 1},  // scale 26 leaves two integer digits
      {FT_NUMERIC, 0x1A02, 30, 0, "12", 0},
      {FT_NUMERIC, 0x0402, 30, 0, "", -1},
  });
  // The mode is a global, so it is saved here and put back below. The checks in between use
  // EXPECT, which does not leave the test, so the restore is reached after a mismatch too.
  const bool sql = bappSqlMode;
  bappSqlMode = true;
  // In this mode 16 integer digits pass and 17 do not. Fraction digits stop at 12, although the
  // low byte 0x0E asks for 14.
  expectChecks({
      {FT_NUMERIC, 0x0002, 30, 0, "12345678901234567.1", 1},
      {FT_NUMERIC, 0x0002, 30, 0, "1234567890123456.1", 0},
      {FT_NUMERIC, 0x000E, 30, 0, "1.123456789012", 0},
      {FT_NUMERIC, 0x000E, 30, 0, "1.1234567890123", 1},
      {FT_NUMERIC | kFtComputed, 0x0002, 30, kStateFreeDecimals, "1.12345", 0},
      {FT_NUMERIC | kFtComputed, 0x0002, 30, 0, "1.123", 1},
  });
  bappSqlMode = sql;
}

TEST(ValCheckText, DatesTimesCharactersAndStrings) {
  // 31 April has only permitted characters but is no calendar day, so it gives -1; kStateRawDate
  // accepts it. A wrong separator gives 1. A digit string of length 6 holds five digits and the
  // terminator, while FT_STRING takes a text longer than both its length and its width.
  expectChecks({
      {FT_DATE, 0, 10, 0, "01.02.2009", 0},
      {FT_DATE, 0, 10, 0, "01.02", -1},
      {FT_DATE, 0, 10, 0, "31.04.2010", -1},
      {FT_DATE, 0, 10, kStateRawDate, "31.04.2010", 0},
      {FT_DATE, 0, 10, 0, "01-02-2009", 1},
      {FT_TIME, 0, 10, 0, "12:30:15", 0},
      {FT_TIME, 0, 10, 0, "24:00", -1},
      {FT_TIME, 0, 10, 0, "12h", 1},
      {FT_SHTM, 0, 5, 0, "1230", 0},
      {FT_SHTM, 0, 5, 0, "12345", 1},
      {FT_CHR, 0, 1, 0, "ab", 1},
      {FT_CHR, 0, 1, 0, "a", 0},
      {FT_NUMSTR, 6, 5, 0, "12345", 0},
      {FT_NUMSTR, 6, 5, 0, "123456", 1},
      {FT_NUMSTR, 6, 5, 0, "12a", 1},
      {FT_STRING, 6, 5, 0, "anything at all", 0},
  });
}

// The scanner returns the place where it stopped, so a text is wholly accepted when that is its
// terminator. The integer part may have maxDigits less dec digits: with 6 and 2, "12345" stops at
// its fifth digit. Decimals of -1 lift the caller's limit, but the fraction still ends after 28
// digits.
TEST(NumScan, StopsWhereTheRulesBreak) {
  const struct {
    const char* text;
    int maxDigits, dec;
    int stop, ints, fracs;
  } cases[] = {
      {"  -12.34  ", 6, 2, 10, 2, 2},
      {"12.345", 6, 2, 5, 2, 2},
      {"12345", 6, 2, 4, 4, 0},
      {"1.5", 6, 0, 1, 1, 0},
      {"1 2", 6, 2, 2, 1, 0},
      {"+.5", 6, -1, 3, 0, 1},
      {"1.12345678901234567890123456789", 40, -1, 30, 1, 28},
      {"--1", 6, 2, 1, 0, 0},
  };
  for (const auto& c : cases) {
    // The counts start at -1 so that a scan which stops early, as "--1" does after its first sign,
    // is seen to set both of them to 0.
    int ints = -1, fracs = -1;
    const char* stop = numScan(c.text, c.maxDigits, c.dec, &ints, &fracs);
    EXPECT_EQ(stop - c.text, c.stop) << c.text;
    EXPECT_EQ(ints, c.ints) << c.text;
    EXPECT_EQ(fracs, c.fracs) << c.text;
  }
  // Five digits with two decimals leave room for the three integer digits of "123.4"; with three
  // decimals only two are left, and the text is refused.
  EXPECT_EQ(numCheckScaled(2, "123.4", 5, 2), 0);
  EXPECT_EQ(numCheckScaled(2, "123.4", 5, 3), 1);
}

// The order is signed: -2 is less than 1.5 although its magnitude is larger. A value is not
// greater than itself.
TEST(NumericCompare, LessAndGreater) {
  Numeric96_t a, b;
  numericParse(&a, "1.5");
  numericParse(&b, "-2");
  EXPECT_EQ(numericLessBool(&b, &a), 1);
  EXPECT_EQ(numericLessBool(&a, &b), 0);
  EXPECT_EQ(numericGreaterBool(&a, &b), 1);
  EXPECT_EQ(numericGreaterBool(&a, &a), 0);
}

}  // namespace
