// The process-wide registry of items known by their identifiers.
#include "edit/front/itemreg.h"

#include <gtest/gtest.h>

namespace {

// Adding counts the items held once each; the first and a found item are
// the earliest added; removing one leaves the others in their order.
TEST(ItemRegistry, AddFindRemove) {
  RegisteredItem a{7}, b{8}, c{7};
  EXPECT_EQ(itemFirst(), nullptr);
  EXPECT_EQ(itemFind(7), nullptr);
  EXPECT_EQ(itemAdd(&a), 1u);
  EXPECT_EQ(itemAdd(&b), 2u);
  EXPECT_EQ(itemAdd(&c), 3u);
  EXPECT_EQ(itemAdd(&b), 3u) << "held once";
  EXPECT_EQ(itemAdd(nullptr), 3u);
  EXPECT_EQ(itemFirst(), &a);
  EXPECT_EQ(itemFind(7), &a);
  EXPECT_EQ(itemFind(8), &b);
  EXPECT_EQ(itemFind(9), nullptr);
  itemRemove(&a);
  EXPECT_EQ(itemFirst(), &b);
  EXPECT_EQ(itemFind(7), &c);
  itemRemove(&a);
  itemRemove(&b);
  itemRemove(&c);
  EXPECT_EQ(itemFirst(), nullptr);
  EXPECT_EQ(itemAdd(&b), 1u);
  itemRemove(&b);
}

}  // namespace
