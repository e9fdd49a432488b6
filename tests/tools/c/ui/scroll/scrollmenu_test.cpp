// The menu line of a list while its loop runs: the bar on the top row, F10
// and a press on that row, the commands reaching the row procedure, the
// Miscellaneous pop-up, disabled items, and the list's own items back
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../menu/menuitems.h"
#include "files/fssysname.h"
#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menuline.h"
#include "ui/menu/menumisc.h"
#include "ui/menu/menupanel.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kKeyF10 = 324;
constexpr int kOpen = 1001, kSave = 1002, kCopy = 2001;
constexpr int kHelp = 315;

// A list of 30 rows whose menu line is "File" (Open, Save) and "Edit"
// (Copy).
class ScrollMenu : public ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    file[0] = command(" ~O~pen ", kOpen);
    file[1] = command(" ~S~ave ", kSave);
    edit[0] = command(" ~C~opy ", kCopy);
    top[0] = popup("~F~ile", file, 2);
    top[1] = popup("~E~dit", edit, 1);
    menuNumberColumns(top, 2);
    makeList(30, 10);
    list_->panel.resourceName = name;
    panelSetMenu(&list_->panel, top, 2);
  }
  void TearDown() override {
    panelCommandClear();
    ScrollTest::TearDown();
  }
  // The codes of the log that are commands or keys of the pop-ups.
  std::vector<int> commands() const {
    std::vector<int> out;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(out),
                 [](int c) { return c >= 1000 || c == kHelp || c == kKeyEsc; });
    return out;
  }
  void expectOwnItemsBack() {
    const Panel& p = list_->panel;
    EXPECT_EQ(p.menuBar, nullptr);
    EXPECT_EQ(p.menuItems, top);
    EXPECT_EQ(p.miscItems, nullptr);
    EXPECT_EQ(p.extraCommandItems, nullptr);
    const Panel& row = list_->list.rowPanel;
    EXPECT_EQ(row.menuBar, nullptr);
    EXPECT_EQ(row.menuItems, top);
    EXPECT_EQ(row.miscItems, nullptr);
  }
  MenuItem file[2], edit[1], top[2];
  char name[6] = "LIST1";

 public:
  std::string topRow() const { return row(0, 0, 22); }
};

int registered(Panel*, int key, intptr_t) { return key + 1; }

TEST_F(ScrollMenu, F10AndTheMiscellaneousPopUpGiveTheRowProcedureTheCommand) {
  panelRegisterCommand("LIST1", 1500, registered, 0, "Report", nullptr, 0);
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<int> commands;
  };
  const std::vector<Case> cases = {
      {"F10 Down Enter gives the first command", {kKeyF10, kKeyDown, kKeyEnter}, {kOpen, 27}},
      {"a command of the second pop-up", {kKeyF10, kKeyRight, kKeyDown, kKeyEnter}, {kCopy, 27}},
      {"the help entry of the Miscellaneous pop-up",
       {kKeyF10, kKeyLeft, kKeyDown, kKeyEnter},
       {kHelp, 27}},
      {"a command registered for the list follows the fixed entries",
       {kKeyF10, kKeyLeft, kKeyDown, kKeyUp, kKeyEnter},
       {1501, 27}},
      {"F10 and Esc give nothing", {kKeyF10, kKeyEsc}, {27}},
  };
  prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    for (int key : c.keys) keyPush(key);
    keyPush(kKeyEsc);
    EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
    EXPECT_EQ(commands(), c.commands);
    expectOwnItemsBack();
  }
}

TEST_F(ScrollMenu, TheMiscellaneousExitEntryEndsTheList) {
  prepare();
  keys({kKeyF10, kKeyLeft, kKeyDown, kKeyUp, kKeyEnter});
  EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
  EXPECT_EQ(commands(), (std::vector<int>{27}));
}

TEST_F(ScrollMenu, ACommandTheRowProcedureAnswersNegativeEndsTheLoopWithIt) {
  answers_[kSave] = -kSave;
  prepare();
  keys({kKeyF10, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(scrollLoop(list_), -kSave);
  expectOwnItemsBack();
}

TEST_F(ScrollMenu, TheBarShowsOnTheTopRowOnlyWhileTheListRuns) {
  static std::string shown;
  static ScrollMenu* self = nullptr;
  self = this;
  shown.clear();
  list_->list.rowProc = [](Panel* row, int code) {
    if (code == kKeyF3) shown = self->topRow();
    return rowProc(row, code);
  };
  prepare();
  const std::string before = row(0, 0, 22);
  keys({kKeyF3, kKeyEsc});
  scrollLoop(list_);
  EXPECT_EQ(fsCpToUtf8(shown, cpKtOem), "  File  Edit  Разное  ");
  EXPECT_EQ(row(0, 0, 22), before);
}

TEST_F(ScrollMenu, APressOnTheTopRowRunsTheBar) {
  prepare();
  mouseAt(7, 0);  // on "Edit"
  keys({kMouseLeftDown, kKeyEnter, kKeyEnter, kKeyEsc});
  EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
  EXPECT_EQ(commands(), (std::vector<int>{kCopy, 27}));
}

TEST_F(ScrollMenu, AKeyOfOnlyDisabledItemsIsSwallowed) {
  prepare();
  // Disabled while the list runs, through the row panel the procedure gets.
  list_->list.rowProc = [](Panel* row, int code) {
    if (code == kKeyF3) menuDisableItem(row, kSave, nullptr, true);
    return rowProc(row, code);
  };
  keys({kSave, kKeyF3, kSave, kOpen, kKeyF10, kKeyDown, kKeyDown, kKeyEnter, kKeyEsc});
  scrollLoop(list_);
  // The second Save is swallowed, and in the bar Down skips it.
  EXPECT_EQ(commands(), (std::vector<int>{kSave, kOpen, kOpen, 27}));
  EXPECT_FALSE(file[1].state & kMenuDisabled);  // the list's own items untouched
}

TEST_F(ScrollMenu, AListWithoutMenuItemsHasNoBar) {
  panelSetMenu(&list_->panel, nullptr, 0);
  prepare();
  const std::string before = row(0, 0, 22);
  keys({kKeyF10, kKeyEsc});
  EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
  EXPECT_EQ(row(0, 0, 22), before);
  EXPECT_NE(std::find(log_.begin(), log_.end(), kKeyF10), log_.end());  // F10 is a key then
}

}  // namespace
