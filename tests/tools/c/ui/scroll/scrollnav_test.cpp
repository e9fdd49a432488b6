// Moving the cursor of a scroll panel by keys, through its run loop on a
// key script: paging, edges, an empty list, refused leaves, and the cost of
// a redraw counted in row-callback calls.
#include "ui/scroll/scrollnav.h"

#include <gtest/gtest.h>

#include "money/cp866lit.h"
#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

// Checks how keys move a list's cursor and view, mostly by queuing keys, ending the script with
// Esc and comparing the view and screen text after the loop returns. The cost tests call the key
// handler directly instead, so that the row-callback counter covers a single key. Further tests
// cover the empty list, a row procedure that refuses to let a row go, the key filter used while
// editing rows, and the choice of current column. The current row equals the top row plus the
// cursor line throughout, and tests that set the view by hand must keep that true.
constexpr int kPgUp = 329, kPgDn = 337, kLast = 374, kFirst = 388, kThreeDown = 511, kThreeUp = 521;

// Views read current row, top row, cursor line. Only the top and current row of the start view are
// handed to the list; the cursor line follows from them.
struct Case {
  const char* name;
  int count, rows;
  View start;
  bool pageWise;
  std::vector<int> keys;
  View end;
};

// With 25 rows on 10 lines the last full page starts at row 15, so a plain page down from top 11
// ends at top 15 with the cursor on row 24. Page-wise, the top goes from 11 to 21 although only
// four rows remain to show. Page up subtracts a page from the top, 22 - 10 = 12, and puts the
// cursor there; from top 8 it stops at 0. Three down from row 8 gives 11, which pulls the top to
// 2.
const Case kCases[] = {
    {"pgdn near the end shows the last page", 25, 10, {20, 11, 9}, false, {kPgDn}, {24, 15, 9}},
    {"page-wise pgdn turns a whole page", 25, 10, {20, 11, 9}, true, {kPgDn}, {21, 21, 0}},
    {"page-wise pgdn on the last page stays", 25, 10, {22, 21, 1}, true, {kPgDn}, {22, 21, 1}},
    {"pgdn in the middle", 100, 10, {3, 0, 3}, false, {kPgDn}, {10, 10, 0}},
    {"pgdn on the last row stays", 25, 10, {24, 15, 9}, false, {kPgDn}, {24, 15, 9}},
    {"pgdn in a short list goes to its end", 4, 10, {1, 0, 1}, false, {kPgDn}, {3, 0, 3}},
    {"pgup stops at the first row", 25, 10, {12, 8, 4}, false, {kPgUp}, {0, 0, 0}},
    {"pgup a page back", 40, 10, {25, 22, 3}, false, {kPgUp}, {12, 12, 0}},
    {"ctrl-pgdn to the last row", 25, 10, {2, 0, 2}, false, {kLast}, {24, 15, 9}},
    {"ctrl-pgup to the first row", 25, 10, {17, 12, 5}, false, {kFirst}, {0, 0, 0}},
    {"up at the top scrolls", 25, 10, {5, 5, 0}, false, {kKeyUp}, {4, 4, 0}},
    {"up on the first row stays", 25, 10, {0, 0, 0}, false, {kKeyUp}, {0, 0, 0}},
    {"down at the bottom scrolls", 25, 10, {9, 0, 9}, false, {kKeyDown}, {10, 1, 9}},
    {"down on the last row stays", 25, 10, {24, 15, 9}, false, {kKeyDown}, {24, 15, 9}},
    {"three down", 25, 10, {8, 0, 8}, false, {kThreeDown}, {11, 2, 9}},
    {"three down near the end stops at the last",
     25,
     10,
     {23, 15, 8},
     false,
     {kThreeDown},
     {24, 15, 9}},
    {"three up near the start stops at the first", 25, 10, {2, 0, 2}, false, {kThreeUp}, {0, 0, 0}},
    {"empty list: nothing moves", 0, 10, {0, 0, 0}, false, {kPgDn, kKeyDown, kLast}, {0, 0, 0}},
};

// googletest finds this by argument lookup and prints the case's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ScrollNav : public ScrollTest, public testing::WithParamInterface<Case> {};

TEST_P(ScrollNav, KeysMoveTheView) {
  const Case& c = GetParam();
  makeList(c.count, c.rows, c.pageWise ? kStylePageWise : 0);
  prepare(c.start.top, c.start.current);
  for (int key : c.keys) keyPush(key);
  keyPush(kKeyEsc);
  EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
  EXPECT_EQ(viewOf(list_), c.end);
  // The rows shown are the rows of the view.
  for (int r = 0; r < c.rows && c.count > 0; ++r) {
    const int index = c.end.top + r;
    const std::string want = index < c.count ? "row" + std::to_string(index) : "";
    EXPECT_EQ(row(2 + 1 + r, 11, static_cast<int>(want.size()) + 1), want + " ") << "row " << r;
  }
}

// googletest accepts only letters, digits and underscores in parameter names, so the descriptive
// sentence goes through caseName first.
INSTANTIATE_TEST_SUITE_P(Keys, ScrollNav, testing::ValuesIn(kCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(ScrollTest, EmptyListShowsNoRecordsCentred) {
  makeList(0, 5);
  prepare();
  // The text has to be in the one-byte console code page: then 5 + 11 + 5 bytes match the 21 cells
  // read from the screen.
  const std::string text = cp866Lit("Нет записей").data();
  // 21 columns of row width: the 11 characters start 5 columns in.
  EXPECT_EQ(row(3, 11, 21), std::string(5, ' ') + text + std::string(5, ' '));
  EXPECT_EQ(calls_, 0);
}

// Answering 530 with 0 refuses the leave. The view must stay at row 5 with top 3, and the log must
// show that the question was really asked, not that the key went unnoticed.
TEST_F(ScrollTest, RefusedLeaveKeepsTheCursor) {
  for (int key : {kKeyUp, kKeyDown, kPgDn}) {
    SCOPED_TRACE(key);
    makeList(25, 10);
    prepare(3, 5);
    answers_[530] = 0;
    log_.clear();
    EXPECT_EQ(run({key}), -kKeyEsc);
    EXPECT_EQ(viewOf(list_), (View{5, 3, 2}));
    EXPECT_NE(std::find(log_.begin(), log_.end(), 530), log_.end());
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
    // Drops the refusal so that it does not carry over to the next key's list.
    answers_.clear();
  }
}

// The million rows show that the cost follows the visible lines and not the list's length. Exactly
// one call per line leaves no room for an extra call to reload the cursor row, so the redraw has
// to fill that row last.
TEST_F(ScrollTest, PageDownCostsOneCallbackPerVisibleRow) {
  for (int rows : {1, 10, 20}) {
    SCOPED_TRACE(rows);
    makeList(1000000, rows);
    prepare(500000, 500000);
    // Preparing the list already called the row callback, so counting starts here.
    calls_ = 0;
    scrollNavKey(kPgDn, list_);
    EXPECT_EQ(calls_, rows);
    EXPECT_EQ(viewOf(list_), (View{500000 + rows, 500000 + rows, 0}));
    // The columns hold the cursor row's values after the redraw.
    EXPECT_STREQ(buffers_[0].data(), ("row" + std::to_string(500000 + rows)).c_str());
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

TEST_F(ScrollTest, OneRowPastAnEdgeScrollsAndDrawsOneRow) {
  makeList(1000000, 10);
  // Rows 100 to 109 are visible with the cursor on the last, so one step down has to scroll; only
  // row 110 is new.
  prepare(100, 109);
  calls_ = 0;
  scrollNavKey(kKeyDown, list_);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(row(3, 11, 7), "row101 ");
  EXPECT_EQ(row(12, 11, 7), "row110 ");
  calls_ = 0;
  list_->list.cursorRow = 0;
  list_->list.current = 101;
  scrollNavKey(kKeyUp, list_);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(row(3, 11, 7), "row100 ");
  EXPECT_EQ(row(4, 11, 7), "row101 ");
}

// Editing a list row by row: the filter a panel over the list puts
// before its keys.
TEST_F(ScrollTest, TheRowEditingKeyFilter) {
  makeList(5, 5);
  Panel editor{};
  // The filter finds the list through the editing panel's user data, so this must be set before
  // the first call.
  editor.userData = reinterpret_cast<intptr_t>(list_);
  const struct {
    int current;
    int key;
    int answer;
    int pushed;  // 0: nothing pushed back
  } cases[] = {
      {2, kKeyEnter, kKeyDown, 327},  // the next row, from its start
      {4, kKeyEnter, -kKeyEnter, 0},  // the last row ends
      {1, kPgUp, 0, 0},
      {1, kPgDn, 0, 0},
      {1, kLast, 0, 0},
      {1, kFirst, 0, 0},
      {1, kKeyTab, -kKeyTab, 0},
      {1, kKeyEsc, -kKeyEsc, 0},
      {1, kKeyShiftTab, -kKeyShiftTab, 0},
      {1, kKeyF1, -kKeyF1, 0},
      {1, kKeyF10, -kKeyF10, 0},
      {1, kKeyShiftF1, -kKeyShiftF1, 0},
      {1, 369, -369, 0},  // Alt-F10
      {1, 370, 370, 0},
      {1, kKeyCtrlLeft, -kKeyCtrlLeft, 0},
      {1, kKeyAltEquals, -kKeyAltEquals, 0},
      {1, kMouseLeftDown, -kMouseLeftDown, 0},
      {1, kMouseRightDown, -kMouseRightDown, 0},
      {1, kMouseDouble, kMouseDouble, 0},
      {1, 'a', 'a', 0},
      {1, kKeyUp, kKeyUp, 0},
  };
  for (const auto& c : cases) {
    list_->list.current = c.current;
    EXPECT_EQ(listEditKeyFilter(&editor, c.key), c.answer) << c.key;
    // Reads the pushed-back key and leaves 0 in its place, so the 327 of the first case is not
    // seen again by the next.
    const int none = 0;
    EXPECT_EQ(keySwapPending(&none), c.pushed) << c.key;
  }
}

// Setting the column updates both the list panel and its row panel, each pointing into its own
// field array. Columns count from 0, so 3 is already outside a list of three.
TEST_F(ScrollTest, TheCurrentColumnOfTheListAndItsRow) {
  makeList(5, 5, 0, {{6, nullptr}, {6, nullptr}, {6, nullptr}});
  prepare();
  scrollSetCurColumn(&list_->panel, 2);
  EXPECT_EQ(list_->panel.currentField, &list_->panel.fields[2]);
  Panel& rowPanel = list_->list.rowPanel;
  EXPECT_EQ(rowPanel.currentField, &rowPanel.fields[2]);
  scrollSetCurColumn(&list_->panel, 3);  // no such column: nothing changes
  EXPECT_EQ(list_->panel.currentField, &list_->panel.fields[2]);
}

}  // namespace
