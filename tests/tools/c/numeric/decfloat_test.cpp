// Floating values to and from text, in the "C" numeric locale even when the
// process or the thread uses a decimal comma.
#include "numeric/decfloat.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "kttest.h"
#include "numeric/dectext.h"

// glibc keeps the search path of a locale loaded through LOCPATH for the
// life of the process; the leak checker of the sanitizer build must not
// count it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace {

struct FormatCase {
  double x;
  int width, decimals;
  bool left;
  const char* want;
  int result;
};

TEST(DecFloat, FormatDouble) {
  const FormatCase cases[] = {
      {12345.0, 0, -2, false, "123.45", 6}, {12345.0, 8, -2, false, "  123.45", 8},
      {1.005, 8, 2, false, "    1.00", 8},  {-2.5, 0, 0, false, "-2", 2},
      {3.25, 8, 1, true, "3.2", 8},         {3.25, 2, 1, true, "3.2", 3},
      {5.0, 0, -3, false, ".005", 4},       {0.125, 6, 3, false, " 0.125", 6},
  };
  for (const auto& c : cases) {
    char buf[80];
    EXPECT_EQ(decFormatDouble(c.x, buf, sizeof buf, c.width, c.decimals, c.left), c.result)
        << c.x << " " << c.decimals;
    EXPECT_STREQ(buf, c.want) << c.x << " " << c.decimals;
    EXPECT_EQ(decFormatLongDouble(c.x, buf, sizeof buf, c.width, c.decimals, c.left), c.result);
    EXPECT_STREQ(buf, c.want);
  }
  char small[6];
  EXPECT_EQ(decFormatDouble(123456.0, small, sizeof small, 0, 0, false), -1);
  EXPECT_STREQ(small, "");
}

// printf's text in a buffer of `size` bytes, the point moved for negative
// decimals: the length returned and the text, or -1 and "" when it does
// not fit.
std::pair<int, std::string> printfFormat(double x, size_t size, int width, int decimals,
                                         bool left) {
  char buf[700];
  const int w = left ? 1 : width, d = std::max(decimals, 0);
  int len = left ? std::snprintf(buf, sizeof buf, "%-*.*f", w, d, x)
                 : std::snprintf(buf, sizeof buf, "%*.*f", w, d, x);
  if (len < 0 || static_cast<size_t>(len) >= size) return {-1, ""};
  if (decimals < 0) {
    const int grown = decInsertPoint(buf, -decimals, size);
    if (grown < 0) return {-1, ""};
    len += grown;
  }
  return {left && len < width ? width : len, buf};
}

// Many values, decimals, widths and buffers around the text's length.
TEST(DecFloat, FormatDoubleAsPrintf) {
  const double values[] = {0.0,       -0.0,   0.5,           -2.5,     0.125,
                           1.005,     99.995, -0.005,        1e-7,     1e15,
                           1e22,      -1e100, 123456789.125, 4.9e-324, 1.7976931348623157e308,
                           1.0 / 3.0, -7.0e-3};
  for (const double x : values)
    for (int decimals = -6; decimals <= 22; decimals += 2)
      for (const int width : {0, 1, 7, 12, 30, -4})
        for (const bool left : {false, true}) {
          const auto full = printfFormat(x, 700, width, decimals, left);
          const size_t length = full.first < 0 ? 40 : full.second.size();
          for (size_t size = length > 2 ? length - 2 : 1; size <= length + 2; ++size) {
            char buf[700];
            std::memset(buf, 'x', sizeof buf);
            const auto want = printfFormat(x, size, width, decimals, left);
            ASSERT_EQ(decFormatDouble(x, buf, size, width, decimals, left), want.first)
                << x << " " << width << " " << decimals << " " << left << " size " << size;
            ASSERT_EQ(std::string(buf), want.second) << x << " " << decimals << " size " << size;
          }
        }
}

// Random doubles of every kind (any bit pattern, halves and near-halves
// of the last digit shown, amounts, wide magnitudes) with 0 to 21 decimals.
TEST(DecFloat, RandomDoublesAsPrintf) {
  uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 11;
  };
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(next() % 22);
    double x = 0;
    switch (i % 5) {
      case 0: {
        const uint64_t bits = next() << 11 ^ next();
        std::memcpy(&x, &bits, sizeof x);
        break;
      }
      case 1:  // a half of the last digit shown, or the double next to it
        x = (static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) + 0.5) /
            std::pow(10.0, decimals % 8);
        if (next() % 2) x = std::nextafter(x, next() % 2 ? 1e300 : -1e300);
        break;
      case 2:
        x = static_cast<double>(static_cast<int64_t>(next() % 200000000000) - 100000000000) / 100.0;
        break;
      case 3:
        x = std::ldexp(static_cast<double>(next()), static_cast<int>(next() % 160) - 140);
        break;
      default:
        x = std::ldexp(static_cast<double>(next() % 1000), static_cast<int>(next() % 90) - 10);
    }
    if (!std::isfinite(x)) continue;
    char want[700], got[700];
    std::snprintf(want, sizeof want, "%.*f", decimals, x);
    ASSERT_EQ(decFormatDouble(x, got, sizeof got, 0, decimals, false),
              static_cast<int>(std::strlen(want)));
    ASSERT_STREQ(got, want) << decimals;
  }
}

// The floating-point state is reset before the text is made: a rounding
// mode, raised flags or flush-to-zero left behind by other code are gone.
TEST(DecFloat, FormatResetsTheFloatingPointState) {
  enum Left { kRounding, kFlags, kFlush };
  for (const Left left : {kRounding, kFlags, kFlush}) {
    if (left == kRounding) std::fesetround(FE_UPWARD);
    if (left == kFlags) std::feraiseexcept(FE_INEXACT | FE_DIVBYZERO);
    uint32_t sse = 0;
    asm volatile("stmxcsr %0" : "=m"(sse));
    if (left == kFlush) sse |= 0x8040;
    asm volatile("ldmxcsr %0" : : "m"(sse));
    char buf[32];
    decFormatDouble(0.125, buf, sizeof buf, 0, 2, false);
    EXPECT_STREQ(buf, "0.12") << "rounded to nearest, not upward";
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << left;
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << left;
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    asm volatile("stmxcsr %0" : "=m"(sse));
    EXPECT_EQ(control & 0x0F3F, 0x033F) << left;
    EXPECT_EQ(sse & 0xFFFF, 0x1F80u) << left;
    // Once in the default state, a text leaves it so.
    decFormatDouble(2.5, buf, sizeof buf, 0, 0, false);
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  }
  std::fesetenv(FE_DFL_ENV);
}

TEST(DecFloat, FormatScaled) {
  const FormatCase cases[] = {
      {12345.4, 0, 2, false, "123.45", 6}, {12345.6, 9, 2, false, "   123.46", 9},
      {5.0, 0, 3, false, "0.005", 5},      {12345.0, 0, -2, false, "123", 3},
      {7.0, 4, 0, true, "7", 4},           {-12.6, 0, 1, false, "-1.3", 4},
  };
  for (const auto& c : cases) {
    char buf[80];
    EXPECT_EQ(decFormatScaled(c.x, buf, sizeof buf, c.width, c.decimals, c.left), c.result) << c.x;
    EXPECT_STREQ(buf, c.want) << c.x;
    EXPECT_EQ(decFormatScaledL(c.x, buf, sizeof buf, c.width, c.decimals, c.left), c.result);
    EXPECT_STREQ(buf, c.want);
  }
}

TEST(DecFloat, ReadTexts) {
  EXPECT_EQ(decAtof("  12.5", 0), 12.5);
  EXPECT_EQ(decAtof("12.345", -2), 1234.0);
  EXPECT_EQ(decAtof("  -1.5", -3), -1500.0);
  EXPECT_EQ(decAtofL("12.345", -2), 1234.0L);
  EXPECT_EQ(decAtofScaled("12.345", 2), 1234.0);
  EXPECT_EQ(decAtofScaled("12.345", -2), 1234.0);
  EXPECT_EQ(decAtofScaledL("0.5", 1), 5.0L);
  errno = 0;
  const std::string longText = " " + std::string(80, '1');
  EXPECT_EQ(decAtof(longText.c_str(), 0), 0.0);
  EXPECT_EQ(errno, EINVAL);
}

// A locale with a decimal comma, built for the test (the machine may have
// none installed).
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string src = dir_.file("comma.src");
    kttest::writeFile(src,
                      "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\nLC_NUMERIC\ndecimal_point \",\"\n"
                      "thousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    kttest::runProgram({"/usr/bin/localedef", "-c", "-i", src, "-f",
                        "/usr/share/i18n/charmaps/ANSI_X3.4-1968.gz", dir_.file("xx_XX")});
    setenv("LOCPATH", dir_.path().c_str(), 1);
    comma_ = newlocale(LC_ALL_MASK, "xx_XX", nullptr);
    if (!comma_) GTEST_SKIP() << "localedef could not build a test locale";
  }
  void TearDown() override {
    if (comma_) freelocale(comma_);
    unsetenv("LOCPATH");
  }
  kttest::TempDir dir_;
  locale_t comma_ = nullptr;
};

TEST_F(CommaLocale, ThreadLocaleIsSwitchedAndRestored) {
  const locale_t before = uselocale(comma_);
  char buf[32];
  decFormatDouble(1.5, buf, sizeof buf, 0, 2, false);
  EXPECT_STREQ(buf, "1.50");
  EXPECT_EQ(decAtof("2.25", 0), 2.25);
  EXPECT_EQ(uselocale(nullptr), comma_);
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1,5");

  decSetCLocale();
  decSetCLocale();  // a second switch keeps the first saved locale
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
  decRestoreLocale();
  EXPECT_EQ(uselocale(nullptr), comma_);
  decRestoreLocale();  // nothing saved: nothing happens
  EXPECT_EQ(uselocale(nullptr), comma_);
  uselocale(before);
}

TEST_F(CommaLocale, ProcessLocaleIsLeftAlone) {
  ASSERT_NE(setlocale(LC_NUMERIC, "xx_XX"), nullptr);
  char buf[32];
  decFormatScaled(12345.0, buf, sizeof buf, 0, 2, false);
  EXPECT_STREQ(buf, "123.45");
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "xx_XX");
  setlocale(LC_NUMERIC, "C");
}

}  // namespace
