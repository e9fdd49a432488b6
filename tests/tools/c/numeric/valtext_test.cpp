// Typed values as the memory database's key dump shows them, and the money
// value widened to a decimal.
#include "numeric/valtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dates/dates.h"
#include "numeric/ext80.h"

namespace {

// The raw bytes of a value as they lie in memory, since the converter takes an address and a
// length.
template <class T>
std::string bytesOf(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The length picks the type within a kind: 1, 2, 4 or 8 bytes for integers, 4, 8 or 10 for floats.
// Money carries four implied decimals, so 123456 is 12.3456 and prints as 12.35 with two. An
// unknown kind gives empty text.
TEST(ValText, PlainTextOfEachKind) {
  Ext80 e;
  ext80FromDouble(-2.5, &e);
  const struct {
    std::string value;
    int32_t decimals, kind;
    const char* text;
  } cases[] = {
      {bytesOf(int8_t(-7)), 0, kValInteger, "-7"},
      {bytesOf(int16_t(-300)), 0, kValInteger, "-300"},
      {bytesOf(int32_t(70000)), 0, kValInteger, "70000"},
      {bytesOf(int64_t(-5000000000)), 0, kValInteger, "-5000000000"},
      {bytesOf(1.25f), 2, kValFloat, "1.25"},
      {bytesOf(-0.5), 3, kValFloat, "-0.500"},
      {std::string(reinterpret_cast<const char*>(e.bytes), 10), 1, kValFloat, "-2.5"},
      {bytesOf(int64_t(123456)), 2, kValMoney, "12.35"},
      {bytesOf(int64_t(-10000)), 4, kValNumeric, "-1.0000"},
      {bytesOf(DateRec{7, 3, 2024}), 0, kValDate, "07.03.2024"},
      {bytesOf(TimeRec{5, 4, 3, 21}), 0, kValTime, "21:03:04.05"},
      {bytesOf(int32_t(1)), 0, 42, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        valToTextPlain(c.value.data(), static_cast<int32_t>(c.value.size()), c.decimals, c.kind, 0),
        c.text);
  }
}

TEST(ValText, MoneyWidensExactlyWithFourDecimals) {
  for (int64_t money : {int64_t(0), int64_t(1), int64_t(-1), int64_t(922337203685477580)}) {
    Numeric96_t n;
    valMoneyToNum(&money, &n);
    EXPECT_EQ(n.exponent, 4);
    // Rounds to whole units: 922337203685477580 leaves a remainder of 7580, so 92233720368547
    // becomes 92233720368548, while 1 and -1 both give 0.
    EXPECT_EQ(numericToInt64(&n, 0, 4), money / 10000 + (money % 10000 >= 5000 ? 1 : 0)) << money;
    // Multiplying by 10000 must give the original integer back, which shows any digit lost in the
    // widening.
    Numeric96_t scaled, ten4;
    numericFromInt64(&ten4, 10000);
    numericMul(&scaled, &n, &ten4);
    EXPECT_EQ(numericToInt64(&scaled, 0, 4), money);
  }
}

}  // namespace
