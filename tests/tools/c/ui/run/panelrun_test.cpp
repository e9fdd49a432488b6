// The run loop: the procedure protocol in order, focus moves by links,
// geometry and mouse, the common tail of the field turns.
#include "ui/run/panelrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runfixture.h"
#include "ui/con/keycodes.h"
#include "ui/engine/panelopen.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/fieldturns.h"
#include "ui/run/panelfocus.h"
#include "ui/run/runstate.h"

namespace {

std::vector<int> seen;
// Answers to some codes; every other code answers itself, Esc -27.
int refuseFocus = 0;    // the answer to 525
int leaveAnswer = 530;  // the answer to 530
int startAnswer = 0;    // the answer to 522 (0: the code)
int editAgain = 0;      // times a key answers 256

int logProc(Panel*, int code) {
  seen.push_back(code);
  if (code == kProcLoopStart && startAnswer) return startAnswer;
  if (code == kProcFocusMove && refuseFocus) return refuseFocus;
  if (code == kProcLeaveEdit) return leaveAnswer;
  if (code == kKeyEsc) return -27;
  if (code == kKeyF3 && editAgain > 0) {
    --editAgain;
    return kProcEditAgain;
  }
  return code;
}

class Run : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    seen.clear();
    refuseFocus = startAnswer = editAgain = 0;
    leaveAnswer = 530;
  }
  // A panel at (10, 5) with input fields at the given (x, y), linked by
  // their positions.
  Panel* form(std::vector<std::pair<int, int>> at, uint8_t kind = kFieldInput) {
    Panel* p = panelNewProc(0x0200, static_cast<int>(at.size()), 0, 10, 5, 60, 20, logProc, 0, 0,
                            kNoField, nullptr, nullptr);
    for (auto [x, y] : at)
      panelAddField(p, kind, 0, 7, value_, sizeof value_, x, y, 5, 1, 0, 0, 0, 0, 0);
    panels_.push_back(p);
    return p;
  }
  void TearDown() override {
    for (Panel* p : panels_) panelFree(p);
    RunTest::TearDown();
  }
  static int current(const Panel* p) {
    return p->currentField ? static_cast<int>(p->currentField - p->fields) : -1;
  }
  char value_[8] = "abc";
  std::vector<Panel*> panels_;
};

TEST_F(Run, TheProtocolInOrder) {
  Panel* p = form({{2, 2}, {2, 4}});
  keys({kKeyTab, kKeyEsc});
  EXPECT_EQ(panelRun(p), -27);
  const std::vector<int> expected = {522, 529, 512, 9, 525, 530, 529, 512, 27, 530, 523};
  EXPECT_EQ(seen, expected);
}

TEST_F(Run, MinusFiveTwentyThreeToTheStartEndsAtOnce) {
  Panel* p = form({{2, 2}});
  startAnswer = -523;
  keys({'x'});
  EXPECT_EQ(panelRun(p), -1);
  EXPECT_EQ(seen, std::vector<int>{522});
  EXPECT_EQ(keyPop(), 'x');  // no key read
}

TEST_F(Run, RefusedMovesLeaveTheFocus) {
  for (int refusal : {523, 256}) {
    SCOPED_TRACE(refusal);
    Panel* p = form({{2, 2}, {2, 4}});
    ASSERT_EQ(panelOpen(p, 1), 0);
    refuseFocus = refusal;
    keys({kKeyTab, kKeyEsc});
    panelLoop(p);
    EXPECT_EQ(current(p), 0);
    panelClose(p);
  }
  Panel* p = form({{2, 2}, {2, 4}});
  ASSERT_EQ(panelOpen(p, 1), 0);
  refuseFocus = 0;
  leaveAnswer = 0;  // 530 not answered with 530
  keys({kKeyTab, kKeyEsc});
  panelLoop(p);
  EXPECT_EQ(current(p), 0);
  panelClose(p);
}

TEST_F(Run, TwoFiftySixFromTheProcedureEditsTheFieldAgain) {
  Panel* p = form({{2, 2}, {2, 4}});
  editAgain = 2;
  // A key the field's editor does not keep for itself ends each edit.
  keys({kKeyF3, kKeyF3, kKeyF3, kKeyEsc});
  panelRun(p);
  // 512 once for the turn; the two answers 256 repeat it without moving.
  const std::vector<int> expected = {522, 529, 512, kKeyF3, kKeyF3, kKeyF3, 512, 27, 530, 523};
  EXPECT_EQ(seen, expected);
}

TEST_F(Run, FocusMovesByLinksGeometryAndMouse) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> at;
    int disabled;  // -1: none
    int start;
    std::vector<int> keys;
    int current;
  };
  const std::vector<Case> cases = {
      {"Tab on the last field goes round", {{2, 2}, {2, 4}, {2, 6}}, -1, 2, {kKeyTab}, 0},
      {"Shift-Tab back", {{2, 2}, {2, 4}}, -1, 0, {kKeyShiftTab}, 1},
      {"Enter like Tab", {{2, 2}, {2, 4}}, -1, 0, {kKeyEnter}, 1},
      {"Down", {{2, 2}, {2, 4}}, -1, 0, {kKeyDown}, 1},
      // The field above is disabled: the nearest selectable above it.
      {"Up past a disabled field", {{2, 2}, {20, 2}, {20, 4}, {20, 6}}, 2, 3, {kKeyUp}, 1},
      {"mouse press on a field", {{2, 2}, {2, 4}}, -1, 0, {kMouseLeftDown}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel* p = form(c.at);
    if (c.disabled >= 0) p->fields[c.disabled].state |= kStateDisabled;
    p->initialField = static_cast<uint8_t>(c.start);
    mouseAt(12, 9);  // on field 1 of the two-field forms
    for (int k : c.keys) keyPush(k);
    keyPush(kKeyEsc);
    ASSERT_EQ(panelOpen(p, 1), 0);
    panelLoop(p);
    EXPECT_EQ(current(p), c.current);
    panelClose(p);
  }
}

TEST_F(Run, AClickOnAFieldThatRefusesStillReachesTheProcedure) {
  Panel* p = form({{2, 2}, {2, 4}});
  refuseFocus = 256;
  mouseAt(12, 9);
  keys({kMouseLeftDown, kKeyEsc});
  ASSERT_EQ(panelOpen(p, 1), 0);
  panelLoop(p);
  EXPECT_EQ(current(p), 0);
  EXPECT_NE(std::find(seen.begin(), seen.end(), kMouseLeftDown), seen.end());
  panelClose(p);
}

TEST_F(Run, MouseCodesInAnInputField) {
  Panel* p = form({{2, 2}, {2, 4}});
  mouseAt(12, 7);  // on the current field 0
  keys({kMouseDouble, kMouseRightDown});
  EXPECT_EQ(panelRun(p), -27);
  // The double click is Enter and does not move the focus; the right
  // button is Esc.
  const std::vector<int> expected = {522, 529, 512, 13, 512, 27, 530, 523};
  EXPECT_EQ(seen, expected);
}

int helpCalls = 0;
int countingHelp(Panel*, int key) {
  ++helpCalls;
  return key;
}

TEST_F(Run, GlobalKeysOffLeavesF1ToTheProcedure) {
  PanelKeyHook before = panelSetHelpHook(countingHelp);
  for (uint32_t off : {0u, 1u}) {
    SCOPED_TRACE(off);
    helpCalls = 0;
    Panel* p = form({{2, 2}});
    p->globalKeysOff = off;
    keys({kKeyF1, kKeyEsc});
    panelRun(p);
    EXPECT_NE(std::find(seen.begin(), seen.end(), kKeyF1), seen.end());
    EXPECT_EQ(helpCalls, off ? 0 : 1);
  }
  panelSetHelpHook(before);
}

std::vector<int32_t> registryCodes;
int32_t recordKeyMessages(MsgRecord* m) {
  registryCodes.push_back(m->code);
  return 0;
}

TEST_F(Run, KeyMessagesAroundEveryKeyButNotForMenus) {
  for (int32_t code : {5009, 5010, 5013}) msgHandlerAdd(recordKeyMessages, code);
  Panel* p = form({{2, 2}, {2, 4}});
  registryCodes.clear();
  keys({kKeyF3, kKeyEsc});
  panelRun(p);
  const std::vector<int32_t> expected = {5009, 5010, 5013, 5009, 5010, 5013};
  EXPECT_EQ(registryCodes, expected);
  Panel* menu = form({{2, 2}}, kFieldItem);
  menu->style |= kStyleMenu;
  registryCodes.clear();
  keys({kKeyEsc});
  panelRun(menu);
  EXPECT_TRUE(registryCodes.empty());
}

int32_t supplyKey(MsgRecord* m) {
  if (m->code != 5009 || !m->object) return -1;
  reinterpret_cast<KeyMsg*>(m->data)->key = kKeyEsc;
  return 1;
}

TEST_F(Run, AHandlerSuppliesTheKeyBeforeOneIsRead) {
  msgHandlerAdd(supplyKey, 5009);
  Panel* p = form({{2, 2}});
  keys({'z'});
  EXPECT_EQ(panelRun(p), -27);
  EXPECT_EQ(keyPop(), 'z');  // never read
}

TEST_F(Run, ABlankPressesTheButtonAsEnter) {
  Panel* p = form({{2, 2}}, kFieldButton);
  keys({kKeySpace, kKeyEsc});
  const uint64_t before = backend_->tickMs();
  panelRun(p);
  EXPECT_EQ(backend_->tickMs() - before, 150u);  // shown pressed
  // Enter moves along the next link, here back to the button itself.
  const std::vector<int> expected = {522, 529, 512, 13, 525, 512, 27, 530, 523};
  EXPECT_EQ(seen, expected);
}

TEST_F(Run, SilentRunsAnswerAtOnce) {
  Panel* p = form({{2, 2}});
  const int before = uiSetSilent(1);
  EXPECT_EQ(panelRun(p), -27);
  uiSetSilent(before);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Run, APanelWithoutFieldsSendsKeysStraightToTheProcedure) {
  Panel* p = form({});
  keys({'q', 'r', kKeyEsc});
  EXPECT_EQ(panelRun(p), -27);
  const std::vector<int> expected = {522, 529, 'q', 'r', 27, 530, 523};
  EXPECT_EQ(seen, expected);
}

}  // namespace
