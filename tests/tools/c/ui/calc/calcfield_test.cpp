// Field values as the calculator's decimal and back, by value type.
#include "ui/calc/calcfield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calcfixture.h"
#include "core/fieldtype.h"
#include "money/fdecimal_t.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"

namespace {

// Turns field values into the calculator's decimal with fieldToNumeric and back with
// numericToField, by value type and length. The helpers put a value's raw bytes into a 16-byte
// buffer with zeros behind it, and field points a PanelField at such a buffer. Comparing whole
// buffers then shows a wrong value as well as bytes written beyond the value. Overflow boxes are
// collected in shown().
struct Stored {
  uint8_t bytes[16] = {};
};

template <class T>
Stored stored(const T& value) {
  Stored s;
  // T may take up to 16 bytes and must be copyable byte by byte.
  std::memcpy(s.bytes, &value, sizeof value);
  return s;
}

Stored packed(const char* text, int scale) {
  BtrDecimal p;
  const Numeric96_t n = calcNumber(text);
  numericToBtrDecimal(&p, &n, scale);
  return stored(p);
}

Stored extended(double d) {
  Ext80 e;
  ext80FromDouble(d, &e);
  return stored(e);
}

class CalcField : public CalcBoxes {
 protected:
  static PanelField field(uint8_t type, int32_t length, Stored* value) {
    PanelField f{};
    f.kind = 1;
    f.valueType = type;
    f.length = length;
    // The field refers to the caller's buffer and does not copy it, so value has to outlive the
    // field; a null value makes a field without one.
    f.value = value ? value->bytes : nullptr;
    return f;
  }
};

TEST_F(CalcField, ValuesByTypeAndScaleBothWays) {
  // FT_LDMON counts ten-thousandths, so 123456 is 12.3456. For the money types the length moves
  // the point further, whatever its sign: FT_LDMONR with -1 makes -12.34 into -1.234, and 1234
  // becomes 12.34 with 2 for FT_MONEY_OLD as with -2 for FT_LMONEY_OLD. kFtComputed can change the
  // stored form: FT_NUMERIC then holds the decimal itself in place of the packed one, and
  // FT_LDOUBLE a plain double.
  const struct {
    uint8_t type;
    int32_t length;
    Stored value;
    const char* number;
  } cases[] = {
      {FT_DOUBLEM, 2, stored(FDecimal_t{123400}), "12.34"},  // 1234 minor units
      {FT_DOUBLER | kFtComputed, 0, stored(FDecimal_t{123400}), "1234"},
      {FT_LDMON, 0, stored(FDecimal_t{123456}), "12.3456"},
      {FT_LDMONR, -1, stored(FDecimal_t{-123400}), "-1.234"},
      {FT_MONEY_OLD, 2, stored(1234.0), "12.34"},
      {FT_MONEYR_OLD, 0, stored(-5.5), "-5.5"},
      {FT_LMONEY_OLD, -2, extended(1234.0), "12.34"},
      {FT_LMONEYR_OLD | kFtComputed, 0, extended(0.25), "0.25"},
      {FT_NUMERIC, 0x0204, packed("12.34", 2), "12.34"},
      {FT_NUMERIC | kFtComputed, 0x0204, stored(calcNumber("-7.125")), "-7.125"},
      // integers by their implied decimals
      {FT_INT16, 0, stored(int16_t{-7}), "-7"},
      {FT_INT16, 2, stored(int16_t{1234}), "12.34"},
      {FT_INT32, 0, stored(int32_t{-70000}), "-70000"},
      {FT_INT32 | kFtComputed, 3, stored(int32_t{1500}), "1.5"},
      {FT_UCHR, 1, stored(uint8_t{255}), "25.5"},
      {FT_INT64, 0, stored(int64_t{-5000000000}), "-5000000000"},
      // floating types: only a length below 0 of FT_DOUBLE and FT_LDOUBLE scales
      {FT_FLOAT, 2, stored(1.5f), "1.5"},
      {FT_FLOATG, 0, stored(-0.25f), "-0.25"},
      {FT_DOUBLE, 0, stored(-7.0), "-7"},
      {FT_DOUBLE, 2, stored(12.5), "12.5"},
      {FT_DOUBLE, -2, stored(12345.0), "123.45"},
      {FT_DOUBLEG, 6, stored(0.75), "0.75"},
      {FT_LDOUBLE, 2, extended(-3.5), "-3.5"},
      {FT_LDOUBLE, -1, extended(125.0), "12.5"},
      {FT_LDOUBLE | kFtComputed, 0, stored(2.25), "2.25"},
      // FT_DECIMAL's length is the decimals shown
      {FT_DECIMAL, 2, stored(FDecimal_t{-123456}), "-12.3456"},
  };
  for (const auto& c : cases) {
    Stored value = c.value;
    PanelField f = field(c.type, c.length, &value);
    const Numeric96_t got = fieldToNumeric(&f);
    const Numeric96_t want = calcNumber(c.number);
    EXPECT_TRUE(numericEqual(&got, &want)) << int{c.type} << ": " << numericToString(&got);
    // Written into an empty buffer, so the bytes compared come from numericToField and not from
    // the value read before.
    Stored back;
    f.value = back.bytes;
    ASSERT_TRUE(numericToField(&f, want)) << int{c.type};
    EXPECT_EQ(std::memcmp(back.bytes, value.bytes, sizeof back.bytes), 0) << int{c.type};
  }
  EXPECT_TRUE(shown().empty());
}

TEST_F(CalcField, OtherTypesAndMissingValuesAreZeroAndNotStored) {
  const Numeric96_t zero = calcNumber("0");
  for (const uint8_t type : {FT_STRING, FT_SNR, FT_DATE, FT_TIME, FT_CHR, FT_NUMSTR, FT_BINARY}) {
    Stored value = stored(int32_t{42});
    PanelField other = field(type, 0, &value);
    Numeric96_t got = fieldToNumeric(&other);
    EXPECT_TRUE(numericEqual(&got, &zero)) << int{type};
    EXPECT_FALSE(numericToField(&other, calcNumber("7"))) << int{type};
    EXPECT_EQ(std::memcmp(value.bytes, stored(int32_t{42}).bytes, sizeof value.bytes), 0);
  }
  Numeric96_t got;
  PanelField none = field(FT_LDMON, 0, nullptr);
  got = fieldToNumeric(&none);
  EXPECT_TRUE(numericEqual(&got, &zero));
  EXPECT_FALSE(numericToField(&none, calcNumber("7")));
}

TEST_F(CalcField, OverflowShowsItsBoxAndLeavesTheField) {
  const Stored original = stored(FDecimal_t{500});
  Stored value = original;
  PanelField money = field(FT_LDMON, 0, &value);
  // In ten-thousandths this is 10 to the power of 20, more than the field can hold.
  EXPECT_FALSE(numericToField(&money, calcNumber("10000000000000000")));
  EXPECT_EQ(std::memcmp(value.bytes, original.bytes, sizeof value.bytes), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Переполнение!"});
}

TEST_F(CalcField, IntegersAreRoundedAndKeptWithinTheirType) {
  // The number is scaled by the length first and rounded afterwards: 2.5 gives 3, and -1.26 with
  // length 1 gives -12.6, then -13. 32768 is one above the top of FT_INT16, and 3000000000 is
  // above the 2147483647 of FT_INT32.
  const struct {
    uint8_t type;
    int32_t length;
    const char* number;
    Stored want;  // the field's first bytes; zeros: left unchanged
    bool stored;
  } cases[] = {
      {FT_INT32, 0, "2.5", stored(int32_t{3}), true},
      {FT_INT32, 1, "-1.26", stored(int32_t{-13}), true},
      {FT_INT16, 0, "32767", stored(int16_t{32767}), true},
      {FT_INT16, 0, "32768", Stored{}, false},
      {FT_UCHR, 0, "-1", Stored{}, false},
      {FT_INT32, 0, "3000000000", Stored{}, false},
  };
  for (const auto& c : cases) {
    // The boxes add up in one list, so it is emptied for each case; a refusal must then show
    // exactly one.
    shown().clear();
    Stored value;
    PanelField f = field(c.type, c.length, &value);
    EXPECT_EQ(numericToField(&f, calcNumber(c.number)), c.stored) << c.number;
    EXPECT_EQ(std::memcmp(value.bytes, c.want.bytes, sizeof value.bytes), 0) << c.number;
    EXPECT_EQ(shown().size(), c.stored ? 0u : 1u) << c.number;
  }
}

}  // namespace
