// KtlTimer objects: remTimer, the destructor and the firing routine over
// timers added to an object's list.
#include "ktl/ktltimer.h"

#include <string>

#include "ktl/ktlargs.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktlbitest.h"

namespace {

KtlTimerRec* newTimer(int32_t id, ScriptSymbol* proc = nullptr) {
  auto* t = static_cast<KtlTimerRec*>(ktlAlloc(sizeof(KtlTimerRec)));
  *t = KtlTimerRec{{}, id, proc, nullptr, 0, ktlThreadState()};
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
  EXPECT_EQ(run("VAR t = KtlTimer(), r;\nPrintLn(Timers(t));\n"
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
  ASSERT_EQ(compile("VAR got = 0;\nMACRO OnTick(id) got = got + id; PrintLn(\"tick \", id); END;\n"),
            1);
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

}  // namespace
