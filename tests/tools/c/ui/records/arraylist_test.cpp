// Record lists run by key scripts: viewing an empty list, deleting rows
// (the cursor, a new record after the last one, keeping a list empty),
// editing through the edit panel, adding through the new-record panel, a
// refused leave and clicks on other rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listfixture.h"
#include "ui/records/arrayrows.h"

namespace {

using Texts = std::vector<std::string>;

// Left then Enter answers yes to the question; Enter alone takes its "no".
constexpr char kYes[] = "Left Enter";

TEST_F(ListTest, ViewingAnEmptyListTellsSoAndRunsNoLoop) {
  open("Esc");
  makeList(0);
  // The result is 0 rather than the -27 that Esc gives in a running list, and no code 522 reaches
  // the row procedure.
  EXPECT_EQ(scrollArrayView(list_), 0);
  EXPECT_TRUE(sawScreenWith("Нет записей"));
  EXPECT_EQ(count(522), 0);
}

// Every case runs one key script on a fresh list. For the middle row, Down puts the cursor on row
// 1, F8 asks and Left Enter confirms; rec2 moves up into row 1, so the cursor stays at 1. Deleting
// the last of three rows takes the cursor from 2 to 1.
TEST_F(ListTest, DeletingRows) {
  struct Case {
    const char* what;
    int rows;
    std::string keys;
    bool keepEmpty;
    Texts after;
    int current;  // -1: the list ended empty
  };
  const Case cases[] = {
      {"the middle row", 3, std::string("Down F8 ") + kYes + " Esc", false, {"rec0", "rec2"}, 1},
      {"the last row moves the cursor up",
       3,
       std::string("Down Down F8 ") + kYes + " Esc",
       false,
       {"rec0", "rec1"},
       1},
      {"a no keeps it", 3, "Down F8 Enter Esc", false, {"rec0", "rec1", "rec2"}, 1},
      {"the only row starts a new record",
       1,
       std::string("F8 ") + kYes + " \"new\" Esc Esc",
       false,
       {"new"},
       0},
      {"the only row, kept empty", 1, std::string("F8 ") + kYes + " Esc", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.keys);
    makeList(c.rows);
    // Deleting the only row goes straight on to a new record, which is typed in this panel, so
    // that case needs it.
    withNewPanel();
    if (c.keepEmpty) {
      EXPECT_EQ(scrollArrayRunEmpty(list_), -27);
    } else {
      EXPECT_EQ(scrollArrayRun(list_), -27);
    }
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(view().current, c.current);
    EXPECT_EQ(view().top, 0);
    // TearDown is called by hand because each case opens its own console and list. It nulls the
    // pointers, so the framework's own call after the last case finds nothing left to free.
    TearDown();
  }
}

TEST_F(ListTest, AnEmptiedListThatMayNotAddEndsWithTheKey) {
  // The script holds no Esc: deleting the only row must end the view by itself.
  open(std::string("F8 ") + kYes);
  makeList(1);
  EXPECT_EQ(scrollArrayView(list_), -322);
  EXPECT_TRUE(texts().empty());
}

TEST_F(ListTest, DeletingTheLastRowOfAScrolledViewKeepsTopAtTheCursor) {
  open(std::string("C-PgDn F8 ") + kYes + " Esc");
  makeList(15);
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(view().rowCount, 14);
  EXPECT_EQ(view().current, 13);
  // The exact top is left open. What must hold is that the cursor is not above the view and that
  // cursorRow equals current minus top.
  EXPECT_LE(view().top, view().current);
  EXPECT_EQ(view().cursorRow, view().current - view().top);
}

TEST_F(ListTest, EnterEditsTheRowInTheEditPanel) {
  open("Down Enter \"X\" Enter Esc Esc");
  makeList(3);
  withEditPanel();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(texts(), (Texts{"rec0", "X", "rec2"}));
  // Row 1 is drawn one line below kTop, so this checks that the list was redrawn with the new
  // text, not just that the record changed.
  EXPECT_NE(lastScreenLine(kTop + 1).find(" X "), std::string::npos);
  EXPECT_TRUE(list_->array.listFlags & kArrayEditDone);
}

int keepEditing(ScrollArray* list) {
  static int calls = 0;
  // The counter is static and is not reset, so only the first call in the process can answer 1.
  // The increment comes before the null check, so a call with a null list counts too.
  return calls++ == 0 && list ? 1 : 0;  // keeps the user once
}

TEST_F(ListTest, ASavingCallbackThatAnswersNonZeroKeepsTheEditPanelOpen) {
  // There is one Esc more than in the plain edit test, because the refused save leaves the panel
  // open.
  open("Enter \"Y\" Enter Esc Esc Esc");
  makeList(2);
  withEditPanel();
  list_->array.onSaveEdit = keepEditing;
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(texts(), (Texts{"Y", "rec1"}));
  EXPECT_EQ(count(322), 0);
}

TEST_F(ListTest, DeletingInTheEditPanelClosesIt) {
  // A single Esc is enough to end the list, since the delete has already closed the panel.
  open(std::string("Enter F8 ") + kYes + " Esc");
  makeList(2);
  withEditPanel();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(texts(), (Texts{"rec1"}));
}

// A new record goes in at the cursor, here row 0. In the last case "a" is inserted above rec0 and
// the second F9 inserts "b" above "a", which gives b, a, rec0, rec1.
TEST_F(ListTest, AddingThroughTheNewRecordPanel) {
  struct Case {
    const char* what;
    std::string keys;
    Texts after;
  };
  const Case cases[] = {
      {"a typed record is kept", "F9 \"new\" Esc Esc", {"new", "rec0", "rec1"}},
      {"an untouched record is taken out", "F9 Esc Esc", {"rec0", "rec1"}},
      {"F9 in the panel saves and starts the next",
       "F9 \"a\" F9 \"b\" Esc Esc",
       {"b", "a", "rec0", "rec1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.keys);
    makeList(2);
    withNewPanel();
    EXPECT_EQ(scrollArrayRun(list_), -27);
    EXPECT_EQ(texts(), c.after);
    // The query takes no list, so a mode left on by one case would still be seen in the next.
    EXPECT_FALSE(scrollArrayInInsertMode());
    TearDown();
  }
}

TEST_F(ListTest, AFullTableRefusesNewRecords) {
  open("F9 Esc");
  // With no room the table holds exactly its two rows, so F9 cannot add one and the single Esc
  // ends the list.
  makeList(2, 0);
  withNewPanel();
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(texts(), (Texts{"rec0", "rec1"}));
  EXPECT_EQ(scrollArrayInsertRow(list_), 1);
}

TEST_F(ListTest, ARefusedLeaveKeepsTheRowForEveryMove) {
  open("Down PgDn C-PgDn Esc");
  makeList(25);
  // Down, PgDn and C-PgDn each use up one refusal. Esc asks a fourth time and is allowed, hence
  // the four 530 codes below.
  refuseLeaves_ = 3;
  EXPECT_EQ(scrollArrayRun(list_), -27);
  EXPECT_EQ(view().current, 0);
  EXPECT_EQ(view().top, 0);
  EXPECT_EQ(count(530), 4);
}

TEST_F(ListTest, AClickOnAnotherRowLeavesTheRowFirst) {
  struct Case {
    int refused;
    int current;
  };
  const Case cases[] = {{0, 4}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    open("Press(14,6,L) Release(14,6) Esc");
    makeList(8);
    refuseLeaves_ = c.refused;
    EXPECT_EQ(scrollArrayRun(list_), -27);
    EXPECT_EQ(view().current, c.current);
    TearDown();
  }
}

}  // namespace
