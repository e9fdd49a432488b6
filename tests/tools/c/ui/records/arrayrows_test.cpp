// Row insertion by the answer of onInsert: cancelling leaves the list
// exactly as it was, keeping puts the row at the cursor, 2 and 3 move it
// to the end with and without resetting the view.
#include "ui/records/arrayrows.h"

#include <gtest/gtest.h>

#include <vector>

#include "listfixture.h"

namespace {

int insertAnswer = 1;
int answerInsert(ScrollArray*) { return insertAnswer; }

TEST_F(ListTest, InsertionByTheAnswerOfOnInsert) {
  struct Case {
    int answer;
    int result;
    int at;  // where the new row is, -1 none
    int current, top, cursorRow;
  };
  // Six rows, the view from row 1 with the cursor on row 3.
  const Case cases[] = {
      {0, 1, -1, 3, 1, 2},
      {1, 0, 3, 3, 1, 2},
      {2, 0, 6, 6, 0, 6},
      {3, 0, 6, 6, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    makeList(6);
    const std::vector<char*> before(scrollArrayRows(list_), scrollArrayRows(list_) + 6);
    view().top = 1;
    view().current = 3;
    view().cursorRow = 2;
    insertAnswer = c.answer;
    list_->array.onInsert = answerInsert;
    EXPECT_EQ(scrollArrayInsertRow(list_), c.result);
    EXPECT_EQ(view().rowCount, c.at < 0 ? 6 : 7);
    std::vector<char*> rows(scrollArrayRows(list_), scrollArrayRows(list_) + view().rowCount);
    if (c.at >= 0) {
      EXPECT_EQ(text(c.at), "");
      rows.erase(rows.begin() + c.at);
    }
    EXPECT_EQ(rows, before);
    EXPECT_EQ(view().current, c.current);
    EXPECT_EQ(view().top, c.top);
    EXPECT_EQ(view().cursorRow, c.cursorRow);
    TearDown();
  }
}

TEST_F(ListTest, MovingANewRowToTheEndOfALongListScrollsItIntoView) {
  makeList(30);
  view().current = 4;
  insertAnswer = 3;
  list_->array.onInsert = answerInsert;
  ASSERT_EQ(scrollArrayInsertRow(list_), 0);
  EXPECT_EQ(view().current, 30);
  EXPECT_EQ(view().top, 21);
  EXPECT_EQ(view().cursorRow, 9);
}

TEST_F(ListTest, AFullTableOrAListWithoutRowsTakesNoRow) {
  makeList(3, 0);
  EXPECT_EQ(scrollArrayInsertRow(list_), 1);
  EXPECT_EQ(view().rowCount, 3);
  list_->array.listFlags = 0;
  EXPECT_EQ(scrollArrayInsertNew(list_), 1);  // adding is not allowed
  EXPECT_FALSE(scrollArrayInInsertMode());
}

}  // namespace
