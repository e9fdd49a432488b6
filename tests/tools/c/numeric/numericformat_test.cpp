// Numeric96_t values in text fields.
#include "numeric/numericformat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/numtext.h"
#include "numericfixture.h"

namespace {

// The result is the field's length, not always that of the text: "7" left-aligned in six columns
// gives "7.0" without trailing blanks, yet answers 6. Null and not-a-number print as zero, and
// decimals of 30 or -1 print none at all.
TEST(NumericFormat, FieldsOfEveryKind) {
  Numeric96_t null, nan, huge;
  numericInit(&null);
  numericNaN(&nan);
  numericFromLongExp(&huge, 5, 100);
  struct {
    Numeric96_t v;
    int width, decimals;
    bool left;
    const char* want;
    int result;
  } cases[] = {
      {null, 0, 2, false, "0.00", 4},
      {null, 0, 0, false, "0", 1},
      {nan, 6, 2, false, "  0.00", 6},
      {huge, 0, 1, false, "0.0", 3},
      {num("1.5"), 0, 2, false, "1.50", 4},
      {num("1.555"), 8, 2, false, "    1.56", 8},
      {num("-0.05"), 0, 2, false, "-0.05", 5},
      {num("-2.5"), 0, 0, false, "-3", 2},
      {num("0.5"), 0, 3, false, "0.500", 5},
      {num("7"), 6, 1, true, "7.0", 6},
      {num("7"), 0, 30, false, "7", 1},
      {num("7"), 0, -1, false, "7", 1},
      {num("-39614081257132168.796771975167"), 0, 12, false, "-39614081257132168.796771975167", 31},
  };
  for (const auto& c : cases) {
    char buf[80];
    EXPECT_EQ(numericFormat(&c.v, buf, sizeof buf, c.width, c.decimals, c.left), c.result)
        << c.want;
    EXPECT_STREQ(buf, c.want);
  }
  // "1.50" needs five bytes with its terminator, so four are too few: the answer is -1 and the
  // buffer is emptied rather than left with a cut number.
  char small[4];
  const Numeric96_t v = num("1.5");
  EXPECT_EQ(numericFormat(&v, small, sizeof small, 0, 2, false), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(numericFormatChecked(nullptr, small, sizeof small, 0, 2, false), -1);
}

TEST(NumericFormat, TextsAndBounds) {
  Numeric96_t v;
  EXPECT_EQ(numericParseInto(&v, "-1.25"), &v);
  EXPECT_EQ(str(v), "-1.25");
  // Leading blanks are skipped and reading stops after the number, so the rest of the text is no
  // error.
  EXPECT_EQ(numericFromText(&v, "  3.5 rest"), &v);
  EXPECT_EQ(str(v), "3.5");
  numericReadText(&v, "x");
  EXPECT_EQ(v.state, kNumericNaN);
  EXPECT_EQ(numericFromText(nullptr, "1"), nullptr);
  // The bound is 2^95 - 1 counted in units of the last decimal, so three decimals only move the
  // point; the flag picks the sign.
  numericBound(&v, 3, true);
  EXPECT_EQ(str(v), "39614081257132168796771975.167");
  numericBound(&v, 0, false);
  EXPECT_EQ(str(v), "-39614081257132168796771975167");
  // The old contents are replaced, not appended to.
  std::string text = "old";
  EXPECT_EQ(&numericTextString(text, &v), &text);
  EXPECT_EQ(text, "-39614081257132168796771975167");
}

}  // namespace
