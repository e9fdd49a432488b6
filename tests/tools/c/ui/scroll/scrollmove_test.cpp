// Moving and resizing a list panel, and the mouse on its rows.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "console/conkeyscript.h"
#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/scroll/scrollnav.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"
#include "ui/term/uiwalkhook.h"

namespace {

// Exercises moving and resizing a list panel, mouse presses and drags on its rows, and the two
// folded function keys with their hooks. Cases either call the list's functions directly or let
// its run loop read queued keys, then compare the geometry, the view or the recorded events. The
// button-repeat test replaces the console backend, because repeats need a script that advances
// virtual time. Table-driven tests build a new list for a case, then free it and null the pointer
// so that no freed list stays reachable. Hooks are global state, so the tests that set them put
// them back.
struct Box {
  int x1, y1, x2, y2, rows;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2 << " rows " << b.rows;
}

TEST_F(ScrollTest, MoveKeepsThePanelOnTheScreen) {
  struct Case {
    const char* name;
    int x, y, rows;
    Box want;
  };
  // The list starts at (10, 2) to (32, 8): 5 rows from row 1, 23 wide.
  const Case cases[] = {
      {"nothing asked", -2, 0, 0, {10, 2, 32, 8, 5}},
      {"to a column and a line", 30, 10, 0, {30, 10, 52, 16, 5}},
      {"centred", -1, -1, 0, {28, 9, 50, 15, 5}},
      {"more rows", -2, 0, 8, {10, 2, 32, 11, 8}},
      {"rows outside 1..22 ignored", -2, 0, 23, {10, 2, 32, 8, 5}},
      {"past the right edge moved left", 70, 0, 0, {57, 2, 79, 8, 5}},
      {"past the bottom moved up", -2, 20, 0, {10, 17, 32, 23, 5}},
      {"too tall: from line 1, rows lost", -2, 5, 22, {10, 1, 32, 23, 21}},
      {"a column off the screen ignored", 80, 0, 0, {10, 2, 32, 8, 5}},
      {"line 0 ignored", -2, 0, 0, {10, 2, 32, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeList(30, 5);
    scrollMove(list_, c.x, c.y, c.rows);
    const Panel& p = list_->panel;
    EXPECT_EQ((Box{p.x1, p.y1, p.x2, p.y2, list_->list.rows}), c.want);
    scrollFree(list_);
    list_ = nullptr;
  }
}

TEST_F(ScrollTest, ClickOnARowMovesTheCursorThere) {
  makeList(30, 5);
  prepare(10, 10);
  mouseAt(12, 3 + 3);
  keyPush(kMouseLeftDown);
  log_.clear();
  run({});
  EXPECT_EQ(list_->list.current, 13);
  EXPECT_EQ(list_->list.cursorRow, 3);
  // The old row was left before the new one was entered.
  const std::vector<int> want{530, 532, 531, 529};
  // Searched as an unbroken run inside the log, since the loop also logs other codes around it.
  EXPECT_NE(std::search(log_.begin(), log_.end(), want.begin(), want.end()), log_.end());
}

TEST_F(ScrollTest, DraggingPastTheRowsStepsTowardsTheMouse) {
  struct Case {
    int x, y;
    View want;
  };
  // Rows on lines 3 to 7 from column 11; pressed on row 2 of the view 10.
  const Case cases[] = {{12, 9, {13, 10, 3}}, {12, 1, {11, 10, 1}}, {12, 5, {12, 10, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    makeList(30, 5);
    prepare(10, 12);
    mouseAt(12, 5);
    // The press lands on the row that is already current, so a change in the view can only come
    // from the drag that follows.
    scrollMouse(list_, kMouseLeftDown);
    mouseAt(c.x, c.y);
    scrollMouse(list_, 516);
    EXPECT_EQ(viewOf(list_), c.want);
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

// The button held beside the rows: after a drag the console repeats it
// every 50 ms of virtual time, and each repeat steps the cursor on.
TEST_F(ScrollTest, AButtonHeldAboveOrBelowTheRowsKeepsStepping) {
  struct Case {
    // The view before the script runs; the field below is the row expected afterwards.
    const char* script;
    int top, cur;
    int current;
  };
  // Rows on screen lines 3 to 7.
  const Case cases[] = {
      {"Press(12,4,L) Move(12,9) Tick(300) Release(12,9) Esc", 0, 0, 1 + 1 + 6},
      {"Press(12,3,L) Move(12,1) Tick(300) Release(12,1) Esc", 20, 22, 20 - 1 - 6},
      {"Press(12,3,L) Move(12,1) Tick(1000) Release(12,1) Esc", 20, 22, 0},  // stops at the top
      {"Press(12,4,L) Move(12,9) Release(12,9) Tick(1000) Esc", 0, 0, 2},
      {"Press(12,4,L) Tick(1000) Release(12,4) Esc", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::deque<ConScriptItem> items;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(c.script, items, bad)) << bad;
    // The open console has to go before another backend is installed, and the new one is opened
    // only after that. The raw pointer is taken before the move, because the unique_ptr is empty
    // afterwards.
    conClose();
    auto backend = std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                     std::move(items));
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
    makeList(30, 5);
    prepare(c.top, c.cur);
    EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
    EXPECT_EQ(list_->list.current, c.current);
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

TEST_F(ScrollTest, ClickBelowTheRowsIsIgnored) {
  makeList(3, 5);
  prepare();
  mouseAt(12, 3 + 4);  // the fifth line holds no row
  keyPush(kMouseLeftDown);
  run({});
  EXPECT_EQ(list_->list.current, 0);
}

// A handler gets the list and the global argument, and the key comes back unchanged whether or not
// a handler is set. The call record is static because a lambda without captures can still reach
// it.
TEST_F(ScrollTest, FoldedFunctionKeysCallTheirHandlers) {
  static std::vector<std::pair<ScrollPanel*, intptr_t>> calls;
  calls.clear();
  scrollSetHook768([](ScrollPanel* list, intptr_t arg) { calls.push_back({list, arg}); });
  scrollSetHookArg(77);
  makeList(3, 3);
  prepare();
  EXPECT_EQ(scrollKeyProc(&list_->list.rowPanel, 768), 768);
  EXPECT_EQ(scrollKeyProc(&list_->list.rowPanel, 772), 772);  // no handler: passes
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, list_);
  EXPECT_EQ(calls[0].second, 77);
  // The hook and its argument outlive the list, so leaving them set would affect later tests.
  scrollSetHook768(nullptr);
  scrollSetHookArg(0);
}

// The handler of 772 walks the rows: the walk notification brackets it,
// and only it.
TEST_F(ScrollTest, TheHandlerOf772RunsBetweenTheWalkNotifications) {
  static std::vector<std::string> events;
  events.clear();
  // Answers -1, as the default hook does, and keeps the previous hook for restoring at the end.
  const UiWalkFn before = uiWalkSetHook([](int phase) {
    events.push_back("walk " + std::to_string(phase));
    return -1;
  });
  const ScrollHookFn handler = [](ScrollPanel*, intptr_t) { events.push_back("handler"); };
  makeList(3, 3);
  prepare();
  struct Case {
    int key;
    bool handlers;
    std::vector<std::string> events;
  };
  // Without a handler, 772 sends no walk notification at all; 768 runs its handler without one.
  const Case cases[] = {
      {772, true, {"walk 1", "handler", "walk 0"}},
      {772, false, {}},
      {768, true, {"handler"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.handlers ? " with handlers" : " without"));
    events.clear();
    scrollSetHook768(c.handlers ? handler : nullptr);
    scrollSetHook772(c.handlers ? handler : nullptr);
    EXPECT_EQ(scrollKeyProc(&list_->list.rowPanel, c.key), c.key);
    EXPECT_EQ(events, c.events);
  }
  scrollSetHook768(nullptr);
  scrollSetHook772(nullptr);
  uiWalkSetHook(before);
  EXPECT_EQ(uiWalkHook(1), -1);  // the default does nothing
}

}  // namespace
