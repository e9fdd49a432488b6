// Edited texts back into values, and the round trip display, edit, store
// for every number type.
#include "ui/field/valfromtext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/fieldtype.h"
#include "ui/field/valtotext.h"
#include "ui/panel/panelbits.h"
#include "valuefixture.h"

namespace {

// The expected value is a whole storage image, so the comparison covers the binary form and not
// just the number. For string types dec is the size of the target including its terminator.
struct FromCase {
  int type, dec;
  const char* text;
  Stored expected;
};

TEST(ValFromText, StoresByType) {
  // Implied decimals scale the text: with two decimals "7" stores 700, and with none "123.45"
  // loses its fraction. FT_DOUBLE with -2 also scales, so "123.4" gives 12340. FT_DOUBLEM with 0
  // reads "1234" as hundredths, giving 12.34. Strings lose trailing blanks and are cut to leave
  // room for the terminator. Digit strings are right-aligned and keep their last digits, so
  // "1234567" becomes "34567". Types without a reader, such as FT_BINARY, return 0 and store
  // nothing.
  const FromCase cases[] = {
      {FT_INT32, 2, "123.45", Stored::of<int32_t>(12345)},
      {FT_INT32, 2, "  -.05", Stored::of<int32_t>(-5)},
      {FT_INT32, 2, "7", Stored::of<int32_t>(700)},
      {FT_INT32, 0, "123.45", Stored::of<int32_t>(123)},
      {FT_INT16, 1, "-3276.8", Stored::of<int16_t>(-32768)},
      {FT_UCHR, 0, "255", Stored::of<uint8_t>(255)},
      {FT_INT64, 0, "-9223372036854775808", Stored::of<int64_t>(INT64_MIN)},
      {FT_FLOAT, 2, "1.5", Stored::of<float>(1.5f)},
      {FT_DOUBLE, -2, "123.45", Stored::of<double>(12345.0)},
      {FT_DOUBLE, -2, "123.4", Stored::of<double>(12340.0)},
      {FT_DOUBLE, 2, " 123.45", Stored::of<double>(123.45)},
      {FT_LDOUBLE, 2, "2.5", Stored::extended(2.5)},
      {FT_LDOUBLE | kFtComputed, 2, "2.5", Stored::of<double>(2.5)},
      {FT_DOUBLER, 2, "1234567.50", Stored::units("1234567.5")},
      {FT_DOUBLEM, 0, "1234", Stored::units("12.34")},
      {FT_LDMON, 2, " -0.50", Stored::units("-0.5")},
      {FT_DECIMAL, 2, "12.3456", Stored::units("12.3456")},
      {FT_MONEY_OLD, 2, "123.45", Stored::of<double>(12345)},
      {FT_LMONEYR_OLD, 2, "1234567.89", Stored::extended(123456789)},
      {FT_NUMERIC, 0x0404, "12.5", Stored::packed("12.5", 4)},
      {FT_NUMERIC, 0x0404, " 12.5 ", Stored::packed("12.5", 4)},
      {FT_NUMERIC | kFtComputed, 0x0404, "-7.25", Stored::numeric("-7.25")},
      {FT_STRING, 6, "abc  ", Stored::text("abc")},
      {FT_STRING, 4, "abcdef", Stored::text("abc")},
      {FT_STRING, 1, "abc", Stored::text("")},
      {FT_NUMSTR, 6, "123", Stored::text("  123")},
      {FT_NUMSTR, 6, "1234567", Stored::text("34567")},
      {FT_CHR, 0, "xy", Stored::text("x")},
      {FT_DATE, 0, "01.02.09", Stored::of(DateRec{1, 2, 2009})},
      {FT_TIME, 0, "12:30:15.5", Stored::of(TimeRec{5, 15, 30, 12})},
      {FT_SHTM, 0, "1230", Stored::of(TimeRec{0, 0, 30, 12})},
      {FT_BINARY, 0, "zz", Stored{}},
      {30, 0, "zz", Stored{}},
      {FT_STRING | kFtComputed, 5, "zz", Stored{}},
  };
  for (const FromCase& c : cases) {
    Stored v;
    // The whole buffer is compared below, so the bytes that a short type does not write must be
    // zero. This also reveals a store that writes past its own type's size.
    std::memset(v.bytes, 0, sizeof v.bytes);
    EXPECT_EQ(valFromText(c.text, v.bytes, c.dec, c.type, 0), 0) << c.type << " " << c.text;
    EXPECT_EQ(std::memcmp(v.bytes, c.expected.bytes, sizeof v.bytes), 0)
        << "type " << c.type << " dec " << c.dec << " text " << c.text;
  }
}

// A refusal returns 1 and must come before the first byte is written, so that the old value
// survives. An empty number is refused here as well, where valCheckText answers -1.
TEST(ValFromText, RefusedTextsStoreNothing) {
  const FromCase cases[] = {
      {FT_INT16, 0, "32768", {}},
      {FT_INT16, 2, "327.68", {}},
      {FT_INT32, 2, "21474836.48", {}},
      {FT_UCHR, 0, "256", {}},
      {FT_UCHR, 0, "-1", {}},
      {FT_INT32, 0, "abc", {}},
      {FT_INT32, 0, "", {}},
      {FT_INT64, 0, "9223372036854775808", {}},
      {FT_DOUBLER, 2, "9999999999999999", {}},
      {FT_NUMERIC, 0x0404, "1x", {}},
  };
  for (const FromCase& c : cases) {
    // The old content is a readable string, so even a partly written number would spoil the
    // comparison.
    Stored v = Stored::text("untouched");
    EXPECT_EQ(valFromText(c.text, v.bytes, c.dec, c.type, 0), 1) << c.type << " " << c.text;
    EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes), "untouched") << c.type << " " << c.text;
  }
}

// A null target gives 0, the same as success, so the result alone does not tell a caller that a
// value was stored.
TEST(ValFromText, NullValueDoesNothing) { EXPECT_EQ(valFromText("1", nullptr, 0, FT_INT32, 0), 0); }

TEST(ValFromTextField, DateFieldReaderByState) {
  PanelField field{};
  DateRec d{};
  // Only the year is compared after this call, because 31 February is not a calendar day and the
  // test fixes nothing about how the checked reader leaves the day and month.
  valFromTextField("31.02.05", &d, 0, FT_DATE, 0, &field);
  EXPECT_EQ(d.year, 2005);  // the checked reader applies the year window
  // With kStateRawDate the three numbers are stored as typed: 31 February stays, and year 5 is not
  // moved into a century. The computed flag on the type does not change which reader is used.
  field.state = kStateRawDate;
  valFromTextField("31.02.05", &d, 0, FT_DATE | kFtComputed, 0, &field);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.year, 5);
}

// Display text, then edit text, then storing the edit text: the stored
// bytes come back for every number type, implied and scaled decimals too.
TEST(ValRoundTrip, EditTextStoresTheShownValue) {
  // Some widths are too small on purpose, such as 3 for 12345 with two decimals: the text must
  // grow rather than lose digits, or the value could not come back. For packed numerics the high
  // byte of dec matches the scale of the stored value; the computed one needs no scale and has 0
  // there.
  const struct {
    int type;
    Stored value;
    int width, dec;
  } cases[] = {
      {FT_INT16, Stored::of<int16_t>(-32768), 8, 0},
      {FT_INT16, Stored::of<int16_t>(-5), 8, 2},
      {FT_INT32, Stored::of<int32_t>(12345), 3, 2},
      {FT_INT32, Stored::of<int32_t>(2147483647), 12, 4},
      {FT_INT32 | kFtComputed, Stored::of<int32_t>(-7), 4, 3},
      {FT_UCHR, Stored::of<uint8_t>(255), 4, 1},
      {FT_INT64, Stored::of<int64_t>(INT64_MAX), 24, 6},
      {FT_FLOAT, Stored::of<float>(1.5f), 8, 2},
      {FT_FLOATG, Stored::of<float>(0.25f), 8, 3},
      {FT_DOUBLE, Stored::of<double>(12345.0), 10, -2},
      {FT_DOUBLE, Stored::of<double>(-0.75), 10, 2},
      {FT_DOUBLEG, Stored::of<double>(123.5), 10, 6},
      {FT_LDOUBLE, Stored::extended(1234567.5), 15, 1},
      {FT_LDOUBLE, Stored::extended(98765.0), 15, -3},
      {FT_DOUBLEM, Stored::units("1234567.5"), 14, 2},
      {FT_DOUBLEM, Stored::units("12.34"), 8, 0},
      {FT_LDMON, Stored::units("-0.01"), 8, 2},
      {FT_LDMONR, Stored::units("1000"), 10, 2},
      {FT_DOUBLER, Stored::units("1234567.5"), 14, 2},
      {FT_DOUBLER | kFtComputed, Stored::units("99.99"), 14, 2},
      {FT_DECIMAL, Stored::units("-12.3456"), 10, 4},
      {FT_MONEY_OLD, Stored::of<double>(12345), 8, 2},
      {FT_LMONEY_OLD, Stored::extended(5), 8, 2},
      {FT_MONEYR_OLD, Stored::of<double>(123456789), 14, 2},
      {FT_LMONEYR_OLD, Stored::extended(-100), 14, 0},
      {FT_NUMERIC, Stored::packed("1234567.5", 2), 14, 0x0202},
      {FT_NUMERIC, Stored::packed("-0.0001", 4), 10, 0x0404},
      {FT_NUMERIC | kFtComputed, Stored::numeric("-7.25"), 8, 0x0002},
  };
  for (const auto& c : cases) {
    int size = 0;
    // The display text serves only the failure message; the edit text from the next call is the
    // one stored back.
    const std::string shown = taken(valToText(c.value.bytes, c.width, c.dec, c.type, &size, 0, 0));
    const std::string edited = taken(valToText(c.value.bytes, c.width, c.dec, c.type, &size, 1, 0));
    Stored back;
    // A refused text leaves nothing useful in back to compare, so the test ends here. The size
    // reported with the edit text is handed on to the reader.
    ASSERT_EQ(valFromText(edited.c_str(), back.bytes, c.dec, c.type, size), 0)
        << "type " << c.type << " edit text " << edited;
    // Bytes beyond the type's own size are compared too, so this relies on each Stored starting
    // out with the same content.
    EXPECT_EQ(std::memcmp(back.bytes, c.value.bytes, sizeof back.bytes), 0)
        << "type " << c.type << " dec " << c.dec << " shown [" << shown << "] edited [" << edited
        << "]";
  }
}

}  // namespace
