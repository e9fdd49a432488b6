/*
 * Checks int64 against independent references: 128-bit arithmetic for the operators, the x86 long
 * double for ten-byte reals, std::to_chars for texts, and worked tables for the edges. The
 * arithmetic and text tests draw their numbers from sampleValues, and wrapped cuts the 128-bit
 * results back to 64 bits for comparison. Failures are read through int64CodeOf, which turns a
 * raised int64_exception into its code: 0 means nothing was raised, 1 is expected for values that
 * do not fit and 2 for a zero divisor. The tests share no mutable state, so their order does not
 * matter.
 */
#include "money/int64.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "moneytest.h"

namespace {

constexpr std::int64_t kMin = INT64_MIN;
constexpr std::int64_t kMax = INT64_MAX;

// Values of every bit length, both signs, and the extremes.
std::vector<std::int64_t> sampleValues() {
  // The fixed seed makes the sequence repeat on each run, so a failing pair can be reproduced.
  std::mt19937_64 rng(64);
  std::vector<std::int64_t> v = {0, 1, -1, 2, -2, 3, 7, -7, 10, kMax, kMin, kMax - 1, kMin + 1};
  for (int i = 0; i < 400; ++i) {
    const int bits = static_cast<int>(rng() % 64);
    // Keeps at most `bits` low bits. The shift is split in two because bits = 0 would otherwise
    // need a shift by 64, which is undefined. With bits = 63 the total shift is 1, so x is never
    // negative and -x cannot overflow.
    std::int64_t x = static_cast<std::int64_t>(rng() >> (63 - bits) >> 1);
    v.push_back(rng() & 1 ? -x : x);
  }
  return v;
}

std::int64_t wrapped(__int128 x) {
  // Going through the unsigned type keeps the low 64 bits: kMax + 1 is 2^63, which comes back as
  // kMin.
  return static_cast<std::int64_t>(static_cast<unsigned __int128>(x));
}

TEST(Int64, ArithmeticWrapsLikeTheMachine) {
  const auto values = sampleValues();
  // Neighbours are paired, so the order of the fixed list matters: it brings together kMax with
  // kMin and kMin with kMax - 1.
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    // A product of two 64-bit values is at most 2^126 in magnitude, so the 128-bit reference
    // cannot itself overflow.
    const __int128 a = values[i], b = values[i + 1];
    const int64 x(values[i]), y(values[i + 1]);
    EXPECT_EQ((x + y).value(), wrapped(a + b));
    EXPECT_EQ((x - y).value(), wrapped(a - b));
    EXPECT_EQ((x * y).value(), wrapped(a * b)) << values[i] << " * " << values[i + 1];
    EXPECT_EQ((-x).value(), wrapped(-a));
    // Zero divisors are skipped because the reference division would be undefined; DivisionEdges
    // covers them.
    if (b != 0) {
      // The true quotient truncated toward zero, taken modulo 2^64.
      EXPECT_EQ((x / y).value(), wrapped(a / b)) << values[i] << " / " << values[i + 1];
      EXPECT_EQ((x % y).value(), wrapped(a % b)) << values[i] << " % " << values[i + 1];
    }
  }
}

TEST(Int64, DivisionEdges) {
  // Each row satisfies a = b * q + r modulo 2^64, with r taking the sign of a: -7 = 2 * -3 + -1.
  // For kMin / -1 the true quotient 2^63 wraps to kMin with remainder 0, a case where the
  // machine's own signed division traps.
  struct {
    std::int64_t a, b, q, r;
  } cases[] = {
      {7, -2, -3, 1},
      {-7, 2, -3, -1},
      {-7, 3, -2, -1},
      {7, -3, -2, 1},
      {kMin, -1, kMin, 0},
      {kMin, 1, kMin, 0},
      {kMin, kMin, 1, 0},
      {kMax, kMin, 0, kMax},
      {-kMax, 3, -kMax / 3, -kMax % 3},
      {-kMax, 10, -922337203685477580, -7},
      {kMin + 1, 5, -1844674407370955161, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((int64(c.a) / int64(c.b)).value(), c.q) << c.a << " / " << c.b;
    EXPECT_EQ((int64(c.a) % int64(c.b)).value(), c.r) << c.a << " % " << c.b;
  }
  int64 x(5);
  EXPECT_EQ(int64CodeOf([&] { x /= 0; }), 2);
  EXPECT_EQ(int64CodeOf([&] { x %= 0; }), 2);
  // A failed division must leave its left operand as it was.
  EXPECT_EQ(x.value(), 5);
}

TEST(Int64, Shifts) {
  // A negative count shifts the other way: -8 << -1 is -4. Counts of 64 and more are undefined for
  // built-in integers, so the table fixes them: -1 >> 64 still gives -1, but -1 >> 65 gives 0.
  // INT32_MIN is included because negating it overflows a 32-bit int.
  struct {
    std::int64_t v;
    int n;
    std::int64_t left, right;
  } cases[] = {
      {1, 63, kMin, 0}, {1, 64, 0, 0},        {-1, 64, 0, -1},      {-1, 65, 0, 0},
      {-8, 1, -16, -4}, {-8, -1, -4, -16},    {5, 0, 5, 5},         {kMin, -64, -1, 0},
      {3, -65, 0, 0},   {1, INT32_MIN, 0, 0}, {1, INT32_MAX, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((int64(c.v) << c.n).value(), c.left) << c.v << " << " << c.n;
    EXPECT_EQ((int64(c.v) >> c.n).value(), c.right) << c.v << " >> " << c.n;
  }
  int64 x(3);
  x <<= 2;
  x >>= 1;
  EXPECT_EQ(x.value(), 6);
}

TEST(Int64, BitsLogicIncrementsAndComparisons) {
  int64 x(0x0F0F);
  EXPECT_EQ((x & 0xFF).value(), 0x0F);
  EXPECT_EQ((x | 0xF0).value(), 0x0FFF);
  EXPECT_EQ((x ^ 0xFFFF).value(), 0xF0F0);
  EXPECT_EQ((~int64(0)).value(), -1);
  // 0x0F0F becomes 0x0F, then 0x10F, then 0x10E.
  x &= 0xFF;
  x |= 0x100;
  x ^= 1;
  EXPECT_EQ(x.value(), 0x10E);

  // Stepping past either end wraps. The postfix forms return the value from before the step, so
  // i++ yields kMax while i already holds kMin.
  int64 i(kMax);
  EXPECT_EQ((i++).value(), kMax);
  EXPECT_EQ(i.value(), kMin);
  EXPECT_EQ((--i).value(), kMax);
  EXPECT_EQ((++i).value(), kMin);
  EXPECT_EQ((i--).value(), kMin);

  EXPECT_TRUE(!int64(0));
  EXPECT_FALSE(!int64(kMin));
  EXPECT_TRUE(int64(1) && int64(-1));
  EXPECT_FALSE(int64(1) && int64(0));
  EXPECT_TRUE(int64(0) || int64(2));
  EXPECT_LT(int64(kMin), int64(-1));
  EXPECT_GT(int64(1), int64(-1));
  EXPECT_LE(int64(3), int64(3));
  EXPECT_NE(int64(3), int64(4));

  // 2^63 has no positive 64-bit form, so abs() of kMin stays negative.
  EXPECT_EQ(int64(kMin).abs().value(), kMin);
  EXPECT_EQ(int64(-5).abs().value(), 5);
  EXPECT_EQ(int64(-5).sign(), -1);
  // Zero counts as positive: sign() gives 1, not 0.
  EXPECT_EQ(int64(0).sign(), 1);
  // 2 * (2^63 - 1) is 2^64 - 2, which wraps to -2.
  EXPECT_EQ((int64(kMax) * 2).value(), -2);
  EXPECT_EQ((int64(2) * int64(kMin)).value(), 0);
  EXPECT_EQ((int64(3) * int64(kMin)).value(), kMin);
}

TEST(Int64, ConstructionFromIntegersAndWords) {
  static_assert(sizeof(int64) == 8);
  EXPECT_EQ(int64(static_cast<char>(-3)).value(), -3);
  EXPECT_EQ(int64(static_cast<unsigned char>(200)).value(), 200);
  EXPECT_EQ(int64(static_cast<short>(-300)).value(), -300);
  EXPECT_EQ(int64(static_cast<unsigned short>(65535)).value(), 65535);
  EXPECT_EQ(int64(-1).value(), -1);
  // A 32-bit unsigned value is widened without its sign, while a 64-bit one keeps its bits, so
  // 2^64 - 1 reads as -1.
  EXPECT_EQ(int64(4294967295u).value(), 4294967295LL);
  EXPECT_EQ(int64(18446744073709551615ULL).value(), -1);
  // The high word comes first and carries the sign; the low word is unsigned: -1 * 2^32 +
  // 0xFFFFFFFE = -2.
  EXPECT_EQ(int64(-1, 0xFFFFFFFEu).value(), -2);
  EXPECT_EQ(int64(1, 2).value(), 0x100000002LL);
  // The low word is stored first.
  const int64 w(0x01020304, 0x05060708u);
  unsigned char bytes[8];
  std::memcpy(bytes, &w, 8);
  EXPECT_EQ(bytes[0], 0x08);
  EXPECT_EQ(bytes[7], 0x01);
}

TEST(Int64, FromFloating) {
  struct {
    double x;
    std::int64_t want;
  } cases[] = {
      {9.99, 9},
      {-9.99, -9},
      {0.999, 0},
      {-0.5, 0},
      {-9223372036854775808.0, kMin},
      {9223372036854774784.0, 9223372036854774784},
      {1e18, 1000000000000000000},
  };
  // The fraction is dropped toward zero. 9223372036854774784 is 2^63 - 1024, the largest double
  // below 2^63.
  for (const auto& c : cases) EXPECT_EQ(int64(c.x).value(), c.want) << c.x;
  EXPECT_EQ(int64(2.5f).value(), 2);
  // The range is lopsided: -2^63 converts, but +2^63 is one past kMax and must raise. NaN compares
  // false with every bound, so a check written only as "too small or too large" would let it
  // through.
  for (double x :
       {1e19, 9223372036854775808.0, -1e19, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(int64CodeOf([&] { int64{x}; }), 1) << x;
}

// The x86-64 long double is the 10-byte extended real: its bytes and its
// own truncation are the oracle.
TEST(Int64, FromExt80AgreesWithLongDouble) {
  std::mt19937_64 rng(80);
  std::vector<long double> values = {0.0L,
                                     -0.0L,
                                     1.0L,
                                     -1.0L,
                                     0.75L,
                                     -0.75L,
                                     1e-4000L,
                                     12.99L,
                                     -9223372036854775808.0L,
                                     9223372036854775807.0L,
                                     -9223372036854775807.0L,
                                     4611686018427387904.5L};
  for (int i = 0; i < 300; ++i) {
    // The magnitude starts below 2^63 and is only scaled down, so each random value is in range.
    // The 64-bit significand of the long double holds it exactly.
    const long double mag =
        std::ldexp(static_cast<long double>(rng() >> 1), -static_cast<int>(rng() % 64));
    values.push_back(rng() & 1 ? -mag : mag);
  }
  for (long double x : values) {
    unsigned char bytes[16] = {};
    // Only ten bytes carry the value; the rest of a long double is padding.
    std::memcpy(bytes, &x, 10);
    EXPECT_EQ(int64::fromExt80(bytes).value(), static_cast<std::int64_t>(std::trunc(x)))
        << double(x);
  }
  // -2^63 - 1 fits the 64-bit significand exactly, so this tests the first integer below kMin,
  // which a double could not express.
  for (long double x : {9223372036854775808.0L, -9223372036854775809.0L, 1e30L,
                        std::numeric_limits<long double>::infinity(),
                        std::numeric_limits<long double>::quiet_NaN()}) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &x, 10);
    EXPECT_EQ(int64CodeOf([&] { int64::fromExt80(bytes); }), 1) << double(x);
  }
}

TEST(Int64, Parse) {
  // Reading stops at the first character that is not a digit, and only a minus may come before the
  // digits. A plus, a leading space or a missing number therefore gives 0 and no error.
  struct {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775808z", kMin},
      {"-0", 0},
      {"12abc", 12},
      {"+5", 0},
      {" 5", 0},
      {"", 0},
      {"-", 0},
      {"007", 7},
      {"-42", -42},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int64::parse(c.text).value(), c.want) << c.text;
    const std::u16string w(c.text, c.text + std::strlen(c.text));
    EXPECT_EQ(int64::parse(w.c_str()).value(), c.want) << c.text;
    EXPECT_EQ(int64(c.text).value(), c.want) << c.text;
  }
  EXPECT_EQ(int64::parse(static_cast<const char*>(nullptr)).value(), 0);
  // 18446744073709551617 is 2^64 + 1, which would wrap to a harmless-looking 1, so overflow has to
  // be noticed while digits are being added.
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "18446744073709551617",
                           "99999999999999999999999"})
    EXPECT_EQ(int64CodeOf([&] { int64::parse(text); }), 1) << text;
}

TEST(Int64, ToStringAgreesWithToChars) {
  for (std::int64_t v : sampleValues()) {
    char want[32];
    *std::to_chars(want, want + sizeof want, v).ptr = 0;
    // The longest text is that of kMin: a sign, 19 digits and the terminator make 21.
    char got[21];
    ASSERT_NE(int64(v).toString(got, sizeof got), nullptr);
    EXPECT_STREQ(got, want);
    EXPECT_EQ(int64(v).textLength(), static_cast<int>(std::strlen(want)));
    char16_t wide[21];
    ASSERT_NE(int64(v).toString(wide, 21), nullptr);
    EXPECT_EQ(std::u16string(wide), std::u16string(want, want + std::strlen(want)));
    EXPECT_EQ(int64::parse(want).value(), v);
  }
}

TEST(Int64, ToStringNeverCutsANumber) {
  // The length counts the terminator, so "987" needs 4. A number that does not fit gives a null
  // result and an empty text, never its first digits.
  struct {
    std::int64_t v;
    int length;
    const char* want;  // null: the text does not fit
  } cases[] = {
      {987, 4, "987"},     {987, 3, nullptr}, {987, 1, nullptr},
      {0, 2, "0"},         {0, 1, nullptr},   {kMin, 21, "-9223372036854775808"},
      {kMin, 20, nullptr}, {-5, 2, nullptr},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    const char* r = int64(c.v).toString(buf, c.length);
    if (c.want) {
      EXPECT_STREQ(r, c.want);
    } else {
      EXPECT_EQ(r, nullptr) << c.v << " in " << c.length;
      EXPECT_EQ(buf[0], '\0');
    }
  }
  EXPECT_EQ(int64(5).toString(static_cast<char*>(nullptr), 10), nullptr);
  // With a length of 0 there is no room even for the terminator, so nothing may be written.
  char untouched = '#';
  EXPECT_EQ(int64(5).toString(&untouched, 0), nullptr);
  EXPECT_EQ(untouched, '#');
}

TEST(Int64, UnitsAndHundredths) {
  // The value is cut to whole units and then held in hundredths: 12.34 becomes 12, then 1200. The
  // way back also drops the hundredths, so 987 gives 9.0.
  EXPECT_EQ(int64FromUnits(12.34).value(), 1200);
  EXPECT_EQ(int64FromUnits(-12.99).value(), -1200);
  EXPECT_EQ(int64ToUnits(987), 9.0);
  EXPECT_EQ(int64ToUnits(-987), -9.0);
  // 1e17 itself fits in 64 bits, but a hundred times that, 1e19, exceeds kMax, so the range must
  // hold after scaling too.
  EXPECT_EQ(int64CodeOf([] { int64FromUnits(1e17); }), 1);
  EXPECT_EQ(int64CodeOf([] { int64FromUnits(1e300); }), 1);
  EXPECT_EQ(static_cast<double>(int64(-3)), -3.0);
}

}  // namespace
