// 80-bit reals against the x86-64 long double, which is the same format:
// widening must give its first ten bytes, narrowing what the processor gives
// when rounding toward zero.
#include "numeric/ext80.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Both oracles copy raw long double bytes, so the comparison means nothing on a platform with
// another format.
static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double");

// Runs from the last byte to the first, so the little-endian value reads with sign and exponent in
// front: 1.0 begins with 3fff.
std::string hex(const uint8_t* p, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = n - 1; i >= 0; --i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 0xF];
  }
  return s;
}

Ext80 oracleWiden(double x) {
  const long double wide = x;
  Ext80 e;
  std::memcpy(e.bytes, &wide, sizeof e.bytes);
  return e;
}

// The volatile result makes the conversion happen before the old rounding mode is restored;
// without the restore, later floating-point work would truncate too.
double oracleNarrow(const Ext80& e) {
  long double wide = 0;
  std::memcpy(&wide, e.bytes, sizeof e.bytes);
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  const volatile double narrow = static_cast<double>(wide);
  std::fesetround(mode);
  return narrow;
}

TEST(Ext80, OneAndZeros) {
  Ext80 e;
  ext80FromDouble(1.0, &e);
  EXPECT_EQ(hex(e.bytes, 10), "3fff8000000000000000");
  EXPECT_EQ(ext80ToDouble(&e), 1.0);
  // The sign of zero is lost in both directions, which differs from long double. That is why -0.0
  // is not among the values compared with the oracle below.
  ext80FromDouble(-0.0, &e);
  EXPECT_EQ(hex(e.bytes, 10), "00000000000000000000");
  const Ext80 negativeZero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}};
  EXPECT_FALSE(std::signbit(ext80ToDouble(&negativeZero)));
}

TEST(Ext80, WideningMatchesLongDouble) {
  std::vector<double> values = {1.0,
                                -2.5,
                                0.1,
                                1e300,
                                -1e-300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                -3 * std::numeric_limits<double>::denorm_min(),
                                1e-310,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(80);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::bit_cast<double>(rng());
    // Bit 51 marks a quiet NaN. The processor sets it when converting a signalling one, so such a
    // value would not come back with its original bits.
    if (!std::isnan(x) || (std::bit_cast<uint64_t>(x) & (uint64_t{1} << 51))) values.push_back(x);
  }
  for (double x : values) {
    Ext80 e;
    ext80FromDouble(x, &e);
    const Ext80 want = oracleWiden(x);
    ASSERT_EQ(hex(e.bytes, 10), hex(want.bytes, 10)) << x;
    const double back = ext80ToDouble(&e);
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << x;
  }
}

TEST(Ext80, NarrowingTruncatesLikeTheProcessor) {
  std::mt19937_64 rng(10);
  std::vector<Ext80> values;
  for (int i = 0; i < 4000; ++i) {
    const uint64_t mantissa = rng();
    // Odd rounds keep the sign bit and move the exponent to 15300..17499. With the bias of 16383,
    // doubles span 15309 (2^-1074) to 17406 (2^1023), so both underflow and overflow are reached.
    uint16_t exponent = static_cast<uint16_t>(rng());
    // Exponents near the double's range, where the narrowing is interesting.
    if (i % 2) exponent = static_cast<uint16_t>((exponent & 0x8000) | (15300 + exponent % 2200));
    Ext80 e;
    // This format stores the leading mantissa bit explicitly. With a nonzero exponent it must be
    // set, or the processor treats the encoding as invalid.
    const uint64_t m = (exponent & 0x7FFF) ? mantissa | (uint64_t{1} << 63) : mantissa;
    std::memcpy(e.bytes, &m, 8);
    e.bytes[8] = static_cast<uint8_t>(exponent);
    e.bytes[9] = static_cast<uint8_t>(exponent >> 8);
    values.push_back(e);
  }
  for (const Ext80& e : values) {
    const double got = ext80ToDouble(&e), want = oracleNarrow(e);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got));
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << hex(e.bytes, 10);
    } else if (want == 0) {
      // Compared by value, so a negative zero from the oracle matches the positive one from
      // ext80ToDouble.
      EXPECT_EQ(got, 0.0) << hex(e.bytes, 10);
    } else {
      EXPECT_EQ(got, want) << hex(e.bytes, 10);
    }
  }
}

}  // namespace
