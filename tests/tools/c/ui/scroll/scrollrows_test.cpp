// The row procedure's protocol: start and end messages, entering and
// leaving rows, the re-enter setting and the default procedure.
#include <gtest/gtest.h>

#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/msg/msghandler.h"
#include "ui/panelres/panelbind.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"

namespace {

// The codes the row procedure got, messages only (keys and the field
// input message left out).
std::vector<int> messages(const std::vector<int>& log) {
  std::vector<int> out;
  for (int code : log)
    if (code >= 522 && code <= 532 && code != 525) out.push_back(code);
  return out;
}

// 522 opens the run and 523 closes it; 531 and 529 enter a row, 530 and 532 leave it. A move down
// puts one leave pair and one enter pair in the middle. Esc also leaves the current row before the
// end message, while Up on row 0 changes no row and so sends neither pair.
TEST_F(ScrollTest, RowsAreEnteredAndLeftInOrder) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"start and end", {}, {522, 531, 529, 530, 532, 523}},
      {"a move leaves and enters", {kKeyDown}, {522, 531, 529, 530, 532, 531, 529, 530, 532, 523}},
      {"no move, no leave", {kKeyUp}, {522, 531, 529, 530, 532, 523}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeList(5, 3);
    prepare();
    // Only the messages of the loop count, so whatever preparing the list logged is dropped.
    log_.clear();
    for (int key : c.keys) keyPush(key);
    keyPush(kKeyEsc);
    EXPECT_EQ(scrollLoop(list_), -kKeyEsc);
    EXPECT_EQ(messages(log_), c.codes);
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

// The negative answer to the start message makes the loop return -1 at once: no row is entered,
// and even the end message 523 is not sent.
TEST_F(ScrollTest, StartRefusedEndsAtOnce) {
  makeList(5, 3);
  prepare();
  answers_[522] = -523;
  log_.clear();
  EXPECT_EQ(scrollLoop(list_), -1);
  EXPECT_EQ(messages(log_), (std::vector<int>{522}));
}

// Here the row procedure answers 0 to 532, the second message of leaving a row. With the setting
// on, the cursor stays on row 0; with it off, the answer is disregarded and Down reaches row 1.
TEST_F(ScrollTest, ReenterSettingKeepsARowWhoseProcedureWantsIt) {
  for (bool reenter : {false, true}) {
    SCOPED_TRACE(reenter);
    scrollSetReenterRow(reenter);
    makeList(5, 3);
    prepare();
    answers_[532] = 0;
    keyPush(kKeyDown);
    // A negative answer from the row procedure ends the loop, so Esc finishes the run.
    answers_[kKeyEsc] = -kKeyEsc;
    run({});
    EXPECT_EQ(list_->list.current, reenter ? 0 : 1);
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
    answers_.clear();
  }
  // The setting is global and not part of the list, so it is switched off again for later tests.
  scrollSetReenterRow(false);
}

TEST_F(ScrollTest, KeysReachTheRowProcedureWithTheRowPanel) {
  makeList(5, 3);
  prepare();
  Panel* seen = nullptr;
  // The procedure is a plain function pointer, so its lambda cannot capture the local variable; it
  // writes through this static pointer instead.
  static Panel** where;
  where = &seen;
  list_->list.rowProc = [](Panel* rowPanel, int key) {
    *where = rowPanel;
    // Any negative answer ends the loop and becomes its result, which is how -99 comes back from
    // the run.
    return key == kKeyEsc ? -kKeyEsc : key == 'q' ? -99 : key;
  };
  EXPECT_EQ(run({'q'}), -99);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(scrollOfRow(seen), list_);
  EXPECT_EQ(seen, list_->list.rowPanelRef);
}

// Preparing moves the panel's procedure into the empty row slot and puts scrollKeyProc in its
// place. With no panel procedure, or with scrollKeyProc itself there, the default row procedure is
// used. The loop's result shows which one ran: -5 from the test's own, the negated Esc from the
// default.
TEST_F(ScrollTest, PanelProcedureBecomesTheRowProcedure) {
  struct Case {
    PanelProc panelProc;
    PanelProc wantRow;
  };
  static const PanelProc own = [](Panel*, int key) { return key == kKeyEsc ? -5 : key; };
  const Case cases[] = {
      {nullptr, scrollDefaultRowProc}, {own, own}, {scrollKeyProc, scrollDefaultRowProc}};
  for (const Case& c : cases) {
    makeList(3, 3);
    list_->list.rowProc = nullptr;
    list_->panel.proc = c.panelProc;
    prepare();
    EXPECT_EQ(list_->list.rowProc, c.wantRow);
    EXPECT_EQ(list_->panel.proc, scrollKeyProc);
    EXPECT_EQ(run({}), c.wantRow == own ? -5 : -kKeyEsc);
    scrollClose(list_);
    scrollFree(list_);
    list_ = nullptr;
  }
}

// Binding makes the same split of procedures without a prepare: the given one handles rows and the
// panel gets scrollKeyProc. The row count of 7 replaces the 0 the list was built with, and a null
// title stays null.
TEST_F(ScrollTest, BindSetsProcedureTextsAndRows) {
  makeList(0, 3);
  const PanelProc proc = [](Panel*, int key) { return key; };
  int data = 0;
  scrollBind(list_, proc, 42, "status", nullptr, fill, &data, 7);
  EXPECT_EQ(list_->panel.proc, scrollKeyProc);
  EXPECT_EQ(list_->list.rowProc, proc);
  EXPECT_EQ(list_->panel.userData, 42);
  EXPECT_STREQ(list_->panel.statusText, "status");
  EXPECT_EQ(list_->panel.title, nullptr);
  EXPECT_EQ(list_->list.rowData, &data);
  EXPECT_EQ(list_->list.rowCount, 7);
}

TEST_F(ScrollTest, PrepareAnnouncesTheOpeningAroundShowing) {
  static std::vector<std::pair<int, intptr_t>> seen;
  seen.clear();
  const MsgHandlerFn record = [](MsgRecord* m) {
    seen.push_back({m->code, m->data});
    return 0;
  };
  // One function is registered once per code, and both registrations must be removed again, since
  // they are not tied to the list.
  for (int32_t code : {5001, 5002}) msgHandlerAdd(record, code);
  makeList(3, 3);
  prepare();
  EXPECT_EQ(seen, (std::vector<std::pair<int, intptr_t>>{{5001, 0}, {5002, 0}}));
  for (int32_t code : {5001, 5002}) msgHandlerRemove(record, code);
}

TEST_F(ScrollTest, ListLargerThanTheScreenIsRefused) {
  makeList(3, 3);
  // Columns run from 0 to 79, so 80 is one too far.
  list_->panel.x2 = 80;
  // A copy of the state before the run, to show that the refusal leaves the row count alone and
  // allocates neither columns nor header.
  const ScrollExt before = list_->list;
  keyPush(kKeyEsc);  // for the message
  EXPECT_EQ(scrollRun(list_), 1);
  EXPECT_EQ(list_->list.columnBlock, nullptr);
  EXPECT_EQ(list_->list.headerBuffer, nullptr);
  EXPECT_EQ(list_->list.rows, before.rows);
  EXPECT_EQ(keyPop(), 0);  // the message read its key
}

// The header changes the row geometry, so closing has to restore it, or the second round would
// start from shifted values. Row 1 is expected both times: a run starts at the first row again and
// does not continue from where the last one ended.
TEST_F(ScrollTest, RunPreparesLoopsAndClosesAgainAndAgain) {
  makeList(30, 5, kStyleListHeader, {{8, "A"}});
  const ScrollExt before = list_->list;
  for (int round = 0; round < 2; ++round) {
    keyPush(kKeyDown);
    keyPush(kKeyEsc);
    EXPECT_EQ(scrollRun(list_), -kKeyEsc);
    EXPECT_EQ(list_->list.columnBlock, nullptr);
    EXPECT_EQ(list_->list.headerBuffer, nullptr);
    // The geometry the header changed is back.
    EXPECT_EQ(list_->list.rowX, before.rowX);
    EXPECT_EQ(list_->list.rowWidth, before.rowWidth);
    EXPECT_EQ(list_->list.current, 1);
  }
}

}  // namespace
