// Focus moves inside a list's row panel, its inner panel: the list's field
// procedure takes the focus messages, and a requested jump is flagged in
// the list's style word.  A panel that only carries the inner-panel style
// bits is not taken for one.
#include <gtest/gtest.h>

#include <vector>

#include "scrollfixture.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"

namespace {

constexpr uint32_t kJumpFlag = 0x200000;

struct Seen {
  int code;
  bool jumpFlagged;
};
std::vector<Seen> seen;
int refuseWith = 0;

int watchingFieldProc(Panel* rowPanel, int code) {
  seen.push_back({code, (scrollOfRow(rowPanel)->panel.style & kJumpFlag) != 0});
  return code == kProcFocusMove && refuseWith ? refuseWith : code;
}

TEST_F(ScrollTest, TheListsFieldProcedureTakesTheRowPanelsFocusMessages) {
  makeList(5, 5, 0, {{6, nullptr}, {6, nullptr}, {6, nullptr}});
  prepare();
  list_->list.rowProc = watchingFieldProc;
  Panel& row = list_->list.rowPanel;
  row.currentField = &row.fields[0];

  seen.clear();
  refuseWith = kProcLoopEnd;  // refused
  EXPECT_EQ(panelMoveFocus(1, &row, 2, true), 0);
  EXPECT_EQ(row.currentField, &row.fields[0]);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].code, kProcFocusMove);

  seen.clear();
  refuseWith = 0;
  row.requestedField = 2;
  EXPECT_EQ(panelNavigate(&row, 0), 2);
  EXPECT_EQ(row.currentField, &row.fields[2]);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].code, kProcFocusMove);
  EXPECT_TRUE(seen[0].jumpFlagged);  // in the list, while the jump runs
  EXPECT_FALSE(list_->panel.style & kJumpFlag);
  EXPECT_FALSE(row.style & kJumpFlag);
}

std::vector<int> ownCodes;
int ownProc(Panel*, int code) {
  ownCodes.push_back(code);
  return code;
}

TEST(InnerPanelStyle, APanelWithTheBitsAndAnyUserDataKeepsItsOwnProcedure) {
  Panel* panel = panelNew(0, 2, 0, 0, 0, 20, 3, 0, kNoField, 0);
  panelAddItem(panel, kFieldInput, 0, 0, 5, 0, 0, 5, 1, 0);
  panelAddItem(panel, kFieldInput, 0, 0, 5, 7, 0, 5, 1, 0);
  panel->style |= 0x2000000;
  panel->userData = 12345;  // the owner's word, no list
  panel->proc = ownProc;
  panel->currentField = &panel->fields[0];
  panel->requestedField = 1;
  EXPECT_EQ(panelNavigate(panel, 0), 1);
  ASSERT_FALSE(ownCodes.empty());
  EXPECT_EQ(ownCodes[0], kProcFocusMove);
  panelFree(panel);
}

}  // namespace
