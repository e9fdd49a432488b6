// Drop-down and deferred pick lists, with the list window's hook standing
// in for the window and recording what it was asked to show.
#include "ui/field/droplist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/screenfixture.h"
#include "console/cwinmsg.h"
#include "core/fieldtype.h"
#include "ui/con/keyqueue.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/tools/helpctx.h"

namespace {

// Runs the pick list functions with a hook in place of the list window. Each call of the hook
// stores a record of this type in shown and takes its result from the front of answers, so a test
// queues answers first, calls a list function, and then looks at both its result and the records.
// Both lists are global and are emptied before each test.
struct Shown {
  std::vector<std::string> entries;
  int width, column, row;
  std::string title, help, helpName;
};
std::vector<Shown> shown;
std::vector<int> answers;

int listWindow(const char* const*, int, const char* const* captions, int width, int count, int,
               int column, int row, int, const char* title, const char* statusText) {
  // A std::string cannot be built from null, so a missing title or status text is stored as empty.
  Shown s{{captions, captions + count}, width, column, row, title ? title : "",
          statusText ? statusText : "", ""};
  int32_t id = 0;
  // The help context is read while the window would be open, which shows the context the list
  // really runs in.
  const char* name = helpCtxGet(&id);
  s.helpName = name ? name : "";
  shown.push_back(s);
  // With no answers left the window reports Esc, which ends the loops that would otherwise ask
  // again.
  const int answer = answers.empty() ? 27 : answers.front();
  if (!answers.empty()) answers.erase(answers.begin());
  return answer;
}

class DropList : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    old_ = cwinSetMsgTextHook(listWindow);
    silent_ = uiSetSilent(0);
    shown.clear();
    answers.clear();
    // Keys left over from an earlier test would be read in place of the choice that a list pushes
    // back.
    while (keyPop()) {
    }
    keyUnget(0);
    // The panel's corner (10, 5) and the field's offset (4, 2) put the field at column 14, row 7
    // of the screen.
    panel_ = panelNew(0, 1, 0, 10, 5, 60, 20, 0, kNoField, 0);
    field_ = panelAddField(panel_, kFieldInput, 0, FT_STRING, value_, sizeof value_, 4, 2, 10, 1, 0,
                           0, 0, 0, 0);
  }
  void TearDown() override {
    panelFree(panel_);
    uiSetSilent(silent_);
    cwinSetMsgTextHook(old_);
    ScreenTest::TearDown();
  }
  CwinMsgTextFn old_ = nullptr;
  int silent_ = 0;
  char value_[12] = "ab";
  Panel* panel_ = nullptr;
  PanelField* field_ = nullptr;
};

TEST_F(DropList, OpensUnderTheFieldAndPushesTheChoiceBack) {
  panel_->currentField = field_;
  answers = {1};
  EXPECT_EQ(panelFieldDropList("one|three\nfive", panel_, "Title", "Help"), 1);
  ASSERT_EQ(shown.size(), 1u);
  // Both '|' and a line break separate entries; the longest, "three", gives the width 5.
  EXPECT_EQ(shown[0].entries, (std::vector<std::string>{"one", "three", "five"}));
  EXPECT_EQ(shown[0].width, 5);
  EXPECT_EQ(shown[0].column, 11);  // field column 14 minus 3
  EXPECT_EQ(shown[0].row, 8);      // the row below the field's row 7
  EXPECT_EQ(shown[0].title, "Title");
  // The choice is also put into the key queue, where the caller's key loop finds it.
  EXPECT_EQ(keyRead(), 1);
  EXPECT_EQ(row(7, 14, 10), "ab        ");
}

TEST_F(DropList, MovesLeftAndAboveAtTheScreenEdges) {
  panel_->x1 = 70;
  panel_->y1 = 22;
  panel_->currentField = field_;
  EXPECT_EQ(panelFieldDropList("0123456789", panel_, nullptr, nullptr), 27);
  ASSERT_EQ(shown.size(), 1u);
  // The field now stands at column 74, row 24. Three columns to its left would be 71, too far
  // right for ten characters, so the list moves to 65. Below row 24 there is no room, so one entry
  // plus three rows put it at row 20.
  EXPECT_EQ(shown[0].column, 80 - 10 - 5);
  EXPECT_EQ(shown[0].row, 24 - 1 - 3);
}

TEST_F(DropList, RunsUntilAnAnswerOfAListOrAKey) {
  panel_->currentField = field_;
  // 600 and 520 are neither an index into the four entries nor a key that leaves, so the window
  // opens again after each; 3 is the last entry.
  answers = {600, 520, 3};
  EXPECT_EQ(panelFieldDropList("a|b|c|d", panel_, nullptr, nullptr), 3);
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(DropList, APickListWaitsForThePendingJump) {
  helpCtxSet("SOURCE", 7);
  panel_->currentField = field_;
  // A requested field means that a jump is still to come. The list is then stored with its title
  // and help context instead of being shown, and the call returns 0.
  panel_->requestedField = 0;
  EXPECT_EQ(panelPickList("x|y", panel_, "T", "H"), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(panelPickListPending());
  helpCtxSet("OTHER", 1);
  panel_->requestedField = kNoField;  // the loop's next turn
  answers = {0};
  // Null asks for the stored list. Its choice, 0, equals the result of a postponed call, so only
  // the record in shown tells the two apart.
  EXPECT_EQ(panelPickList(nullptr, panel_, nullptr, nullptr), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].entries, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(shown[0].title, "T");
  EXPECT_EQ(shown[0].helpName, "SOURCE");
  EXPECT_FALSE(panelPickListPending());
  int32_t id = 0;
  // The stored context holds only while the list is open; the one set in between is back
  // afterwards.
  EXPECT_STREQ(helpCtxGet(&id), "OTHER");
  EXPECT_EQ(panelPickList(nullptr, panel_, nullptr, nullptr), 27);  // nothing stored now
  EXPECT_EQ(shown.size(), 1u);
  helpCtxSet(nullptr, 0);
}

TEST_F(DropList, WithoutAFieldTheWindowRunsUntilEscOr517) {
  // Without a field even a valid index such as 2 does not end the loop; 517 does.
  answers = {2, 517};
  EXPECT_EQ(panelPickListPlain("a|b|c", panel_), 517);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].column, -1);
}

TEST_F(DropList, EmptyListsAndSilentOutput) {
  // An empty list gives the Esc code without opening a window, and so does silent output below.
  EXPECT_EQ(panelPickList("", panel_, nullptr, nullptr), 27);
  panel_->currentField = field_;
  uiSetSilent(1);
  EXPECT_EQ(panelPickList("a|b", panel_, nullptr, nullptr), 27);
  EXPECT_TRUE(shown.empty());
}

TEST_F(DropList, ModalListsRunInTheirOwnHelpContext) {
  helpCtxSet("OUTER", 3);
  answers = {27};
  EXPECT_EQ(panelPickListModal("a", panel_, nullptr, nullptr, "INNER", 9), 27);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].helpName, "INNER");
  int32_t id = 0;
  // Name and number of the outer context must both be back once the list closes.
  EXPECT_STREQ(helpCtxGet(&id), "OUTER");
  EXPECT_EQ(id, 3);
  helpCtxSet(nullptr, 0);
}

}  // namespace
