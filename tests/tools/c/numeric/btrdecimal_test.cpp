// Packed decimals against an independent packer (make_packed.py).
#include "numeric/btrdecimal.h"

#include <gtest/gtest.h>

#include <string>

#include "numericfixture.h"

namespace {

// The packed form is given as 30 hex digits. `direct` and `text` are what reading it back yields
// with portable mode on and off; they are kept apart because the two converters may write the same
// value differently.
struct PackedCase {
  const char* value;
  int decimals;
  const char* nibbles;
  const char* direct;
  const char* text;
};
const PackedCase kPacked[] = {
#include "packed_cases.inc"
};

std::string nibbles(const BtrDecimal& p) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : p.bytes) {
    s += hex[b >> 4];
    s += hex[b & 0xF];
  }
  return s;
}

// Needs at least 30 hex digits: 29 decimal digits and the sign nibble. The bytes must start at
// zero because each nibble is OR-ed in, the high one first.
BtrDecimal fromNibbles(const char* text) {
  BtrDecimal p{};
  for (int i = 0; i < 30; ++i) {
    const int v = std::stoi(std::string(1, text[i]), nullptr, 16);
    p.bytes[i / 2] |= static_cast<uint8_t>(i % 2 ? v : v << 4);
  }
  return p;
}

class BtrDecimalTest : public NumericHandlers {
 protected:
  void TearDown() override {
    // The mode outlives the test, and the converter test ends with it at 0, so it is put back here
    // for the tests that follow.
    numericSetPortableMode(1);
    NumericHandlers::TearDown();
  }
};

TEST_F(BtrDecimalTest, BothConvertersMatchThePacker) {
  for (uint8_t portable : {1, 0}) {
    numericSetPortableMode(portable);
    for (const auto& c : kPacked) {
      const Numeric96_t v = num(c.value);
      BtrDecimal p;
      numericToBtrDecimal(&p, &v, c.decimals);
      EXPECT_EQ(nibbles(p), c.nibbles) << c.value << " portable " << int(portable);
      Numeric96_t back;
      btrDecimalToNumeric(&p, &back, c.decimals);
      EXPECT_EQ(str(back), portable ? c.direct : c.text) << c.value;
    }
  }
  EXPECT_EQ(reports().overflow, 0);
}

TEST_F(BtrDecimalTest, AnySignNibbleButDReadsPositive) {
  for (char sign : std::string("0123456789abcef")) {
    std::string n = "00000000000000000000000012345";
    const BtrDecimal p = fromNibbles((n + sign).c_str());
    Numeric96_t v;
    btrDecimalDecodeDirect(&p, &v, 2);
    EXPECT_EQ(str(v), "123.45") << sign;
    btrDecimalDecodeText(&p, &v, 2);
    EXPECT_EQ(str(v), "123.45") << sign;
  }
  const BtrDecimal p = fromNibbles("00000000000000000000000012300d");
  Numeric96_t v;
  // 12300 with two decimals is -123.00; the direct reader drops the trailing zeros, which leaves
  // exponent 0.
  btrDecimalDecodeDirect(&p, &v, 2);
  EXPECT_EQ(str(v), "-123");
  EXPECT_EQ(v.exponent, 0);
}

TEST_F(BtrDecimalTest, Overflows) {
  BtrDecimal p;
  Numeric96_t v;
  // 29 nines fit the packed form but are too large for Numeric96_t.
  const BtrDecimal nines = fromNibbles("99999999999999999999999999999f");
  btrDecimalDecodeDirect(&nines, &v, 0);
  EXPECT_EQ(reports().overflow, 1);
  EXPECT_EQ(reports().message, "overflow converting from portable decimal");
  EXPECT_EQ(reports().op, 7);

  reports() = NumericReports{};
  const Numeric96_t big = num("12345678901234567890");
  btrDecimalEncodeDirect(&p, &big, 12);  // 32 digits
  EXPECT_EQ(reports().overflow, 1);
  EXPECT_EQ(reports().message, "overflow in convert to BtrDecimal");
  // Only the low 29 of the 32 digits are kept, so the leading 123 is lost.
  EXPECT_EQ(nibbles(p), "45678901234567890000000000000f");
  btrDecimalEncodeText(&p, &big, 12);
  // The reports were not reset, so the count goes on from the direct converter's overflow.
  EXPECT_EQ(reports().overflow, 2);
  EXPECT_EQ(reports().message, "overflow in convert to BtrDecimal(12)");
  EXPECT_EQ(nibbles(p), "45678901234567890000000000000f");

  reports() = NumericReports{};
  const Numeric96_t seven = num("7");
  // 7 followed by 30 zeros loses its only nonzero digit, leaving a packed zero and a reported
  // overflow.
  btrDecimalEncodeDirect(&p, &seven, 30);
  EXPECT_EQ(reports().overflow, 1);
  EXPECT_EQ(nibbles(p), "00000000000000000000000000000f");
  // A value too small for the chosen decimals becomes zero without a report, so the count stays at
  // 1.
  const Numeric96_t tiny = num("0.000000000000000000000000000001");
  btrDecimalEncodeDirect(&p, &tiny, 0);
  EXPECT_EQ(nibbles(p), "00000000000000000000000000000f");
  EXPECT_EQ(reports().overflow, 1);
}

// Neither a NaN nor a freshly initialised value has digits to pack; both converters write a
// positive zero.
TEST_F(BtrDecimalTest, ValuesThatAreNotNormalPackAsZero) {
  Numeric96_t v;
  numericNaN(&v);
  BtrDecimal p;
  btrDecimalEncodeDirect(&p, &v, 2);
  EXPECT_EQ(nibbles(p), "00000000000000000000000000000f");
  numericInit(&v);
  btrDecimalEncodeText(&p, &v, 2);
  EXPECT_EQ(nibbles(p), "00000000000000000000000000000f");
}

// Runs without the NumericHandlers fixture, so the default handling applies: an overflow throws
// instead of being counted in reports().
TEST(BtrDecimalDefaults, OverflowThrows) {
  const BtrDecimal nines = fromNibbles("99999999999999999999999999999d");
  Numeric96_t v;
  EXPECT_THROW(btrDecimalToNumeric(&nines, &v, 0), Numeric96OverflowErr);
}

}  // namespace
