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

struct Stored {
  uint8_t bytes[16] = {};
};

template <class T>
Stored stored(const T& value) {
  Stored s;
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
    f.value = value ? value->bytes : nullptr;
    return f;
  }
};

TEST_F(CalcField, ValuesByTypeAndScaleBothWays) {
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
  };
  for (const auto& c : cases) {
    Stored value = c.value;
    PanelField f = field(c.type, c.length, &value);
    const Numeric96_t got = fieldToNumeric(&f);
    const Numeric96_t want = calcNumber(c.number);
    EXPECT_TRUE(numericEqual(&got, &want)) << int{c.type} << ": " << numericToString(&got);
    Stored back;
    f.value = back.bytes;
    ASSERT_TRUE(numericToField(&f, want)) << int{c.type};
    EXPECT_EQ(std::memcmp(back.bytes, value.bytes, sizeof back.bytes), 0) << int{c.type};
  }
  EXPECT_TRUE(shown().empty());
}

TEST_F(CalcField, OtherTypesAndMissingValuesAreZeroAndNotStored) {
  Stored value = stored(int32_t{42});
  PanelField integer = field(FT_INT32, 0, &value);
  const Numeric96_t zero = calcNumber("0");
  Numeric96_t got = fieldToNumeric(&integer);
  EXPECT_TRUE(numericEqual(&got, &zero));
  EXPECT_FALSE(numericToField(&integer, calcNumber("7")));
  EXPECT_EQ(std::memcmp(value.bytes, stored(int32_t{42}).bytes, sizeof value.bytes), 0);
  PanelField none = field(FT_LDMON, 0, nullptr);
  got = fieldToNumeric(&none);
  EXPECT_TRUE(numericEqual(&got, &zero));
  EXPECT_FALSE(numericToField(&none, calcNumber("7")));
}

TEST_F(CalcField, OverflowShowsItsBoxAndLeavesTheField) {
  const Stored original = stored(FDecimal_t{500});
  Stored value = original;
  PanelField money = field(FT_LDMON, 0, &value);
  EXPECT_FALSE(numericToField(&money, calcNumber("10000000000000000")));
  EXPECT_EQ(std::memcmp(value.bytes, original.bytes, sizeof value.bytes), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Переполнение!"});
}

}  // namespace
