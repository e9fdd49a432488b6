// Display and edit texts of every type family.  The expected texts are
// Python's: printf formats, decimal.quantize(ROUND_HALF_UP) and
// format(x, ',.2f') with "'" for the separators.
#include "ui/field/valtotext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "appsvc/bapp.h"
#include "core/fieldtype.h"
#include "ui/field/valfromtext.h"
#include "ui/field/valsnr.h"
#include "ui/panel/panelbits.h"
#include "valuefixture.h"

namespace {

// Turns stored field values into text and compares the result with tables of expected texts. A row
// carries the type code, the raw bytes, the width and dec arguments, the edit switch and the state
// word; expectTexts passes them to valToText, and taken() copies and frees what comes back. Later
// tests check the reported buffer size and the helper functions. The SQL mode and the SNR mask,
// tail and length cap outlive a call, so a test that sets one puts the old value back before it
// ends.
struct TextCase {
  int type;
  Stored value;
  int width, dec;
  bool edit;
  uint32_t state;
  const char* text;
};

void expectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    int size = 0;
    EXPECT_EQ(taken(valToText(c.value.bytes, c.width, c.dec, c.type, &size, c.edit, c.state)),
              c.text)
        << "type " << c.type << " width " << c.width << " dec " << c.dec << " edit " << c.edit;
  }
}

// The integer is stored without its point, and dec says how many of its last digits are decimals:
// 12345 with dec 2 gives 123.45, and 5 gives .05 with no leading zero. Display pads on the left to
// the width, edit does not, and a number wider than the field (12345 in width 3) comes out whole.
TEST(ValToText, IntegersWithImpliedDecimals) {
  // The smallest int64_t is written as a subtraction because 9223372036854775808 does not fit a
  // signed literal before the minus is applied.
  expectTexts({
      {FT_INT32, Stored::of<int32_t>(12345), 8, 2, false, 0, "  123.45"},
      {FT_INT32, Stored::of<int32_t>(5), 8, 2, false, 0, "     .05"},
      {FT_INT32, Stored::of<int32_t>(-5), 8, 2, false, 0, "    -.05"},
      {FT_INT32, Stored::of<int32_t>(12345), 8, 2, true, 0, "123.45"},
      {FT_INT32, Stored::of<int32_t>(-5), 8, 2, true, 0, "-.05"},
      {FT_INT32, Stored::of<int32_t>(12345), 3, 0, false, 0, "12345"},
      {FT_INT16, Stored::of<int16_t>(-32768), 8, 0, false, 0, "  -32768"},
      {FT_INT16 | kFtComputed, Stored::of<int16_t>(7), 3, 1, false, 0, " .7"},
      {FT_UCHR, Stored::of<uint8_t>(255), 4, 1, false, 0, "25.5"},
      {FT_INT64, Stored::of<int64_t>(-9223372036854775807LL - 1), 1, 4, false, 0,
       "-922337203685477.5808"},
  });
}

// For the G types dec counts significant digits, so 0.0001234 with dec 3 gives 0.000123. A
// negative dec shifts the point instead: 12345.0 with -2 gives 123.45. kStateType25 adds the
// separators, and the computed FT_LDOUBLE is read from a plain double, not from the extended form.
TEST(ValToText, FloatingNumbersAsPrintf) {
  expectTexts({
      {FT_FLOAT, Stored::of<float>(1.5f), 8, 3, false, 0, "   1.500"},
      {FT_FLOATG, Stored::of<float>(0.0001234f), 10, 3, false, 0, "  0.000123"},
      {FT_DOUBLEG, Stored::of<double>(1e20), 10, 4, false, 0, "     1e+20"},
      {FT_DOUBLE, Stored::of<double>(1234.5678), 12, 2, false, 0, "     1234.57"},
      {FT_DOUBLE, Stored::of<double>(2.5), 12, 2, true, 0, "2.50"},
      {FT_DOUBLE, Stored::of<double>(12345.0), 10, -2, false, 0, "    123.45"},
      {FT_LDOUBLE, Stored::extended(1234567.891), 15, 2, false, 0, "     1234567.89"},
      {FT_LDOUBLE, Stored::extended(1234567.891), 15, 2, false, kStateType25, "   1'234'567.89"},
      {FT_LDOUBLE | kFtComputed, Stored::of<double>(-1234.5), 10, 1, false, kStateType25,
       "  -1'234.5"},
  });
}

// The R types show separators, but only for display. With dec 0 or less FT_DOUBLEM shows minor
// units: 12.34 becomes 1234, and 123 with dec -1. The old types already store minor units, so 5
// gives 0.05, here with the leading zero that integers lack.
TEST(ValToText, MoneyAmountsAndOldMinorUnits) {
  expectTexts({
      {FT_DOUBLER, Stored::units("1234567.5"), 14, 2, false, 0, "  1'234'567.50"},
      {FT_DOUBLER, Stored::units("1234567.5"), 14, 2, true, 0, "1234567.50"},
      {FT_DOUBLEM, Stored::units("1234567.5"), 14, 2, false, 0, "    1234567.50"},
      {FT_DOUBLEM, Stored::units("12.34"), 8, 0, false, 0, "    1234"},
      {FT_DOUBLEM, Stored::units("12.34"), 8, -1, false, 0, "     123"},
      {FT_LDMON, Stored::units("-0.5"), 8, 2, false, 0, "   -0.50"},
      {FT_LDMONR, Stored::units("1000"), 10, 2, false, 0, "  1'000.00"},
      {FT_LDMONR | kFtComputed, Stored::units("1000"), 0, 2, false, 0, "1'000.00"},
      {FT_DECIMAL, Stored::units("12.3456"), 10, 2, false, 0, "     12.35"},
      {FT_DECIMAL, Stored::units("-1234567.125"), 15, 2, false, kStateType25, "  -1'234'567.13"},
      {FT_MONEY_OLD, Stored::of<double>(12345), 8, 2, false, 0, "  123.45"},
      {FT_MONEY_OLD, Stored::of<double>(5), 8, 2, false, 0, "    0.05"},
      {FT_MONEYR_OLD, Stored::of<double>(123456789), 14, 2, false, 0, "  1'234'567.89"},
      {FT_LMONEYR_OLD, Stored::extended(123456789), 14, 2, true, 0, "1234567.89"},
      {FT_MONEY_OLD | kFtComputed, Stored::of<double>(5), 8, 2, false, 0, ""},
  });
}

// For FT_NUMERIC dec holds two numbers: the low byte is the decimals shown, the next byte the
// scale of the packed value. So 0x0302 reads 0.125 at scale 3 and shows 0.13. kStateFreeDecimals
// drops trailing zeros but keeps the point, hence "12." for 12.
TEST(ValToText, NumericScaleDecimalsAndFreeDecimals) {
  expectTexts({
      {FT_NUMERIC, Stored::packed("12.5", 4), 10, 0x0404, false, 0, "   12.5000"},
      {FT_NUMERIC, Stored::packed("12.5", 4), 10, 0x0404, false, kStateFreeDecimals, "      12.5"},
      {FT_NUMERIC, Stored::packed("12", 4), 10, 0x0404, false, kStateFreeDecimals, "       12."},
      {FT_NUMERIC, Stored::packed("12.5", 4), 10, 0x0404, true, kStateFreeDecimals, "12.5"},
      {FT_NUMERIC, Stored::packed("1234567.5", 2), 14, 0x0202, false, kStateType25,
       "  1'234'567.50"},
      {FT_NUMERIC, Stored::packed("0.125", 3), 6, 0x0302, false, 0, "  0.13"},
      {FT_NUMERIC | kFtComputed, Stored::numeric("-7.25"), 8, 0x0001, false, 0, "    -7.3"},
  });
}

TEST(ValToText, SqlModeStoresNumericsWithFourDecimals) {
  // A failed EXPECT does not leave the test, so the mode is put back at the end even when a check
  // fails.
  const bool sql = bappSqlMode;
  bappSqlMode = true;
  expectTexts({{FT_NUMERIC, Stored::packed("12.5", 4), 8, 0x0002, false, 0, "   12.50"}});
  Stored back;
  EXPECT_EQ(valFromText("1.23456", back.bytes, 0x0202, FT_NUMERIC, 0), 0);
  const Stored four = Stored::packed("1.2346", 4);  // scale 4 whatever dec's second byte
  // Both buffers start zero-filled and are compared over all 64 bytes, so a write past the packed
  // value would show up too.
  EXPECT_EQ(std::memcmp(back.bytes, four.bytes, sizeof back.bytes), 0);
  bappSqlMode = sql;
}

// The mask is applied for display only; edit gives the bare digits. Edit also strips the leading
// blanks of FT_NUMSTR. Types without a text give an empty string, not null, which taken() would
// report as "<null>".
TEST(ValToText, StringsDatesTimesAndTypesWithoutText) {
  const char* mask = valSetSnrMask("###.###");
  expectTexts({
      {FT_STRING, Stored::text("ab"), 10, 20, false, 0, "ab"},
      {FT_SNR, Stored::text("123456"), 10, 20, false, 0, "123.456"},
      {FT_SNR, Stored::text("123456"), 10, 20, true, 0, "123456"},
      {FT_NUMSTR, Stored::text("  123"), 5, 6, false, 0, "  123"},
      {FT_NUMSTR, Stored::text("  123"), 5, 6, true, 0, "123"},
      {FT_CHR, Stored::text("x"), 1, 0, false, 0, "x"},
      {FT_DATE, Stored::of(DateRec{1, 2, 2009}), 10, 0, false, 0, "01.02.2009"},
      {FT_TIME, Stored::of(TimeRec{5, 15, 30, 12}), 8, 0, false, 0, "12:30:15"},
      {FT_SHTM | kFtComputed, Stored::of(TimeRec{5, 15, 30, 12}), 5, 0, false, 0, "12:30"},
      {FT_BINARY, Stored::text("zz"), 5, 2, false, 0, ""},
      {27, Stored::text("zz"), 5, 2, false, 0, ""},
      {30, Stored::text("zz"), 5, 2, false, 0, ""},
      {FT_STRING | kFtComputed, Stored::text("zz"), 5, 3, false, 0, ""},
      {FT_CHR | kFtComputed, Stored::text("zz"), 5, 3, false, 0, ""},
  });
  valSetSnrMask(mask);
}

// For a string dec is the buffer length: 20 is reported for display, while an edit field of width
// 30 needs 31, its width and the terminator. Numbers report width plus one, and a type without
// text reports 1.
TEST(ValToText, BufferSizesLeaveRoomToType) {
  struct {
    int type;
    Stored value;
    int width, dec;
    bool edit;
    int size;
  } cases[] = {
      {FT_STRING, Stored::text("ab"), 10, 20, false, 20},
      {FT_STRING, Stored::text("ab"), 30, 20, true, 31},
      {FT_INT32, Stored::of<int32_t>(7), 8, 0, true, 9},
      {FT_INT32, Stored::of<int32_t>(7), 8, 0, false, 9},
      {FT_DOUBLE, Stored::of<double>(1.5), 6, 2, true, 7},
      {FT_BINARY, Stored::text("zz"), 5, 2, false, 1},
  };
  for (const auto& c : cases) {
    int size = 0;
    // Only the size is of interest here, but the returned text belongs to the caller and still has
    // to be freed.
    std::free(valToText(c.value.bytes, c.width, c.dec, c.type, &size, c.edit, 0));
    EXPECT_EQ(size, c.size) << "type " << c.type << " edit " << c.edit;
  }
}

TEST(ValToText, WideFieldsAreFilledLikeNarrowOnes) {
  // The amount takes 12 characters, so 88 blanks fill the width of 100; the other rows need 96 and
  // 97 in the same way.
  const std::string pad(88, ' ');
  // The rows keep only pointers into temporary strings. These live until the end of this whole
  // statement, so the table must be built inside the call and not stored first.
  expectTexts({
      {FT_DOUBLER, Stored::units("1234567.5"), 100, 2, false, 0, (pad + "1'234'567.50").c_str()},
      {FT_INT32, Stored::of<int32_t>(-5), 100, 2, false, 0,
       (std::string(96, ' ') + "-.05").c_str()},
      {FT_NUMERIC, Stored::packed("12", 4), 100, 0x0404, false, kStateFreeDecimals,
       (std::string(97, ' ') + "12.").c_str()},
  });
}

TEST(ValToText, StringsAreNeverReadPastTheirBuffer) {
  char full[4] = {'a', 'b', 'c', 'd'};  // no terminator inside its 4 bytes
  // The dec argument of 4 is what stops the read after "abcd". The size pointer may be null when
  // the caller does not need it.
  EXPECT_EQ(taken(valToText(full, 4, 4, FT_STRING, nullptr, 0, 0)), "abcd");
}

TEST(ValToText, AccountTailAndLengthCap) {
  const int tail = valSetSnrTail(3);
  const int cap = valSetSnrMaxLen(8);
  int size = 0;
  // The text is longer than the width of 5, so its last five characters are shown. The size is the
  // cap of 8 plus the terminator, not the 21 passed as length.
  EXPECT_EQ(taken(valToText(Stored::text("40817810").bytes, 5, 21, FT_SNR, &size, 0, 0)), "17810");
  EXPECT_EQ(size, 9);
  EXPECT_EQ(taken(valToText(Stored::text("40817810").bytes, 10, 21, FT_SNR, &size, 0, 0)),
            "40817810");
  valSetSnrTail(tail);
  valSetSnrMaxLen(cap);
}

TEST(ValToText, FieldWithoutTextAndFieldState) {
  PanelField field{};
  // This state wins over the value: the 5 is not shown, and the size of 1 covers just the
  // terminator.
  field.state = kStateNoText;
  int size = 0;
  EXPECT_EQ(taken(valToTextField(Stored::of<int32_t>(5).bytes, 8, 0, FT_INT32, &size, 0, &field)),
            "");
  EXPECT_EQ(size, 1);
  field.state = kStateType25;
  EXPECT_EQ(taken(valToTextField(Stored::units("1234").bytes, 0, 2, FT_DECIMAL, &size, 0, &field)),
            "1'234.00");
}

// The table is indexed by type number, so its order matters. The 99 passed in comes back for the
// types that have no limit of their own, such as the string type 7.
TEST(ValMaxDigits, ByType) {
  const int expected[] = {5,  10, 8,  8,  16, 16, 16, 99, 99, 10, 10, 5,  1,  3,
                          16, 16, 16, 16, 99, 16, 16, 16, 16, 16, 99, 19, 99, 99};
  for (int type = 0; type < 28; ++type)
    EXPECT_EQ(valMaxDigits(type, 99), expected[type]) << "type " << type;
}

TEST(ValNumeric, AssignAndTheSqlModePackedForm) {
  Numeric96_t a, b;
  numericParse(&a, "-12.3456");
  valNumAssign(&b, &a);
  EXPECT_TRUE(numericEqual(&a, &b));
  // Assigning a number to itself must leave it unchanged.
  valNumAssign(&b, &b);
  EXPECT_TRUE(numericEqual(&a, &b));
  const Stored packed = Stored::packed("-12.3456", 4);
  BtrDecimal p;
  std::memcpy(&p, packed.bytes, sizeof p);
  Numeric96_t n;
  // No scale is passed here, so the packed value has to be made with four decimals, as it is
  // above.
  valNumFromBtrDec(&p, &n);
  EXPECT_EQ(numericToString(&n), numericToString(&a));
}

// A text that is too long loses its left end, so "1234567" in width 5 keeps 34567. A width of 0
// gives null.
TEST(ValRightJustify, ShortAndLongTexts) {
  char out[8];
  EXPECT_STREQ(valRightJustify(5, "123", out), "  123");
  EXPECT_STREQ(valRightJustify(5, "1234567", out), "34567");
  EXPECT_EQ(valRightJustify(0, "1", out), nullptr);
}

}  // namespace
