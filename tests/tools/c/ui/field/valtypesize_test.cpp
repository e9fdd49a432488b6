// Storage sizes by type: fixed sizes, the given length of the texts, the
// packed decimal in both modes and the computation forms.
#include "ui/field/valtypesize.h"

#include <gtest/gtest.h>

#include "appsvc/bapp.h"

namespace {

TEST(ValueTypeSize, ByType) {
  struct Case {
    int type;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 2},  {1, 4},   {3, 4},    {4, 8},    {6, 8},     {7, 33},    {8, 33},   {9, 4},
      {11, 4}, {12, 1},  {13, 1},   {14, 8},   {16, 8},    {17, 10},   {18, 33},  {19, 8},
      {20, 8}, {21, 10}, {22, 8},   {23, 10},  {24, 33},   {25, 15},   {26, 8},   {27, 33},
      {28, 0}, {-1, 0},  {0x80, 2}, {0x81, 4}, {0x91, 10}, {0x87, 33}, {153, 16}, {0x9C, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(valueTypeSize(c.type, 33), c.expected);
  }
}

TEST(ValueTypeSize, PackedDecimalTakesSixteenBytesInSqlMode) {
  const bool sql = bappSqlMode;
  bappSqlMode = true;
  EXPECT_EQ(valueTypeSize(25, 0), 16);
  bappSqlMode = sql;
}

}  // namespace
