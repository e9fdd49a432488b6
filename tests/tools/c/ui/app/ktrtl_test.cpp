// The counted start and end of the runtime.
#include "ui/app/ktrtl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/apparams.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvthread.h"
#include "console/rtluser.h"
#include "kttest.h"
#include "numeric/numeric96.h"
#include "sys/mdbop.h"
#include "ui/app/appseams.h"
#include "ui/app/exitproc.h"
#include "ui/con/coninput.h"
#include "ui/engine/refresh.h"

namespace {

// The tests start and end the runtime with the panel and bapp layers replaced by stubs, whose
// answers and end counts are kept in these globals. A test sets the answers before KTRTLInit, then
// reads the counts and the references the runtime holds elsewhere. The stubs are captureless
// lambdas, so this state cannot live in the fixture.
int panelAnswer = 0;
int bappAnswer = 0;
int panelDones = 0;
int bappDones = 0;

// Serves as a probe: adding it answers 0 while an exit list exists and -1 when there is none.
void noProc() {}

class RuntimeStart : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = appSeams;
    appSeams.PanelInit = [] { return panelAnswer; };
    appSeams.PanelDone = [] { ++panelDones; };
    appSeams.bappInit = [] { return bappAnswer; };
    appSeams.bappDone = [] { ++bappDones; };
    panelAnswer = bappAnswer = panelDones = bappDones = 0;
  }
  void TearDown() override {
    // Ends whatever a test left started, and does so before the seams are restored, so that the
    // end calls reach the stubs and not the saved functions.
    KTRTLDoneAll();
    appSeams = saved_;
  }

 private:
  AppSeams saved_;
};

TEST_F(RuntimeStart, OnlyTheLastDoneReleases) {
  // Counts are compared with these readings, not with 0, as others in the process may hold
  // references too.
  const int32_t callLockRefs = btrvCallLockRefs();
  const int32_t statusRefs = btrvStatusRefs();
  EXPECT_EQ(KTRTLInit(), 0);
  EXPECT_EQ(KTRTLInit(), 0);
  // Two starts, one reference: only the first start takes it.
  EXPECT_EQ(btrvCallLockRefs(), callLockRefs + 1);
  EXPECT_EQ(btrvStatusRefs(), statusRefs + 1);
  EXPECT_EQ(rtlUserNumber, static_cast<int32_t>(getpid()));
  EXPECT_EQ(KtlAddExitProc(noProc), 0);
  KTRTLDone();
  EXPECT_EQ(panelDones, 0);
  // Succeeds because the list survives the first end, with the entry still in it.
  EXPECT_EQ(KtlDelExitProc(noProc), 0);
  KTRTLDone();
  EXPECT_EQ(panelDones, 1);
  EXPECT_EQ(bappDones, 1);
  EXPECT_EQ(btrvCallLockRefs(), callLockRefs);
  EXPECT_EQ(btrvStatusRefs(), statusRefs);
  EXPECT_EQ(KtlAddExitProc(noProc), -1);
  // An end without a start changes nothing; the counts do not drop below where they began.
  KTRTLDone();
  EXPECT_EQ(panelDones, 1);
  EXPECT_EQ(btrvCallLockRefs(), callLockRefs);
}

TEST_F(RuntimeStart, TheIdleStepOfTheConsoleRunsTheTimersAndTheRefresh) {
  // Cleared first, so that the step found below can only have been set by the start.
  const ConIdleFn before = conSetIdleProc(nullptr);
  KTRTLInit();
  EXPECT_EQ(conGetIdleProc(), &uiIdleStep);
  KTRTLDoneAll();
  conSetIdleProc(before);
}

// The program's own start holds the memory database's channel: the
// runtime's end drops only the reference its start took.
TEST_F(RuntimeStart, TheEndLeavesTheMdbChannelToWhoeverElseHoldsIt) {
  kttest::TempDir dir;
  // Both variables must be set before the channel is opened: without the second the trace library
  // answers that tracing is not available.
  kttest::ScopedEnv log{"KTTRACE_DOUBLE_LOG", dir.file("trace.log").c_str()};
  kttest::ScopedEnv analise{"KTTRACE_DOUBLE_ANALISE", "1"};
  rtMdbOpOpen();
  TraceObj* const channel = rtMdbOpChannel();
  ASSERT_NE(channel, nullptr);
  // Covers a start that succeeds and one that the panel layer ends with 3. After either, the end
  // must give back no more than the start took.
  for (const int panels : {0, 3}) {
    SCOPED_TRACE(panels);
    panelAnswer = panels;
    EXPECT_EQ(KTRTLInit(), panels);
    EXPECT_EQ(rtlMdbTrace(), channel);
    KTRTLDoneAll();
    EXPECT_EQ(rtMdbOpChannel(), channel);
  }
  rtMdbOpClose();
  // The test's own reference was the last one, so the channel is gone.
  EXPECT_EQ(rtMdbOpChannel(), nullptr);
}

TEST_F(RuntimeStart, NestedStartsAnswerTheFirstResult) {
  bappAnswer = 8;
  EXPECT_EQ(KTRTLInit(), 8);
  bappAnswer = 0;
  // The nested start does not ask the layers again, or it would answer 0.
  EXPECT_EQ(KTRTLInit(), 8);
  // Ends both starts at once, yet the panel layer is ended a single time. The start after it asks
  // afresh.
  KTRTLDoneAll();
  EXPECT_EQ(panelDones, 1);
  EXPECT_EQ(KTRTLInit(), 0);
}

TEST_F(RuntimeStart, APanelLayerThatFailsEndsTheStartWithItsAnswer) {
  // Static, so that the stub below can set it without a capture.
  static bool bappAsked = false;
  appSeams.bappInit = [] {
    bappAsked = true;
    return 0;
  };
  panelAnswer = 3;
  EXPECT_EQ(KTRTLInit(), 3);
  EXPECT_FALSE(bappAsked);
  EXPECT_EQ(KtlAddExitProc(noProc), 0);  // the list was made before
  EXPECT_EQ(KtlDelExitProc(noProc), 0);
}

// "Yes" and "y" turn the converters off, so case does not matter. " Y" does not: a leading blank
// is not skipped.
TEST_F(RuntimeStart, TheOldConvertSettingTurnsThePortableConvertersOff) {
  struct Case {
    const char* value;
    uint8_t portable;
  };
  const Case cases[] = {{"Yes", 0}, {"y", 0}, {"No", 1}, {" Y", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    numericSetPortableMode(1);
    if (c.value) appParamSet("USE_OLD_DB_CONVERT", c.value);
    KTRTLInit();
    EXPECT_EQ(numericGetPortableMode(), c.portable);
    KTRTLDoneAll();
    // Removes the setting, which would otherwise reach the unset case and later tests.
    appParamSet("USE_OLD_DB_CONVERT", nullptr);
  }
  numericSetPortableMode(1);
}

// Of two starts, the first end runs only the entry with key 77, adding 1. The last end drops the
// entry with key 78 unrun; had it run, ran would be 11.
TEST_F(RuntimeStart, DoneModuleRunsTheModulesProceduresFirst) {
  static int ran = 0;
  KTRTLInit();
  KTRTLInit();
  exitProcInsert([] { ++ran; }, 77);
  exitProcInsert([] { ran += 10; }, 78);
  KTRTLDoneModule(77);
  EXPECT_EQ(ran, 1);
  KTRTLDoneModule(0);
  EXPECT_EQ(ran, 1);
}

}  // namespace
