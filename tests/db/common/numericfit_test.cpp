/*
 * Runs numericFitScale over a table of 128-bit magnitudes and scales. Hex text becomes an ODBC
 * numeric, and the result is compared with a second numeric built the same way.
 */
#include <sql.h>

#include <cstring>

#include "dbcommon.h"
#include "kttest.h"

namespace {

using u128 = unsigned __int128;

// Only digits and lowercase letters are understood.
u128 fromHex(const char* hex) {
  u128 v = 0;
  for (const char* p = hex; *p; ++p)
    v = v << 4 | static_cast<u128>(*p <= '9' ? *p - '0' : *p - 'a' + 10);
  return v;
}

SQL_NUMERIC_STRUCT numeric(u128 magnitude, int scale) {
  SQL_NUMERIC_STRUCT n{};
  n.precision = 38;
  n.scale = static_cast<SQLSCHAR>(scale);
  n.sign = 1;
  // ODBC stores the magnitude with its lowest byte first.
  for (int i = 0; i < 16; ++i, magnitude >>= 8) n.val[i] = static_cast<SQLCHAR>(magnitude);
  return n;
}

// Expected magnitudes computed with Python integers, e.g.
//   python3 -c "print(hex(((123<<96)|0xDEADBEEF)//1000))"
TEST(NumericFitScale, DropsDecimalPlacesUntilTheValueFits) {
  // Places can only be dropped while the scale has them: 7b... must lose three, so scale 5 ends at
  // 2 and scale 2 is refused.
  struct Case {
    const char* in;
    int scale;
    bool fits;
    const char* out;
    int outScale;
  } cases[] = {
      {"ffffffffffffffffffffffff", 0, true, "ffffffffffffffffffffffff", 0},
      {"1", -1, false, nullptr, 0},
      {"7b0000000000000000deadbeef", 2, false, nullptr, 0},
      {"7b0000000000000000deadbeef", 5, true, "1f7ced916872b020c4d4a75b", 2},
      {"5000000000000000000003039", 1, false, nullptr, 0},
      {"5000000000000000000003039", 3, true, "ccccccccccccccccccccd48", 1},
      {"9000000000000000000000000", 2, true, "170a3d70a3d70a3d70a3d70a", 0},
  };
  for (const auto& c : cases) {
    SQL_NUMERIC_STRUCT n = numeric(fromHex(c.in), c.scale);
    EXPECT_EQ(numericFitScale(&n), c.fits) << c.in << " scale " << c.scale;
    if (!c.fits) continue;
    SQL_NUMERIC_STRUCT expected = numeric(fromHex(c.out), c.outScale);
    // The whole structure is compared, so precision and sign must stay unchanged.
    EXPECT_EQ(0, std::memcmp(&n, &expected, sizeof n)) << c.in << " scale " << c.scale;
  }
}

}  // namespace
