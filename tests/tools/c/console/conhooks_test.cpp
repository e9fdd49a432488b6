// The console services the runtime uses before the console frame exists:
// replaceable hooks whose defaults write to standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conkeywait.h"
#include "console/cwinmsg.h"
#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "console/waitind.h"
#include "kttest.h"

namespace {

std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

TEST(ConsoleDefaults, MessagesGoToStandardErrorAsUtf8) {
  kttest::NoTerminalInput none;
  testing::internal::CaptureStderr();
  // The bar in the format splits the message into lines, as the expected output below shows.
  EXPECT_EQ(msgBoxf(1, "BTRV(%d): %s|%s", 5, oem("Файл захвачен").c_str(), "acct.btr"), 27);
  uiOutOfMemory();
  const char* lines[] = {"one", "two"};
  const char* captions[] = {"Ok"};
  // The default shows nothing to choose from and returns the answer passed in: 0 here, 3 in the
  // next call. The title is printed ahead of the lines, and a null title adds no line.
  EXPECT_EQ(cwinMsgText(lines, 2, captions, 4, 1, 0, -1, -1, 0, oem("Заголовок").c_str(), "st"), 0);
  EXPECT_EQ(cwinMsgText(lines, 1, captions, 4, 1, 3, -1, -1, 0, nullptr, nullptr), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BTRV(5): Файл захвачен\nacct.btr\n"
            "Не хватает памяти для работы программы нажмите ESC\n"
            "Заголовок\none\ntwo\none\n");
}

TEST(ConsoleDefaults, QuestionWithoutTerminalAnswersNo) {
  kttest::NoTerminalInput none;
  testing::internal::CaptureStderr();
  // The default answer is not used without a terminal: 1 and 28 give 0 as well, and the question
  // is not printed.
  for (int defaultAnswer : {0, 1, 28}) EXPECT_EQ(msgAsk("?", defaultAnswer, -1, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(conKeyWaitHook.load(), nullptr);
}

// Log shared by the hooks below; each test that uses it clears it first.
std::vector<std::string> seen;

int box(int flags, const char* text) {
  seen.push_back("box " + std::to_string(flags) + " " + text);
  // An unusual number, so the test can tell that msgBoxf passes the hook's own result through.
  return 517;
}
int ask(const char* text, int def, int column, int row) {
  seen.push_back("ask " + std::string(text) + " " + std::to_string(def) + " " +
                 std::to_string(column) + " " + std::to_string(row));
  return 1;
}
void oom() { seen.push_back("oom"); }
void sleepFor(uint32_t ms) { seen.push_back("sleep " + std::to_string(ms)); }
void begin(int timeout, const char* text, int flag) {
  // A null text is legal here and must be replaced, since a string cannot be built from a null
  // pointer.
  seen.push_back("wait " + std::to_string(timeout) + " " + (text ? text : "(null)") + " " +
                 std::to_string(flag));
}
void end() { seen.push_back("end"); }

TEST(ConsoleHooks, EachCallReachesItsHook) {
  seen.clear();
  // Each setter returns the hook it replaces. At this point that is the default, so it must not be
  // null.
  EXPECT_NE(msgSetBoxHook(box), nullptr);
  EXPECT_NE(msgSetAskHook(ask), nullptr);
  EXPECT_NE(uiSetOutOfMemoryHook(oom), nullptr);
  EXPECT_NE(toolsSetSleepHook(sleepFor), nullptr);
  EXPECT_NE(waitSetBeginHook(begin), nullptr);
  EXPECT_NE(waitSetEndHook(end), nullptr);

  EXPECT_EQ(msgBoxf(0, "%s=%d", "x", 3), 517);
  EXPECT_EQ(msgAsk("q", 1, -1, -1), 1);
  uiOutOfMemory();
  toolsSleep(500);
  waitBegin(2000, nullptr, 0);
  waitEnd();
  EXPECT_EQ(seen, (std::vector<std::string>{"box 0 x=3", "ask q 1 -1 -1", "oom", "sleep 500",
                                            "wait 2000 (null) 0", "end"}));

  // Null puts each default back.
  EXPECT_EQ(msgSetBoxHook(nullptr), box);
  EXPECT_EQ(msgSetAskHook(nullptr), ask);
  EXPECT_EQ(uiSetOutOfMemoryHook(nullptr), oom);
  EXPECT_EQ(toolsSetSleepHook(nullptr), sleepFor);
  EXPECT_EQ(waitSetBeginHook(nullptr), begin);
  EXPECT_EQ(waitSetEndHook(nullptr), end);
  seen.clear();
  // With the defaults back, none of these calls may reach the recorders.
  waitBegin(2000, "x", 1);
  waitEnd();
  toolsSleep(0);
  EXPECT_TRUE(seen.empty());
}

TEST(ConsoleHooks, LongMessagesAreCutToTheBoxBuffer) {
  seen.clear();
  msgSetBoxHook(box);
  const std::string text(2000, 'z');
  msgBoxf(0, "%s", text.c_str());
  // This text fits exactly, with one byte left for the terminator, so it must arrive whole and
  // equal the cut one.
  msgBoxf(0, "%s", text.substr(0, kMsgBoxTextSize - 1).c_str());
  // The hook is process-wide and would otherwise stay in place for later tests.
  msgSetBoxHook(nullptr);
  const std::string kept = "box 0 " + text.substr(0, kMsgBoxTextSize - 1);
  EXPECT_EQ(seen, (std::vector<std::string>{kept, kept}));
}

}  // namespace
