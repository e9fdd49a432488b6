// The in-place decimal sums and the order of named items.
#include "ui/data/filter/filterhelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "money/cp866lit.h"

namespace {

// Checks the decimal sums, which change their first operand and return it, and the qsort
// comparison for items that hold a name. Sums are compared as text, so 10.25 + 0.75 must show as
// 11.00 with both decimals kept.
TEST(NumericAssign, AddsAndSubtractsInPlace) {
  Numeric96_t a, b;
  numericParse(&a, "10.25");
  numericParse(&b, "0.75");
  EXPECT_EQ(numericAddAssign(&a, &b), &a);
  EXPECT_EQ(numericToString(&a), "11.00");
  EXPECT_EQ(numericSubAssign(&a, &b), &a);
  EXPECT_EQ(numericToString(&a), "10.25");
  EXPECT_EQ(numericSubAssign(&a, &a), &a);  // the operand may be the target
  EXPECT_EQ(numericToDouble(&a), 0.0);
}

// The comparison gets untyped pointers and finds the name after the int, so this member order
// matters.
struct Item {
  int id;
  const char* name;
};

TEST(CmpNamedItems, OrdersByNameIgnoringCaseWithNamelessFirst) {
  const std::string ivanov = cp866Lit("иванов").data();
  const std::string IVANOV = cp866Lit("ИВАНОВ").data();
  const std::string petrov = cp866Lit("Петров").data();
  std::vector<Item> items = {
      {1, petrov.c_str()}, {2, "beta"}, {3, nullptr}, {4, "Alpha"}, {5, ivanov.c_str()}};
  std::qsort(items.data(), items.size(), sizeof(Item), cmpNamedItems);
  std::vector<int> order;
  for (const Item& i : items) order.push_back(i.id);
  // Nameless first, then Alpha, beta, Иванов, Петров: Latin names come before Cyrillic ones and
  // capitals make no difference.
  EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 5, 1}));
  const Item a{0, ivanov.c_str()}, b{0, IVANOV.c_str()}, none{0, nullptr};
  EXPECT_EQ(cmpNamedItems(&a, &b), 0);
  EXPECT_EQ(cmpNamedItems(&none, &none), 0);
  EXPECT_LT(cmpNamedItems(&none, &a), 0);
  EXPECT_GT(cmpNamedItems(&a, &none), 0);
  // A null item pointer is accepted and sorts like an item without a name.
  EXPECT_LT(cmpNamedItems(nullptr, &a), 0);
}

}  // namespace
