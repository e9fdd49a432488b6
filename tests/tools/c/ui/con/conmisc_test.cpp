// The cursor, the bell, the main wrapper's hand-over, the control channel
// and the host seam.
#include <thread>

#include "portfixture.h"
#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/conmain.h"
#include "ui/hostseam.h"

namespace {

// Drives the console through the headless backend: a test sets a shape or queues events, calls the
// port, then checks the result or the backend's state. Events must be queued before conGetKey,
// since a wait with nothing to come ends the process with 97. Handlers and procedures are plain
// function pointers, so the lambdas capture nothing and report through static variables.
TEST_F(PortTest, CursorShapesAndWhatTheyReadBackAs) {
  struct Case {
    int shape;
    bool visible;
    int size;
    int readBack;
  };
  const Case cases[] = {
      {262, true, 90, 1543}, {775, true, 50, 775},   {8192, false, 0, 8192},
      {0, true, 25, 1543},   {1543, true, 25, 1543}, {-1, true, 25, 1543},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    conSetCursorShape(c.shape);
    EXPECT_EQ(backend_->cursor().visible, c.visible);
    if (c.visible) {
      EXPECT_EQ(backend_->cursor().size, c.size);
    }
    // The shape read back is not the one set but one of a few standard codes: 262 gives size 90,
    // yet reads as 1543, just as size 25 does.
    EXPECT_EQ(conGetCursor(nullptr, nullptr), c.readBack);
  }
  conSetCursorSize(50);
  EXPECT_EQ(conGetCursor(nullptr, nullptr), 775);
  conSetCursorSize(0);
  EXPECT_EQ(conGetCursor(nullptr, nullptr), 8192);
  conSetCursorPos(7, 2);
  int x = 0, y = 0;
  conGetCursor(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 2);
  conBeep();
  EXPECT_EQ(backend_->beeps(), 1);
}

TEST(ConsoleMain, RunMainKeepsTheArgumentsAndCallsTheExitProcedure) {
  static int exitCode = -1;
  static int seenArgc = 0;
  char first[] = "prog", second[] = "/B";
  char* argv[] = {first, second, nullptr};
  const int result = conRunMain(
      [](int argc, char** argv) {
        seenArgc = argc;
        EXPECT_EQ(conGetArgv(), argv);
        return 42;
      },
      [](int code) { exitCode = code; }, 2, argv);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seenArgc, 2);
  // The exit procedure gets 0 although main returned 42; the 42 comes back only as conRunMain's
  // result.
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(conGetArgc(), 2);
  EXPECT_STREQ(conGetArgv()[1], "/B");
}

TEST_F(PortTest, AKeyPressGivesItsCharacter) {
  ConEvent up{};
  up.kind = ConEventKind::key;
  up.key = {false, 1, 65, 30, 'a', 0};
  ConEvent down = up;
  down.key.down = true;
  ConEvent mouse{};
  mouse.kind = ConEventKind::mouse;
  // The release and the mouse event are queued ahead of the press, so conGetKey has to pass over
  // both to reach 'a'.
  backend_->inject(up, false);
  backend_->inject(mouse, false);
  backend_->inject(down, false);
  EXPECT_EQ(conGetKey(), 'a');
  EXPECT_EQ(conReadInput(3, 0), 0);  // nothing pending
}

TEST_F(PortTest, ControlEventsGoToTheHandler) {
  static std::vector<ConControl> seen;
  seen.clear();
  EXPECT_EQ(conSetControlHandler([](ConControl e) {
              seen.push_back(e);
              return true;
            }),
            nullptr);
  // Posted from a second thread and joined, so the event is already waiting when conGetKey runs;
  // the Enter key queued after it gives that call something to return.
  std::thread([this] { backend_->postControl(ConControl::ctrlBreak); }).join();
  ConEvent key{};
  key.kind = ConEventKind::key;
  key.key = {true, 1, 13, 28, 13, 0};
  backend_->inject(key, false);
  EXPECT_EQ(conGetKey(), 13);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], ConControl::ctrlBreak);
  conSetControlHandler(nullptr);
}

class PortDeathTest : public PortTest {
 protected:
  // The threadsafe style starts the test program again for the child, which repeats SetUp and the
  // body up to EXPECT_EXIT, so the flag has to be set before that statement is reached.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PortTest::SetUp();
  }
};

TEST_F(PortDeathTest, AnUnhandledCloseEndsTheProgramWithThree) {
  backend_->postControl(ConControl::close);
  EXPECT_EXIT(conGetKey(), testing::ExitedWithCode(3), "console: close and no handler took it");
}

TEST_F(PortDeathTest, WaitingWithNothingToComeStarvesTheHeadlessConsole) {
  EXPECT_EXIT(conGetKey(), testing::ExitedWithCode(97), "exit 97");
}

TEST(HostSeam, NoHostAnswers) {
  EXPECT_EQ(appServerMode(), 0);
  EXPECT_FALSE(hostTermAttached());
  hostPublishScreenApi();
  // appServerMode is a process-wide function pointer, so the old value is kept and put back for
  // the tests that follow.
  const auto before = appServerMode;
  appServerMode = [] { return 1; };  // a host puts its own in place
  EXPECT_EQ(appServerMode(), 1);
  appServerMode = before;
}

}  // namespace
