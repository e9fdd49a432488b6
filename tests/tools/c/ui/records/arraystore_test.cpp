// The row table of a record list: the load rules (a count outside
// 0..maxRows keeps nothing), storing back, and the current-record copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui/panel/panel.h"
#include "ui/records/scrollarray.h"

namespace {

// Exercises loading, changing and storing the rows of a list without opening a console. SetUp
// makes a list with a table for four of these records and fills recs_ as the caller's array. The
// tests load some of them, reach the copies through scrollArrayRows, cast from char* to this type,
// and store them back. A successful load leaves a row table in place until it is stored or freed.
struct Rec {
  char name[8];
  int32_t id;
};

class ArrayStore : public testing::Test {
 protected:
  void SetUp() override {
    list_ = scrollArrayNew(0x0100, 1, 0, 0, 0, 40, 12, nullptr, 10, 1, 1, 38, 1, sizeof(Rec), 4);
    // A fatal failure in SetUp keeps the test body from running with a null list.
    ASSERT_NE(list_, nullptr);
    for (int i = 0; i < 4; ++i) {
      Rec r{};
      std::snprintf(r.name, sizeof r.name, "rec%d", i);
      r.id = i;
      recs_.push_back(r);
    }
  }
  void TearDown() override { scrollArrayFree(list_); }
  ScrollArray* list_ = nullptr;
  std::vector<Rec> recs_;
};

TEST_F(ArrayStore, ACountOutsideTheTableKeepsNothing) {
  struct Case {
    int32_t count;
    int expected;
  };
  // Zero is a valid count: it loads no rows but still makes a table, so rowData is not null. 5 is
  // one more than the table holds.
  const Case cases[] = {{-1, 1}, {5, 1}, {0, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    int32_t count = c.count;
    EXPECT_EQ(scrollArrayLoad(list_, recs_.data(), &count), c.expected);
    EXPECT_EQ(list_->scroll.list.rowCount, c.expected ? 0 : c.count);
    EXPECT_EQ(list_->scroll.list.rowData != nullptr, c.expected == 0);
    // A refused load keeps earlier rows, so without this the next case could see those of the case
    // before.
    scrollArrayFreeRows(list_);
  }
}

TEST_F(ArrayStore, AFailedLoadLeavesTheRowsLoadedBefore) {
  int32_t two = 2, bad = 9;
  ASSERT_EQ(scrollArrayLoad(list_, recs_.data(), &two), 0);
  EXPECT_EQ(scrollArrayLoad(list_, recs_.data(), &bad), 1);
  EXPECT_EQ(list_->scroll.list.rowCount, 2);
  EXPECT_STREQ(reinterpret_cast<Rec*>(scrollArrayRows(list_)[1])->name, "rec1");
}

TEST_F(ArrayStore, RowsAreCopiesStoredBackIntoTheCallersArray) {
  int32_t count = 3;
  ASSERT_EQ(scrollArrayLoad(list_, recs_.data(), &count), 0);
  recs_[0].id = 99;  // the list holds its own copies
  reinterpret_cast<Rec*>(scrollArrayRows(list_)[2])->id = 42;
  std::vector<Rec> out(4);
  // Starts at a value no store would give, so the 3 below proves that the count was written.
  int32_t stored = -1;
  scrollArrayStore(list_, out.data(), &stored);
  EXPECT_EQ(stored, 3);
  EXPECT_EQ(out[0].id, 0);
  EXPECT_EQ(out[2].id, 42);
  // Storing also gives up the table: the list is left with no rows.
  EXPECT_EQ(list_->scroll.list.rowData, nullptr);
  EXPECT_EQ(list_->scroll.list.rowCount, 0);
}

TEST_F(ArrayStore, TheCurrentRecordCopyAndItsChange) {
  int32_t count = 2;
  ASSERT_EQ(scrollArrayLoad(list_, recs_.data(), &count), 0);
  Rec copy{};
  // The list works on this caller-owned buffer: loading copies the current row into it, the change
  // test compares the two, and storing copies it back, after which they are equal again.
  list_->array.curRecord = reinterpret_cast<char*>(&copy);
  list_->scroll.list.current = 1;
  scrollArrayLoadCurrent(list_);
  EXPECT_STREQ(copy.name, "rec1");
  EXPECT_EQ(scrollArrayCurrentChanged(list_), 0);
  copy.id = 7;
  EXPECT_NE(scrollArrayCurrentChanged(list_), 0);
  scrollArrayStoreCurrent(list_);
  EXPECT_EQ(reinterpret_cast<Rec*>(scrollArrayRows(list_)[1])->id, 7);
  EXPECT_EQ(scrollArrayCurrentChanged(list_), 0);
  // The buffer is a local of this test, so the list must let go of it before TearDown runs.
  list_->array.curRecord = nullptr;
}

}  // namespace
