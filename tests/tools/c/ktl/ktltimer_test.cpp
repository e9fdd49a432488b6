// KtlTimer objects: remTimer, the destructor and the firing routine over
// timers added to an object's list.
#include "ktl/ktltimer.h"

#include <memory>
#include <string>
#include <thread>

#include "console/conheadless.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktlbitest.h"
#include "ui/con/constate.h"
#include "ui/notify/ktlnotifytimer.h"
#include "ui/notify/notify.h"

namespace {

KtlTimerRec* newTimer(int32_t id, ScriptSymbol* proc = nullptr) {
  auto* t = static_cast<KtlTimerRec*>(ktlAlloc(sizeof(KtlTimerRec)));
  *t = KtlTimerRec{{}, id, proc, nullptr, 0, ktlThreadState(), 0, -1, 0, 0, 0};
  return t;
}

// Timers(object): gives the object timers with the ids 1, 2, 2, 3.
void timers() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  for (int32_t id : {1, 2, 2, 3}) EXPECT_TRUE(ktlTimerAdd(cell->p, newTimer(id)));
  ktlRetInt(ktlTimerCount(cell->p));
}

// Count(object): the timers the object keeps.
void count() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  ktlRetInt(ktlTimerCount(cell->p));
}

class Timers : public ktltest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ktlNewNativeModule(
        st, "probe",
        [](ScriptModule*) {
          ktlAddProc(kValInteger, "Timers", timers, 0);
          ktlAddProc(kValInteger, "Count", count, 0);
        },
        nullptr, nullptr, nullptr);
  }
};

TEST_F(Timers, RemTimerRemovesTheFirstMatchOnly) {
  // Each removal on a line of its own: arguments are worked out last first.
  EXPECT_EQ(
      run("VAR t = KtlTimer(), r;\nPrintLn(Timers(t));\n"
          "r = t.remTimer(2);\nPrintLn(r, \" \", Count(t));\n"
          "r = t.remTimer(2);\nPrintLn(r, \" \", Count(t));\n"
          "r = t.remTimer(2);\nPrintLn(r, \" \", Count(t));\n"
          "PrintLn(t.remTimer(9), \" \", t.remTimer(\"x\"), \" \", t.setTimer(5, 100, \"P\"));\n"
          "r = t.remTimer(3);\nPrintLn(r, \" \", Count(t), \" \", Count(TArray()));\n"),
      "4\r\nTrue 3\r\nTrue 2\r\nFalse 2\r\nFalse False False\r\nTrue 1 -1\r\n");
}

TEST_F(Timers, TheDestructorFreesTheTimersLeft) {
  // The sanitizer build finds a timer left behind.
  EXPECT_EQ(run("VAR t = KtlTimer();\nTimers(t);\nt = null;\nPrintLn(\"gone\");\n"), "gone\r\n");
}

TEST_F(Timers, FiringCallsTheProcedureWithTheUserIdInTheTimersState) {
  ASSERT_EQ(
      compile("VAR got = 0;\nMACRO OnTick(id) got = got + id; PrintLn(\"tick \", id); END;\n"), 1);
  ASSERT_TRUE(ktlRunBegin());
  ktlRunModules(false, st);
  KtlTimerRec* t = newTimer(7, symbol("ONTICK"));
  printed().clear();
  ScriptThreadState* before = ktlSwitchState(nullptr);
  ktlTimerFire(0, 0, t);
  EXPECT_EQ(ktlThreadState(), nullptr);
  ktlSwitchState(before);
  EXPECT_EQ(printed(), "tick 7\r\n");
  EXPECT_EQ(symbol("GOT")->value.i, 7);
  ktlRunEnd();
  ktlTimerFree(t);
}

// System timers over the notification registry: period 0 runs at every
// idle step, so no clock has to move.
class SystemTimers : public Timers {
 protected:
  void SetUp() override {
    Timers::SetUp();
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{10, 4}, ConSize{10, 4}));
  }
  void TearDown() override {
    ktlSetTimerService(nullptr);
    Timers::TearDown();
  }
  // Compiles and runs the module; its timers stay for the ticks.
  void start(const char* text) {
    ASSERT_EQ(compile(std::string("MACRO OnTick(id) PrintLn(\"tick \", id); END;\n") + text), 1);
    ASSERT_TRUE(ktlRunBegin());
    ktlRunModules(false, st);
  }
  std::string tick() {
    printed().clear();
    notifyTick();
    return printed();
  }
};

TEST_F(SystemTimers, WithoutAServiceNoSystemTimerStarts) {
  start(
      "VAR t = KtlTimer();\nPrintLn(t.setTimer(0, 1, \"OnTick\", TRUE), t.setTimer(0, 1));\n"
      "PrintLn(t.setTimer(0, 1, \"OnTick\"));\n");
  EXPECT_EQ(printed(), "FalseFalse\r\nFalse\r\n");
  ktlRunEnd();
}

TEST_F(SystemTimers, ATimerFiresOnItsOwnThreadUntilRemoved) {
  ktlSetTimerService(notifyTimerService());
  start(
      "VAR t = KtlTimer(), p = @OnTick;\nVAR a = t.setTimer(0, 5, \"OnTick\", TRUE);\n"
      "VAR b = t.setTimer(0, 6, p, TRUE);\nPrintLn(a, b);\n"
      "MACRO Rem() PrintLn(t.remTimer(5)); END;\n");
  EXPECT_EQ(printed(), "TrueTrue\r\n");
  EXPECT_EQ(tick(), "tick 5\r\ntick 6\r\n");
  // Another thread's tick runs nothing of this thread's state.
  printed().clear();
  std::thread([] { notifyTick(); }).join();
  EXPECT_EQ(printed(), "");
  printed().clear();
  ktlCallProcV(symbol("REM"), kCallArgsEnd);
  EXPECT_EQ(printed(), "True\r\n");
  EXPECT_EQ(tick(), "tick 6\r\n");
  // The end of the run frees the object and stops its timers.
  ktlRunEnd();
  EXPECT_EQ(tick(), "");
}

}  // namespace
