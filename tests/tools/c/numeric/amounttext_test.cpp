// FDecimal and FMoney amounts through texts and fields.
#include "numeric/amounttext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AmountText, FromTexts) {
  FDecimal d;
  EXPECT_EQ(fdecFromText(&d, "   12.5", 0), &d);
  EXPECT_EQ(d.getValue().value, 125000);
  // The amount is multiplied by ten to the size of n, whatever its sign, and cut to a whole
  // number: 12.345 with n = 2 gives 1234, held as 123400, and 7 with n = -2 gives 700, held as
  // 70000.
  struct {
    const char* text;
    int n;
    int64_t raw;  // the amount in ten-thousandths of the unit
  } cases[] = {{"12.345", 2, 123400}, {"  1234", 0, 123400}, {"-5", 0, -500},
               {"7", -2, 70000},      {"0.5", 3, 50000},     {"12.3456", 4, 12345600}};
  for (const auto& c : cases) {
    FMoney m;
    EXPECT_EQ(fmoneyFromScaledText(&m, c.text, c.n), &m);
    EXPECT_EQ(m.getValue().value, c.raw) << c.text << " " << c.n;
  }
  const std::string longText = "  " + std::string(80, '1');
  FMoney m;
  EXPECT_THROW(fmoneyFromScaledText(&m, longText.c_str(), 2), FDecimal_Exception);
  // EXPECT_THROW cannot look inside the exception, so the kind is checked by hand.
  try {
    fdecFromText(&d, longText.c_str(), 0);
    FAIL() << "long text accepted";
  } catch (const FDecimal_Exception& e) {
    EXPECT_EQ(e.kind, fdecErrBadFormat);
  }
}

TEST(AmountText, Fields) {
  // The amount is taken in hundredths and shown with n decimals: 1.23 is 123, so n = 3 gives
  // 0.123, and 1.239 rounds to 124 first. Left-justified text gets no padding, yet the result is
  // still the full width.
  struct {
    double amount;
    int width, n;
    bool left;
    const char* want;
    int result;
  } cases[] = {{1.23, 0, 0, false, "123", 3},     {1.23, 0, 3, false, "0.123", 5},
               {1.23, 0, 2, false, "1.23", 4},    {1.23, 6, 2, false, "  1.23", 6},
               {-1.23, 0, 0, false, "-123", 4},   {1.239, 0, 2, false, "1.24", 4},
               {1.23, 6, 1, true, "12.3", 6},     {0.0, 0, 0, false, "0", 1},
               {1234.5, 0, -1, false, "12345", 5}};
  for (const auto& c : cases) {
    char buf[40];
    const FDecimal d(c.amount);
    EXPECT_EQ(fdecFormatMoney(d, buf, sizeof buf, c.width, c.n, c.left), c.result) << c.want;
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(fmoneyFormatMoney(FMoney(d.getValue()), buf, sizeof buf, c.width, c.n, c.left),
              c.result);
    EXPECT_STREQ(buf, c.want);
  }
  char buf[40];
  // Unlike the money form, this one shows the amount in units. Halves round away from zero, so 2.5
  // becomes 3, and negative decimals are refused with -1 and an empty text.
  EXPECT_EQ(fdecFormat(FDecimal(2.5), buf, sizeof buf, 8, 3, false), 8);
  EXPECT_STREQ(buf, "   2.500");
  EXPECT_EQ(fdecFormat(FDecimal(2.5), buf, sizeof buf, 2, 0, true), 2);
  EXPECT_STREQ(buf, "3");
  EXPECT_EQ(fdecFormat(FDecimal(2.5), buf, sizeof buf, 8, -1, false), -1);
  EXPECT_STREQ(buf, "");
  // "1.50" needs five bytes with its terminator, one more than there are.
  char small[4];
  EXPECT_EQ(fdecFormatMoney(FDecimal(1.5), small, sizeof small, 0, 2, false), -1);
  EXPECT_EQ(fdecFormat(FDecimal(1.0), small, sizeof small, 5, 0, false), -1);
}

}  // namespace
