// Ctrl-Break and the console's close events, taken from the control
// channel as the user-interface thread waits; the break confirmation.
#include "ui/app/appbreak.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/app/apprunwait.h"
#include "ui/app/closewatch.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

namespace {

// Kept at file scope because the ask hook is a plain function pointer and cannot carry state;
// SetUp resets both for each test.
int answer = 0;
int asked = 0;

// The screen's characters, row after row.
std::string screenText() {
  // Each cell becomes one byte and rows are joined without separators, so expected texts have to
  // be converted to CP866 before they are searched for.
  std::string text;
  for (const ConCell& cell : conBackend().grid()) text += static_cast<char>(cell.ch);
  return text;
}

int askHook(const char*, int, int, int) {
  ++asked;
  return answer;
}

class Breaks : public testing::Test {
 protected:
  void SetUp() override {
    asked = 0;
    answer = 0;
    // The hook is shared by the whole process, so the previous one is kept and put back in
    // TearDown.
    before_ = msgSetAskHook(askHook);
    conBackend();  // made here, so a death test's child says nothing about it
    ctrlBrkInit();
  }
  void TearDown() override {
    ctrlBrkDone();
    msgSetAskHook(before_);
  }
  // Posting only queues the event; dispatching on this thread takes it, so its effect can be
  // checked as soon as this returns.
  static void post(ConControl event) {
    conBackend().postControl(event);
    conDispatchControl();
  }

 private:
  MsgAskFn before_ = nullptr;
};

TEST_F(Breaks, CtrlBreakAndCtrlCSetTheFlagOnlyWhileBreaksAreEnabled) {
  for (ConControl event : {ConControl::ctrlBreak, ConControl::ctrlC}) {
    post(event);
    EXPECT_TRUE(brkTest());
    // Without clearing, the flag left by Ctrl-Break would hide a Ctrl-C that sets nothing.
    brkClear();
  }
  ctrlBrkDisable();
  post(ConControl::ctrlBreak);
  EXPECT_FALSE(brkTest());
  ctrlBrkEnable();
  post(ConControl::ctrlBreak);
  EXPECT_TRUE(brkTest());
}

TEST_F(Breaks, TheConfirmationAsksOnlyAfterABreakAndClearsIt) {
  EXPECT_FALSE(brkConfirm());
  EXPECT_EQ(asked, 0);
  struct Case {
    int answer;
    bool confirmed;
  };
  // Only answer 1 confirms; 0 and 27 refuse, yet the flag is cleared in each case. The count of 3
  // also shows that the first call, made without a break, asked nothing.
  for (const Case c : {Case{1, true}, Case{0, false}, Case{27, false}}) {
    answer = c.answer;
    brkSet();
    EXPECT_EQ(brkConfirm(), c.confirmed);
    EXPECT_FALSE(brkTest());
  }
  EXPECT_EQ(asked, 3);
}

TEST_F(Breaks, AConfirmationAskedWhileOneIsOpenAnswersNo) {
  // Starts as true so that the final false can come only from the nested call. That call must
  // answer without asking, since asking would enter this same hook again and recurse.
  static bool inner = true;
  msgSetAskHook([](const char*, int, int, int) {
    brkSet();
    inner = brkConfirm();
    return 1;
  });
  brkSet();
  EXPECT_TRUE(brkConfirm());
  EXPECT_FALSE(inner);
}

void sayNegative() { std::fprintf(stderr, "[negative]"); }
void sayZero() { std::fprintf(stderr, "[zero]"); }

// Runs in a death test's child. The lines after the dispatch are reached only if the event did not
// end the program, and then both the text and the exit code 0 fail the expectation. The priority 0
// procedure is registered to show that it is skipped.
void closeBy(ConControl event) {
  KTRTLInit();
  exitProcAddPrio(sayNegative, -1);
  exitProcAddPrio(sayZero, 0);
  conBackend().postControl(event);
  conDispatchControl();
  std::fprintf(stderr, "[not ended]");
  std::exit(0);
}

TEST_F(Breaks, CloseLogOffAndShutdownRunTheNegativeExitProceduresAndEndWithThree) {
  for (ConControl event : {ConControl::close, ConControl::logoff, ConControl::shutdown})
    EXPECT_EXIT(closeBy(event), testing::ExitedWithCode(3), "^\\[negative\\]$");
}

// Set in the child before the event is posted, so that the exit procedure can tell which thread is
// running it.
std::thread::id uiThread;
void sayWhoEnds() {
  std::fprintf(stderr, std::this_thread::get_id() == uiThread ? "[ui]" : "[watch]");
}

struct WatchCase {
  ConControl event;
  CloseWatchWaits waits;
  bool taken;  // the user-interface thread reaches its wait
  const char* ender;
};

[[noreturn]] void endWatched(const WatchCase& c) {
  uiThread = std::this_thread::get_id();
  KTRTLInit();
  exitProcAddPrio(sayWhoEnds, -1);
  closeWatchSetWaits(c.waits);
  conBackend().postControl(c.event);
  if (c.taken) conDispatchControl();
  // Signals make pause return, hence the loop: this thread must not end the program by itself.
  for (;;) pause();  // busy elsewhere, never at a wait
}

// A wait of 0 has run out at once and one of kConInfinite never does, so
// which thread ends the program follows from the event alone.
TEST_F(Breaks, AnEndingEventNotTakenInTimeEndsTheProgramFromTheWatch) {
  constexpr uint32_t kNever = kConInfinite;
  // The first wait governs close, the second logoff and shutdown. Untaken rows set the event's own
  // wait to 0, so the watch ends the program; taken rows make it infinite and the other one 0, so
  // an end from the watch would mean that the wrong wait was used.
  const WatchCase cases[] = {
      {ConControl::close, {0, kNever}, false, "watch"},
      {ConControl::logoff, {kNever, 0}, false, "watch"},
      {ConControl::shutdown, {kNever, 0}, false, "watch"},
      {ConControl::close, {kNever, 0}, true, "ui"},
      {ConControl::logoff, {0, kNever}, true, "ui"},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.ender);
    EXPECT_EXIT(endWatched(c), testing::ExitedWithCode(3), std::string("^\\[") + c.ender + "\\]$");
  }
}

TEST_F(Breaks, AConfirmedBreakEndsWith203AfterEveryExitProcedure) {
  EXPECT_EXIT(
      {
        KTRTLInit();
        exitProcAddPrio(sayZero, 0);
        brkCheckExit();
        answer = 1;
        brkSet();
        brkCheckExit();
      },
      testing::ExitedWithCode(kBreakExitCode), "^\\[zero\\]$");
}

TEST_F(Breaks, RunWaitAnswersByExitCodeAndTerminatesOnAConfirmedBreak) {
  // A zero exit code answers 0; a non-zero one and a program that cannot be started both answer
  // -1. A confirmed break, tested below, answers -2.
  EXPECT_EQ(extAppRunWait("/bin/true", nullptr, false), 0);
  EXPECT_EQ(extAppRunWait("/bin/sh", "-c \"exit 1\"", false), -1);
  EXPECT_EQ(extAppRunWait("/no/such/program", nullptr, false), -1);
  EXPECT_EQ(asked, 0);
  // The wait window shows while the program runs, and leaves nothing.
  conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
  conOpen(-1);
  const std::string before = screenText();
  // Static because a lambda used as a function pointer cannot capture locals. The hook copies the
  // screen while the wait window is still up, as it is gone once the call returns.
  static std::string shown;
  msgSetAskHook([](const char*, int, int, int) {
    ++asked;
    shown = screenText();
    return 1;
  });
  // Posted before the program starts, so the break is already pending when the wait begins and the
  // test need not last the 30 seconds.
  conBackend().postControl(ConControl::ctrlBreak);
  EXPECT_EQ(extAppRunWait("/bin/sleep", "30", false), -2);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(shown.find(cp866Lit("│ Выполняется программа... │").data()), std::string::npos);
  EXPECT_NE(shown.find(cp866Lit(" Ctrl-Break Прервать  ").data()), std::string::npos);
  EXPECT_EQ(screenText(), before);
  conClose();
}

}  // namespace
