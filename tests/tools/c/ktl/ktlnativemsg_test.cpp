// Native-class type information from a static member table.
#include "ktl/ktlnativemsg.h"

#include <gtest/gtest.h>

#include <string>

#include "ktl/ktlapi.h"

namespace {

// Feeds a hand-built table of two properties and two methods to the type-information functions and
// checks what they report. The table nests: kTable points to groups, and each group points to rows
// in kProps or kMethods. The entry helper turns one query into a short string, so that the lookup
// cases can sit in a list, while counts and id conversions are checked directly.
const NativeMemberRow kProps[] = {
    {"Balance", 0, 3, 1, 8, 11},  // read-only
    {"Owner", 1, 7, 0, 16, 12},
};
const NativeMemberRow kMethods[] = {
    {"Close", 0, 0, 0, 0, 21},
    {"Init", -3, 0, 0, 0, 22},
};
// One row per group, so reaching Owner at index 1 means going past the end of the first group.
const NativeMemberGroup kPropGroups[] = {{1, &kProps[0]}, {1, &kProps[1]}};
const NativeMemberGroup kMethodGroups[] = {{2, kMethods}};
const NativeMemberTable kTable = {2, kPropGroups, 1, kMethodGroups};
const NativeMemberTable kNoMethods = {2, kPropGroups, 0, nullptr};

// A query that returns nonzero becomes "-1". The cases vary index for messages 102 and 104, and id
// for 105.
std::string entry(const NativeMemberTable* t, int32_t message, int32_t index, int32_t id = 0) {
  KtlMemberInfo info{};
  info.index = index;
  info.id = id;
  if (ktlNativeClassMsg(t, message, &info) != 0) return "-1";
  return std::string(info.name) + " " + std::to_string(info.id) + " " +
         std::to_string(info.kind);
}

TEST(NativeClassMsg, CountsPropertiesMethodsAndAccessorEntries) {
  KtlMemberCounts c{};
  // Nonzero beforehand, so the 0 expected below proves that the call wrote the field.
  c.dynamic = 9;
  ASSERT_EQ(ktlNativeClassMsg(&kTable, 100, &c), 0);
  EXPECT_EQ(c.accessors, 2);
  EXPECT_EQ(c.propertyGroup, 2);
  EXPECT_EQ(c.methods, 2);
  // Two getters, one setter (Balance is read-only) and two methods make 5 entries.
  EXPECT_EQ(c.methodGroup, 2 + 1 + 2);
  EXPECT_EQ(c.dynamic, 0);
  EXPECT_EQ(ktlNativeClassMsg(&kTable, 101, &c), -1);
}

TEST(NativeClassMsg, EntriesByIndexAndById) {
  struct Case {
    const NativeMemberTable* table;
    int32_t message, index, id;
    const char* want;
  } cases[] = {
      {&kTable, 102, 0, 0, "Balance 0 10"},
      {&kTable, 102, 1, 0, "Owner 1 14"},
      {&kTable, 102, 2, 0, "-1"},
      {&kTable, 104, 0, 0, "Close 2 1"},
      {&kTable, 104, 1, 0, "Init -3 1"},
      {&kTable, 104, 2, 0, "Balance 0 2"},
      {&kTable, 104, 3, 0, "Owner 1 2"},
      {&kTable, 104, 4, 0, "Owner 1 4"},
      {&kTable, 104, 5, 0, "-1"},
      // One read-only and one writable property, no methods: getter,
      // getter, setter.
      {&kNoMethods, 104, 0, 0, "Balance 0 2"},
      {&kNoMethods, 104, 1, 0, "Owner 1 2"},
      {&kNoMethods, 104, 2, 0, "Owner 1 4"},
      {&kNoMethods, 104, 3, 0, "-1"},
      {&kTable, 105, 0, 0, "Balance 0 2"},
      {&kTable, 105, 0, 1, "Owner 1 6"},
      {&kTable, 105, 0, 2, "Close 2 1"},
      {&kTable, 105, 0, -3, "Init -3 1"},
      {&kTable, 105, 0, 4, "-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(entry(c.table, c.message, c.index, c.id), c.want)
        << c.message << " " << c.index << " " << c.id;
}

TEST(NativeClassMsg, IdsAndKinds) {
  // The arguments are a position, then a kind: 1 for a property, 0 for a method. Method 1 comes
  // after the two properties, so its id here is 2 + 1 = 3, although its row holds -3.
  EXPECT_EQ(ktlNativeMemberId(&kTable, 1, 1), 1);
  EXPECT_EQ(ktlNativeMemberId(&kTable, 1, 0), 3);
  EXPECT_EQ(ktlNativeMemberId(&kTable, 1, 2), -1);
  int32_t index = 99;
  EXPECT_EQ(ktlNativeMemberKind(&kTable, 2, &index), 0);  // id P: the first method
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ktlNativeMemberKind(&kTable, 4, &index), -1);  // id P + M
  EXPECT_EQ(ktlNativeMemberKind(&kTable, 1, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ktlNativeMemberKind(&kTable, -5, &index), 2);
  EXPECT_EQ(index, -5);
}

}  // namespace
