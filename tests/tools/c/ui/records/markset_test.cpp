// Mark sets: keys compared over their whole size, the add/remove/toggle
// answers, order of the entries and freeing.
#include "ui/records/markset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Two row-table slots whose record pointers agree in their low half.
struct Slot {
  // The key is the bytes of this number itself. The addresses are made up and are not followed.
  uintptr_t record;
};

TEST(MarkSet, PointerKeysDifferingOnlyInTheHighHalfAreTwoMarks) {
  MarkSet* set = markSetNew(0, sizeof(void*));
  ASSERT_NE(set, nullptr);
  const Slot low{0x0000000100001000u};
  const Slot high{0x0000000200001000u};
  EXPECT_TRUE(markAdd(&low, set));
  // The two values differ only above bit 31, so a key cut to 32 bits would find high already
  // marked.
  EXPECT_FALSE(markHas(&high, set));
  EXPECT_TRUE(markAdd(&high, set));
  EXPECT_EQ(markCount(set), 2);
  EXPECT_TRUE(markRemove(&low, set));
  EXPECT_FALSE(markHas(&low, set));
  EXPECT_TRUE(markHas(&high, set));
  markSetFree(set);
}

TEST(MarkSet, TheKeyIsTakenAtItsOffset) {
  struct Rec {
    char name[4];
    int32_t id;
  };
  // Offset 4 and size 4 select id, as name fills bytes 0 to 3.
  MarkSet* set = markSetNew(4, 4);
  const Rec a{"aa", 7}, b{"bb", 7}, c{"aa", 8};
  EXPECT_TRUE(markAdd(&a, set));
  EXPECT_TRUE(markHas(&b, set));  // same id, other name
  EXPECT_FALSE(markHas(&c, set));
  const int32_t seven = 7;
  // markFind takes the bare key, whereas markAdd and markHas take the whole object and apply the
  // offset themselves.
  EXPECT_NE(markFind(set, &seven), nullptr);
  markSetFree(set);
}

TEST(MarkSet, AnswersOfTheOperations) {
  struct Case {
    const char* what;
    bool (*op)(const void*, MarkSet*);
    bool marked;  // the object is marked before
    bool answer;
    // Counts the object under test alone; the check adds one for the other mark.
    int32_t countAfter;
  };
  const Case cases[] = {
      {"add missing", markAdd, false, true, 1},
      {"add present", markAdd, true, false, 1},
      {"remove present", markRemove, true, true, 0},
      {"toggle missing", markToggle, false, true, 1},
      {"toggle present", markToggle, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkSet* set = markSetNew(0, 4);
    const int32_t other = 1, object = 2;
    // A second mark is always present, to show that the operation touches its own object and
    // nothing else.
    markAdd(&other, set);
    if (c.marked) markAdd(&object, set);
    EXPECT_EQ(c.op(&object, set), c.answer);
    EXPECT_EQ(markCount(set), c.countAfter + 1);
    EXPECT_TRUE(markHas(&other, set));
    markSetFree(set);
  }
}

TEST(MarkSet, RemoveIsFalseOnlyForAnEmptySetOrNoObject) {
  MarkSet* set = markSetNew(0, 4);
  const int32_t one = 1, two = 2;
  EXPECT_FALSE(markRemove(&one, set));
  markAdd(&one, set);
  EXPECT_FALSE(markRemove(nullptr, set));
  // The set holds 1 and is asked to remove 2: the answer is true although nothing goes and the
  // count stays 1. A true result therefore does not prove that the object was marked.
  EXPECT_TRUE(markRemove(&two, set));
  EXPECT_EQ(markCount(set), 1);
  EXPECT_FALSE(markAdd(nullptr, set));
  markSetFree(set);
}

TEST(MarkSet, EntriesInTheOrderAddedAndClearEmptiesTheSet) {
  MarkSet* set = markSetNew(0, 4);
  const int32_t keys[] = {30, 10, 20};
  for (const int32_t& k : keys) markAdd(&k, set);
  std::vector<int32_t> walked;
  // The walk starts at markFirst and ends at null; the order is that of adding, not of the key
  // values.
  for (MarkEntry* e = markFirst(set); e; e = markNext(set, e))
    walked.push_back(*static_cast<int32_t*>(e->key));
  EXPECT_EQ(walked, (std::vector<int32_t>{30, 10, 20}));
  markClear(set);
  EXPECT_EQ(markCount(set), 0);
  EXPECT_EQ(markFirst(set), nullptr);
  // Clearing keeps the set itself usable, with its offset and size; markSetFree is still needed.
  EXPECT_TRUE(markAdd(&keys[0], set));
  markSetFree(set);
}

TEST(MarkSet, ASizeThatIsNotPositiveMakesNoSet) {
  EXPECT_EQ(markSetNew(0, 0), nullptr);
  // A negative offset is refused as well, even with the valid size 4.
  EXPECT_EQ(markSetNew(-1, 4), nullptr);
}

}  // namespace
