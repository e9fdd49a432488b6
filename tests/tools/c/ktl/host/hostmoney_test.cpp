// The money bridge of input fields without an interpreter to ask: the
// extended representation, cells both ways.
#include "ktl/host/hostmoney.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ktl/ktlvalue.h"

namespace {

TEST(HostMoney, WithoutASystemTableCellsAreExtended) {
  hostMoneyResetRepresentation();
  EXPECT_EQ(hostMoneyRepresentation(), 1);
  ScriptValue cell;
  ktlValInit(&cell);
  moneyCellFromDouble(&cell, 12.34);
  EXPECT_EQ(cell.type, kValMoneyL);
  double d = 0;
  ASSERT_TRUE(moneyCellToDouble(&cell, &d));
  EXPECT_DOUBLE_EQ(d, 12.34);
  FDecimal_t f{};
  ASSERT_TRUE(moneyCellToFDecimal(&cell, &f));
  EXPECT_EQ(f.value, 123400);
  const FDecimal_t five{50000};
  moneyCellFromFDecimal(&cell, &five);
  EXPECT_EQ(cell.type, kValMoneyL);
  ASSERT_TRUE(moneyCellToFDecimal(&cell, &f));
  EXPECT_EQ(f.value, 50000);
  // A MONEY cell holds the amount itself.
  ScriptValue money;
  ktlValInit(&money);
  money.type = kValMoney;
  const FDecimal_t raw{-7500};
  std::memcpy(money.bytes, &raw, sizeof raw);
  ASSERT_TRUE(moneyCellToDouble(&money, &d));
  EXPECT_DOUBLE_EQ(d, -0.75);
  ASSERT_TRUE(moneyCellToFDecimal(&money, &f));
  EXPECT_EQ(f.value, -7500);
  // Other cells are not money.
  ScriptValue other;
  ktlValInit(&other);
  ktlValSet(&other, kValString, "1.5");
  f.value = 99;
  EXPECT_FALSE(moneyCellToFDecimal(&other, &f));
  EXPECT_FALSE(moneyCellToDouble(&other, &d));
  EXPECT_EQ(f.value, 99);
  ktlValClear(&other);
  ktlValClear(&cell);
  EXPECT_FALSE(moneyCellToFDecimal(nullptr, &f));
}

}  // namespace
