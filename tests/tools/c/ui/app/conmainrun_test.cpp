// The main wrapper: each row of its catch table, the start hook, the exit
// procedures after the body and the command-line form.
#include "ui/app/conmainrun.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "core/ktexception.h"
#include "faults.h"
#include "numeric/numeric96err.h"
#include "ui/app/appexit.h"
#include "ui/app/exitproc.h"

namespace {

// The tests call the main wrapper in this process with small bodies that return, throw or fault,
// and check its result. Message boxes are diverted to keepBox, which collects their texts in
// shown, and exit procedures leave their names in calls. Both are globals because the hooks and
// procedures are plain function pointers and carry no state, so the fixture empties them before
// each test.
std::vector<std::string> shown;
std::string calls;

// Copies the text, so a row stays readable after the wrapper has returned. No window opens and
// nothing waits for a key.
int keepBox(int, const char* text) {
  shown.push_back(text);
  return 27;
}

// The trailing space lets the order of several procedures be read from one string, such as "end
// negative ".
void atEnd() { calls += "end "; }
void atNegative() { calls += "negative "; }

// A type of its own that matches no specific handler, so it reaches the last row of the catch
// table.
struct Thrown {};

const Numeric96_t kZero{};

// The box hook and the start hook outlive a test, so TearDown puts the first back and clears the
// second. A start hook left behind could skip the body of the next test.
class MainWrapper : public testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    calls.clear();
    before_ = msgSetBoxHook(keepBox);
  }
  void TearDown() override {
    msgSetBoxHook(before_);
    conMainSetStartHook(nullptr);
  }
  int run(ConMainFn body) {
    // A writable array, since argv holds char* and not const char*. The null behind the last
    // argument follows the convention of main.
    char program[] = "program";
    char* argv[] = {program, nullptr};
    return conMainRun(1, argv, body, 0);
  }

 private:
  MsgBoxFn before_ = nullptr;
};

// The expected text is title, bar, message. Only its beginning is compared, because the row for
// unknown exceptions goes on with a line number. The bodies spell out "-> int" since a lambda that
// only throws would otherwise return void and not fit ConMainFn.
TEST_F(MainWrapper, EveryEscapingExceptionBecomesItsMessageAndMinusOne) {
  struct Case {
    ConMainFn body;
    const char* message;
  };
  const Case cases[] = {
      {[](int, char**) -> int { throw 5; }, "Integer Handler|5"},
      {[](int, char**) -> int { throw "gone"; }, "String Handler|gone"},
      {[](int, char**) -> int { throw static_cast<const char*>(nullptr); },
       "String Handler|NULL-pointer"},
      {[](int, char**) -> int { throw std::runtime_error("bad state"); },
       "STD Exception Handler|bad state"},
      {[](int, char**) -> int { throw KTException("no file"); }, "KTException Handler|no file"},
      {[](int, char**) -> int { throw Numeric96OverflowErr("too big", 3, kZero, kZero); },
       "Numeric: too big"},
      {[](int, char**) -> int { throw Numeric96DivByZeroErr("by zero", 4, kZero, kZero); },
       "Numeric: by zero"},
      {[](int, char**) -> int { throw XKTComError(nullptr, 4); },
       "KTCOM errors|KTCom exception (code = 4)"},
      {[](int, char**) -> int { throw Thrown{}; }, "Unknown Exception Handler|c\\conmain, line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    shown.clear();
    EXPECT_EQ(run(c.body), -1);
    // Must stop the test on failure, as the next line reads the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(c.message, 0), 0u) << shown[0];
  }
}

TEST_F(MainWrapper, AFaultWithoutTheApplicationsFatalHookGivesMinusOneQuietly) {
  EXPECT_EQ(run([](int, char**) { return readNull(); }), -1);
  EXPECT_TRUE(shown.empty());
}

// The procedures are registered inside the body and have run by the time the wrapper returns.
// Priority -5 runs after 9999: negative ones come last.
TEST_F(MainWrapper, TheBodysResultComesBackAfterEveryExitProcedureRan) {
  EXPECT_EQ(run([](int, char**) {
              exitProcAddPrio(atEnd, 9999);
              exitProcAddPrio(atNegative, -5);
              return 7;
            }),
            7);
  EXPECT_EQ(calls, "end negative ");
  EXPECT_TRUE(shown.empty());
}

TEST_F(MainWrapper, ExitProceduresRunAfterABodyThatThrew) {
  EXPECT_EQ(run([](int, char**) -> int {
              exitProcAdd(atEnd);
              throw 1;
            }),
            -1);
  EXPECT_EQ(calls, "end ");
}

TEST_F(MainWrapper, AStartHookAnsweringZeroSkipsTheBody) {
  // Static, so that the hook can reach it without a capture; a capturing lambda would not convert
  // to a function pointer.
  static ConMainStartRec seen;
  conMainSetStartHook([](ConMainStartRec* r) {
    seen = *r;
    return 0;
  });
  // The body throws on purpose: had it run, a message would be in shown. The -1 alone would not
  // tell the two apart.
  EXPECT_EQ(run([](int, char**) -> int { throw 1; }), -1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(seen.result, -1);
  EXPECT_EQ(seen.argc, 1);
  EXPECT_EQ(seen.termAttached, 0);
  conMainSetStartHook([](ConMainStartRec*) { return 1; });
  EXPECT_EQ(run([](int, char**) { return 4; }), 4);
}

std::vector<std::string> argsSeen;

int keepArgs(int argc, char** argv) {
  argsSeen.assign(argv, argv + argc);
  return 0;
}

TEST_F(MainWrapper, ACommandLineIsSplitBehindTheProgramAndKeepsTheExitCode) {
  // The body returns 0, and the code set here comes back in its place. In the second call the
  // body's result is not zero and is returned itself.
  appSetExitCode(12);
  EXPECT_EQ(conMainRunCmd("one \"two three\" four\\\"", keepArgs, 0), 12);
  ASSERT_EQ(argsSeen.size(), 4u);
  EXPECT_NE(argsSeen[0].find("ui_app_test"), std::string::npos);
  EXPECT_EQ(argsSeen[1], "one");
  EXPECT_EQ(argsSeen[2], "two three");
  EXPECT_EQ(argsSeen[3], "four\"");
  EXPECT_EQ(appUiMode, 2);
  appUiMode = 1;

  std::string many;
  // 300 arguments are more than are kept; the one added to the limit is the program name.
  for (int i = 0; i < 300; ++i) many += "a ";
  EXPECT_EQ(conMainRunCmd(
                many.c_str(), [](int argc, char**) { return argc; }, 0),
            kConMainMaxArgs + 1);
  // The mode and the exit code belong to the process, so both are put back for later tests.
  appUiMode = 1;
  appSetExitCode(0);
}

}  // namespace
