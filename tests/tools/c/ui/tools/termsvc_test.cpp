// The terminal-side dialogs without a terminal: every service's answer
// with screen output on and off, the default results of the message-box
// styles, and the wait indication's state in and out of server mode.
#include "ui/term/termsvc.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/conheadless.h"
#include "console/waitind.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/term/termwait.h"

namespace {

// Checks what the dialog services answer with no terminal attached. Message boxes give the default
// worked out from their style; the other dialogs mostly answer 1 when output is silent and 0 when
// it is not, and leave the caller's variables alone. The wait tests go through the general wait
// calls, which reach the terminal's wait state after termWaitInstall and count levels only in
// server mode. Silent switch, server mode and hooks are global, so the fixtures put them back.
TEST(TermMsgDefault, EveryButtonSetAndDefault) {
  // Rows: button sets 0-7; columns: default button 0, 1, 2, 3.
  const int expected[8][4] = {
      {1, 1, 1, 1}, {1, 2, 1, 1}, {3, 4, 5, 3},   {6, 7, 2, 6},
      {6, 7, 6, 6}, {4, 2, 4, 4}, {2, 10, 11, 2}, {0, 0, 0, 0},
  };
  // A default button the set does not have falls back to the first: set 1 gives 1 and 2 for its
  // two buttons, then 1 again for columns 2 and 3.
  for (int set = 0; set < 8; ++set) {
    for (int button = 0; button < 4; ++button) {
      EXPECT_EQ(termMsgDefault(button, set), expected[set][button]) << set << " " << button;
      // The style holds the set in its lowest bits and the default button from bit 8 up: set 4
      // with button 1 is 0x104, and the answer is 7.
      EXPECT_EQ(termStyleDefault(static_cast<uint32_t>(set | button << 8)), expected[set][button]);
    }
  }
  // The flag overrides the button set: 4 alone would give 6.
  EXPECT_EQ(termStyleDefault(0x4004), 0);  // the help flag
  EXPECT_EQ(termStyleDefault(0x4000), 0);
  EXPECT_EQ(termStyleDefault(0x10104), 7);  // bits outside the mask
}

class TermServices : public testing::Test {
 protected:
  void SetUp() override {
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
    conOpen(-1);
  }
  void TearDown() override {
    uiSetSilent(0);
    conClose();
  }
};

// Silent: 1 for the dialogs; without a terminal: 0; message boxes give the
// style's default both ways.
TEST_F(TermServices, AnswersSilentAndWithoutATerminal) {
  for (const int silent : {1, 0}) {
    SCOPED_TRACE(silent);
    uiSetSilent(silent);
    const int dialog = silent;
    const char* buttons[] = {"a", "b"};
    char buffer[32] = "kept";
    uint32_t value = 9;
    void* object = nullptr;
    int value2 = 0;
    EXPECT_EQ(termMsgBox(1, "t", "T", 0x104, 0), 7);
    EXPECT_EQ(termMsgBoxEx(1, "t", "T", 0x4000, 0, 1, 2, 3, 4), 0);
    EXPECT_EQ(termButtonBox(2, buttons, 2, "t", 0x203, 1), 2);
    EXPECT_EQ(termButtonBoxEx(2, buttons, 2, "t", 1, 1, 1, 2, 3, 4), 1);
    for (const int form : {0, 1, 2}) {
      EXPECT_EQ(termInputBox(form, 1, "T", "p", &value2, 0, TermInputExtra{}, 0), dialog);
    }
    EXPECT_EQ(termFileDialog(1, buffer, sizeof buffer, "a", "b", 1, nullptr, 0, nullptr, 0, 0),
              dialog);
    // A buffer that is too small wins over the silent answer: one byte for a file, or none for a
    // folder below, gives 0 in both modes.
    EXPECT_EQ(termFileDialog(1, buffer, 1, "a", "b", 1, nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(termFolderDialog(1, buffer, sizeof buffer, "T", "/", 0, 0, 0), dialog);
    EXPECT_EQ(termFolderDialog(1, buffer, 0, "T", "/", 0, 0, 0), 0);
    EXPECT_EQ(termObjectDialog(1, nullptr, 1, 2, &object, &value, 0), dialog);
    EXPECT_EQ(termValueDialog(1, 1, 2, &value, 1), dialog);
    const char* labels[] = {"x"};
    const int32_t values[] = {3};
    EXPECT_EQ(termIndicatorOpen(1, "T", 5, labels, values, 1, 0), dialog);
    EXPECT_EQ(termIndicatorStep(1, 10), dialog);
    EXPECT_EQ(termIndicatorText("t", 1, 0), dialog);
    EXPECT_EQ(termIndicatorFlag(1), dialog);
    EXPECT_EQ(termIndicatorTextEx("t", 1, -1, 0), dialog);
    EXPECT_EQ(termIndicatorClose(), silent);
    // The same variables went through all the calls above, so an answer of 1 does not mean that a
    // result was stored.
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(object, nullptr);
  }
}

int serverOn() { return 1; }

struct WaitIndication : testing::Test {
  void SetUp() override { termWaitInstall(); }
  void TearDown() override {
    // The reset runs with server mode on and the hooks still set, so levels left by a failed test
    // are dropped before the mode and the hooks go back.
    appServerMode = serverOn;
    waitReset(0);
    appServerMode = before;
    waitSetBeginHook(nullptr);
    waitSetEndHook(nullptr);
  }
  // Read when the fixture object is built, before a test can replace the function, so the teardown
  // has the right one to put back.
  int (*before)() = appServerMode;
};

TEST_F(WaitIndication, NothingOutsideServerMode) {
  waitBegin(100, "text", "second", 5, 1);
  waitBeginPlain();
  waitBegin(0, "console", 0);
  EXPECT_EQ(termWaitState().depth, 0);
  EXPECT_STREQ(termWaitState().text, "");
}

TEST_F(WaitIndication, LevelsAndTextsInServerMode) {
  appServerMode = serverOn;
  const std::string longText(200, 'w');
  waitBegin(100, longText.c_str(), "second", 5, 1);
  EXPECT_EQ(termWaitState().depth, 1);
  // Of the 200 characters the state keeps the first 127.
  EXPECT_EQ(std::string(termWaitState().text), longText.substr(0, 127));
  EXPECT_STREQ(termWaitState().text2, "second");
  EXPECT_EQ(termWaitState().number, 5);
  EXPECT_EQ(termWaitState().flag, 1);
  waitBeginText(0, "inner", 6);
  EXPECT_EQ(termWaitState().depth, 2);
  EXPECT_STREQ(termWaitState().text, "inner");
  // A new level replaces the whole state: a second text or flag that is not given becomes empty or
  // 0 and does not carry over from the outer level.
  EXPECT_STREQ(termWaitState().text2, "");
  EXPECT_EQ(termWaitState().flag, 0);
  waitBegin(0, "from the console", 3);  // the console's entry
  EXPECT_EQ(termWaitState().depth, 3);
  EXPECT_EQ(termWaitState().flag, 3);
  waitEnd();
  waitEndQuiet();
  // Both forms of end take one level off, so two of them bring 3 down to 1.
  EXPECT_EQ(termWaitState().depth, 1);
  waitEnd();
  waitEnd();  // no level left: stays 0
  waitEndQuiet();
  EXPECT_EQ(termWaitState().depth, 0);
  waitBeginPlain();
  waitBeginPlain();
  // With 1 the reset depends on the terminal being idle, so the two levels stay; with 0 it clears
  // them at once.
  waitReset(1);  // the terminal never reports itself idle here
  EXPECT_EQ(termWaitState().depth, 2);
  waitReset(0);
  EXPECT_EQ(termWaitState().depth, 0);
}

}  // namespace
