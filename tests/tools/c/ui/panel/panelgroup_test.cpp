// Panel groups: the focus walk by Tab, Shift-Tab, Enter, the mouse and
// the repeat key, the endings, and a failed build, with items whose run
// functions answer from a script.
#include "ui/panel/panelgroup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"

namespace {

struct Script {
  std::deque<int> answers;  // what the items answer, in turn
  std::string trace;        // "rN" per run, "cN"/"dN" per create and destroy, "n" per notify
  int failAt = -1;          // the item whose create fails
  std::vector<std::pair<int, int>> clicks;  // mouse cell given with each 513 answered
} script;

int runItem(PanelGroupItem* item) {
  script.trace += "r" + std::to_string(item - item->group->items);
  if (script.answers.empty()) return -1;
  const int r = script.answers.front();
  script.answers.pop_front();
  if (r == kMouseLeftDown && !script.clicks.empty()) {
    conInput().mouseX = script.clicks.front().first;
    conInput().mouseY = script.clicks.front().second;
    script.clicks.erase(script.clicks.begin());
  }
  return r;
}
int createItem(PanelGroupItem* item) {
  const int n = static_cast<int>(item - item->group->items);
  script.trace += "c" + std::to_string(n);
  return n == script.failAt ? 1 : 0;
}
void destroyItem(PanelGroupItem* item) {
  script.trace += "d" + std::to_string(item - item->group->items);
}
void notify(PanelGroup*, int code) {
  if (code == kPanelGroupNotify) script.trace += "n";
}

// Three items in a ring (Tab 0 -> 1 -> 2 -> 0, Shift-Tab back, Enter to
// item 2, except from 2 to 0), side by side on row 5.
struct Ring {
  Ring() {
    for (int i = 0; i < 3; ++i)
      items[i] = {nullptr,  createItem,          destroyItem, runItem,
                  int16_t((i + 1) % 3), int16_t(i == 2 ? 0 : 2), int16_t(i * 10),
                  5,        int16_t(i * 10 + 9), 5,           nullptr,
                  int16_t((i + 2) % 3), 0,       nullptr};
    group = {nullptr, nullptr, nullptr, items, 3, nullptr, notify, "T", 0};
  }
  PanelGroupItem items[3];
  PanelGroup group;
};

class PanelGroups : public testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    keyUnget(0);
  }
  void TearDown() override { keyUnget(0); }
};

TEST_F(PanelGroups, TheFocusFollowsTheKeys) {
  struct Case {
    const char* what;
    std::deque<int> answers;
    int first, repeatKey;
    int result;
    std::string runs;
  } cases[] = {
      {"Tab round the ring", {9, 9, 9, -327}, 0, 0, -327, "r0r1r2r0"},
      {"Shift-Tab from the first", {271, 271, 27}, 0, 0, -27, "r0r2r1"},
      {"Enter to its target", {13, 13, -5}, 0, 0, -5, "r0r2r0"},
      {"another key stays", {65, 0, -1}, 1, 0, -1, "r1r1r1"},
      {"the repeat key moves as Tab", {400, 400, -1}, 0, 400, -1, "r0r1r2"},
      {"a first item outside the array", {-1}, 7, 0, -1, "r0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ring ring;
    ring.group.repeatKey = c.repeatKey;
    script = Script{};
    script.answers = c.answers;
    EXPECT_EQ(panelGroupRun(&ring.group, c.first), c.result);
    std::string runs;
    for (std::size_t i = 0; i < script.trace.size(); ++i)
      if (script.trace[i] == 'r') runs += script.trace.substr(i, 2);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST_F(PanelGroups, AClickGoesToTheItemUnderTheMouse) {
  Ring ring;
  script.answers = {kMouseLeftDown, kMouseLeftDown, kMouseLeftDown, -1, -1};
  script.clicks = {{25, 5}, {27, 5}, {50, 9}};  // item 2; item 2 again; nothing
  EXPECT_EQ(panelGroupRun(&ring.group, 0), -1);
  EXPECT_EQ(script.trace, "c0c1c2nr0nr2nr2nr2d0d1d2");
  EXPECT_EQ(keyTakeIf(kMouseLeftDown), kMouseLeftDown) << "the press pushed back for item 2";
  ring.group.current = nullptr;
  conInput().mouseX = 12;
  conInput().mouseY = 5;
  EXPECT_EQ(panelGroupHit(&ring.group), 1);
  conInput().mouseY = 6;
  EXPECT_EQ(panelGroupHit(&ring.group), -1);
}

// A create that fails runs nothing, answers 0 and destroys what was made
// before it, newest first.
TEST_F(PanelGroups, AFailedBuildUndoesItself) {
  Ring ring;
  script.failAt = 2;
  script.answers = {-1};
  EXPECT_EQ(panelGroupRun(&ring.group, 0), 0);
  EXPECT_EQ(script.trace, "c0c1c2d1d0");
  EXPECT_EQ(script.answers.size(), 1u);
}

}  // namespace
