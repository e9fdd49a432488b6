// Digit-text routines and the blank-skipping copy.
#include "numeric/dectext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/strblanks.h"

namespace {

// n is passed on to the routine under test, and the lambdas of routines that take no count ignore
// it. want is the buffer after the call, result the returned value.
struct TextCase {
  const char* in;
  int n;
  const char* want;
  int result;
};

template <class F>
void runCases(const char* name, std::initializer_list<TextCase> cases, F call) {
  for (const auto& c : cases) {
    // The routines edit their text in place, so each case gets a fresh writable copy. Its 128
    // bytes must match the size the lambdas pass.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(call(buf, c.n), c.result) << name << "(\"" << c.in << "\", " << c.n << ")";
    EXPECT_STREQ(buf, c.want) << name << "(\"" << c.in << "\", " << c.n << ")";
  }
}

TEST(DecText, InsertThousands) {
  // The result is how far the text grew. Leading blanks are used up first: "1234567" needs two
  // separators, so two blanks give 0 and one blank gives 1. Digits after the point stay ungrouped.
  runCases("decInsertThousands",
           {{"1234567.89", 0, "1'234'567.89", 2},
            {"  1234567", 0, "1'234'567", 0},
            {" 1234567", 0, "1'234'567", 1},
            {"-1234", 0, "-1'234", 1},
            {"123", 0, "123", 0},
            {"1234.5678", 0, "1'234.5678", 1},
            {"-123", 0, "-123", 0}},
           [](char* t, int) { return decInsertThousands(t, 128); });
}

TEST(DecText, TrimFractionAndDigitsOnly) {
  // Here the result counts removed characters: "12.000" loses three zeros but keeps its point, and
  // the text after "1.50" moves up.
  runCases("decTrimFraction",
           {{"12.500", 0, "12.5", 2},
            {"12.000", 0, "12.", 3},
            {"1200", 0, "1200", 0},
            {"1.50 DM", 0, "1.5 DM", 1},
            {"10.01", 0, "10.01", 0}},
           [](char* t, int) { return decTrimFraction(t); });
  // Leading zeros go together with the point, so "0.00" ends up empty rather than "0".
  runCases("decDigitsOnly",
           {{"-1.23", 0, "-123", 0}, {"0.05", 0, "5", 0}, {"0.00", 0, "", 0}, {"120", 0, "120", 0}},
           [](char* t, int) { return decDigitsOnly(t); });
}

TEST(DecText, ShiftPoint) {
  // A positive n moves the point left, padding with zeros; a negative n cuts digits without
  // rounding, so "12345" by -2 is "123".
  runCases("decShiftPoint",
           {{"12345", 2, "123.45", 0},
            {"5", 3, "0.005", 0},
            {"", 2, "0.00", 0},
            {"", 0, "0", 0},
            {"-5", 1, "-0.5", 0},
            {"  -123", 2, "  -1.23", 0},
            {"  -12", 2, "-0.12", 0},
            {"12345", -2, "123", 0},
            {"  12", -2, "0", 0},
            {"-12", -3, "-0", 0},
            {"123", 0, "123", 0}},
           [](char* t, int n) { return decShiftPoint(t, n, 128); });
}

TEST(DecText, InsertPointAndFixDecimals) {
  // Unlike decShiftPoint, this puts no zero before the point. The result is again the growth: "
  // 5" with 3 goes from three characters to the four of ".005", giving 1.
  runCases("decInsertPoint",
           {{"5", 3, ".005", 3},
            {"12345", 2, "123.45", 1},
            {"   12345", 2, "  123.45", 0},
            {"  5", 3, ".005", 1},
            {"-7", 1, "-.7", 1},
            {"123", 0, "123", 0}},
           [](char* t, int n) { return decInsertPoint(t, n, 128); });
  // Extra decimals are cut, missing ones filled with zeros, and reading stops at a foreign
  // character: "12.3x45" with 2 gives "1230".
  runCases("decFixDecimals",
           {{"12.345", 2, "1234", 0},
            {"12", 2, "1200", 0},
            {"-0.5", 3, "-0500", 0},
            {"12.3x45", 2, "1230", 0},
            {"7.", 0, "7", 0}},
           [](char* t, int n) { return decFixDecimals(t, n, 128); });
}

TEST(DecText, RefusesLongTextsAndShortBuffers) {
  // Every result would fit in 128 bytes, so it is the length of the text that is refused.
  const std::string longText(80, '1');
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s", longText.c_str());
  EXPECT_EQ(decShiftPoint(buf, 2, sizeof buf), -1);
  EXPECT_EQ(decInsertThousands(buf, sizeof buf), -1);
  EXPECT_EQ(decInsertPoint(buf, 2, sizeof buf), -1);
  EXPECT_EQ(decFixDecimals(buf, 2, sizeof buf), -1);
  EXPECT_EQ(buf, longText);

  // Five digits and the terminator fill the array, so only the call that adds nothing succeeds.
  char small[6] = "12345";
  EXPECT_EQ(decShiftPoint(small, 2, sizeof small), -1);
  EXPECT_STREQ(small, "12345");
  EXPECT_EQ(decInsertThousands(small, sizeof small), -1);
  EXPECT_EQ(decFixDecimals(small, 1, sizeof small), -1);
  EXPECT_STREQ(small, "12345");
  EXPECT_EQ(decFixDecimals(small, 0, sizeof small), 0);
}

TEST(StrSkipBlanksCopy, CopiesAndBounds) {
  char buf[8];
  EXPECT_EQ(strSkipBlanksCopy(buf, sizeof buf, "   abc "), buf);
  EXPECT_STREQ(buf, "abc ");
  EXPECT_EQ(strSkipBlanksCopy(buf, sizeof buf, "\tx"), buf);
  EXPECT_STREQ(buf, "\tx");
  // Eight characters need nine bytes: the copy fails and leaves an empty text. Seven fit exactly.
  EXPECT_EQ(strSkipBlanksCopy(buf, sizeof buf, "  12345678"), nullptr);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(strSkipBlanksCopy(buf, sizeof buf, "  1234567"), buf);
  char same[] = "  in place";
  EXPECT_STREQ(strSkipBlanksCopy(same, sizeof same, same), "in place");
}

TEST(StrSkipBlanks, SkipsBlanksAndTabs) {
  const char* text = " \t \tx y";
  EXPECT_EQ(strSkipBlanks(text), text + 4);
  EXPECT_STREQ(strSkipBlanks("   "), "");
  EXPECT_EQ(strSkipBlanks(nullptr), nullptr);
}

TEST(StrJoin, MakesANewText) {
  const struct {
    const char* text;
    const char* suffix;
    const char* joined;
  } cases[] = {
      {"file", ".txt", "file.txt"}, {"", "x", "x"}, {nullptr, "x", "x"}, {"a", nullptr, "a"}};
  for (const auto& c : cases) {
    char* joined = strJoin(c.text, c.suffix);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined);
    // Even with a null suffix the result is a separate block, which the caller must free.
    EXPECT_NE(joined, c.text);
    std::free(joined);
  }
}

}  // namespace
