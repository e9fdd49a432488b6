/*
 * Checks how MsgBoxEx turns a list of typed arguments into a message window and the chosen button
 * into an IND_ result. No window opens: a hook records what was asked for in one global and
 * answers with a button index. Each test calls MsgBoxEx and then compares that record. The
 * arguments go by position: text, buttons, default button, title, status line, and all after the
 * text may be left out.
 */
#include "btrv/msgboxex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cwinmsg.h"
#include "kttest.h"

namespace {

std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// The window as MsgBoxEx asked for it, and the index it answers.
struct Window {
  int shown = 0;
  std::vector<std::string> lines, captions;
  // The starting values here and below are ones the tests do not expect from a real call, so a
  // value never handed over stands out.
  int width = 0, selected = -1, style = -1;
  std::string title = "(none)", statusText = "(none)";
  int answer = -1;  // -1: the selected button
};
// Global because the hook is a plain function with no parameter for a test's own data.
Window window;

// Copies the strings, so the checks do not depend on how long the caller keeps them. A null title
// or status text leaves "(none)" in place.
int recordWindow(const char* const* lines, int lineCount, const char* const* captions,
                 int buttonWidth, int buttonCount, int defaultAnswer, int, int, int style,
                 const char* title, const char* statusText) {
  ++window.shown;
  window.lines.assign(lines, lines + lineCount);
  window.captions.assign(captions, captions + buttonCount);
  window.width = buttonWidth;
  window.selected = defaultAnswer;
  window.style = style;
  if (title) window.title = title;
  if (statusText) window.statusText = statusText;
  return window.answer == -1 ? defaultAnswer : window.answer;
}

MsgBoxArg integer(int32_t v) { return {kMsgArgInteger, v, nullptr}; }
MsgBoxArg string(const char* s) { return {kMsgArgString, 0, s}; }

class MsgBoxExTest : public testing::Test {
 protected:
  // Each test starts from a clean record, and the hook is taken out again afterwards so that it
  // does not reach other tests.
  void SetUp() override {
    window = Window{};
    cwinSetMsgTextHook(recordWindow);
  }
  void TearDown() override { cwinSetMsgTextHook(nullptr); }
};

TEST_F(MsgBoxExTest, ButtonsDefaultAndAnswer) {
  const std::string ok = oem("   OK   "), yes = oem("   Да   "), no = oem("   Нет  "),
                    cancel = oem(" Отмена ");
  struct Case {
    std::vector<MsgBoxArg> args;
    int answer;
    std::vector<std::string> captions;
    int selected;
    int style;
    int32_t result;
  };
  // The default arrives as an IND_ value and reaches the window as an index: among OK, Yes, No and
  // Cancel, IND_CANCEL becomes 3. A default that is not among the buttons falls back to index 0.
  // MB_ERROR changes the style and adds no button. An index outside the buttons gives IND_ERROR.
  const std::vector<Case> cases = {
      {{string("Hi")}, -1, {ok}, 0, 0, IND_OK},
      {{string("Hi"), integer(MB_YES | MB_NO), integer(IND_NO)}, -1, {yes, no}, 1, 0, IND_NO},
      {{string("Hi"), integer(15), integer(IND_CANCEL)}, 1, {ok, yes, no, cancel}, 3, 0, IND_YES},
      {{string("Hi"), integer(MB_YES | MB_NO | MB_ERROR), integer(9)},
       -1,
       {yes, no},
       0,
       1,
       IND_YES},
      {{string("Hi"), integer(MB_NO | MB_CANCEL), integer(IND_OK)}, -1, {no, cancel}, 0, 0, IND_NO},
      {{string("Hi"), integer(MB_OK)}, 27, {ok}, 0, 0, IND_ERROR},  // closed by Esc
      {{string("Hi"), integer(0)}, 0, {}, 0, 0, IND_ERROR},         // no button to answer
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    // The cases share one SetUp, so the record is reset here to keep shown at 1.
    window = Window{};
    window.answer = c.answer;
    EXPECT_EQ(MsgBoxEx(c.args.data(), static_cast<int>(c.args.size())), c.result);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.captions, c.captions);
    EXPECT_EQ(window.selected, c.selected);
    EXPECT_EQ(window.style, c.style);
    // Each caption is 8 characters, one byte each in CP866.
    EXPECT_EQ(window.width, 8);
    EXPECT_EQ(window.lines, std::vector<std::string>{"Hi"});
  }
}

TEST_F(MsgBoxExTest, TextTitleAndStatusLine) {
  const std::string text = oem("Счёт закрыт");
  const MsgBoxArg args[] = {string(text.c_str()), integer(MB_OK), integer(0), string("T"),
                            string("S")};
  EXPECT_EQ(MsgBoxEx(args, 5), IND_OK);
  EXPECT_EQ(window.lines, std::vector<std::string>{text});
  EXPECT_EQ(window.title, "T");
  EXPECT_EQ(window.statusText, "S");

  // An integer as the text is shown in decimal.
  const MsgBoxArg number[] = {integer(42)};
  EXPECT_EQ(MsgBoxEx(number, 1), IND_OK);
  EXPECT_EQ(window.lines, std::vector<std::string>{"42"});
  // A null string still makes one line, an empty one.
  const MsgBoxArg empty[] = {string(nullptr)};
  EXPECT_EQ(MsgBoxEx(empty, 1), IND_OK);
  EXPECT_EQ(window.lines, std::vector<std::string>{""});
}

TEST_F(MsgBoxExTest, WrongArgumentsAnswer4WithoutAWindow) {
  const MsgBoxArg other{3, 0, nullptr};
  // Each place accepts one kind of argument only, so "6" does not pass for the number 6, and a
  // sixth argument is refused even when the first five are right.
  const std::vector<std::vector<MsgBoxArg>> cases = {
      {},
      {other},
      {string("Hi"), string("6")},
      {string("Hi"), integer(6), string("2")},
      {string("Hi"), integer(6), integer(2), integer(7)},  // a title that is not a string
      {string("Hi"), integer(6), integer(2), string("T"), integer(1)},
      {string("Hi"), integer(6), integer(2), string("T"), string("S"), string("x")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MsgBoxEx(cases[i].data(), static_cast<int>(cases[i].size())), IND_ERROR);
  }
  EXPECT_EQ(MsgBoxEx(nullptr, 1), IND_ERROR);
  // Covers every call above, since nothing resets the record in between.
  EXPECT_EQ(window.shown, 0);
}

}  // namespace
