// The exit-procedure list: its order, its refusals, its keys and its
// restart after a fault.
#include "ui/app/exitproc.h"

#include <gtest/gtest.h>

#include <string>

#include "sysexc/sysexc.h"

namespace {

// Small procedures append their letters to one string, so the order of a run can be compared as
// text such as "D B A C". The ExitList tests work on a list made and dropped by the fixture, while
// the ExitListAbsent tests start with none and count the starts and ends themselves. The string is
// global because exit procedures take no arguments.
std::string calls;

void note(const char* name) {
  if (!calls.empty()) calls += ' ';
  calls += name;
}

void procA() { note("A"); }
void procB() { note("B"); }
void procC() { note("C"); }
void procD() { note("D"); }
void procE() { note("E"); }

// Leaves its letter before it throws, so a second call after the restart would show as a second F.
void faulting() {
  note("F");
  throw KTSystemException(excKindAccess, excAccessViolation);
}

// Changes the list from inside a run, while its own entry is being worked off.
void reenters() {
  note("R");
  exitProcAddPrio(procE, 0);
}

class ExitList : public testing::Test {
 protected:
  void SetUp() override {
    exitListInit();
    calls.clear();
  }
  void TearDown() override { exitListDone(); }

  // A (5), B (5, after A), C (-1), D (0).
  void registerFour() {
    ASSERT_EQ(KtlAddExitProcEx(procA, 5), 0);
    ASSERT_EQ(KtlAddExitProcEx(procB, 5), 0);
    ASSERT_EQ(KtlAddExitProcEx(procC, -1), 0);
    ASSERT_EQ(KtlAddExitProcEx(procD, 0), 0);
  }
};

// Entries from 0 up to the limit run in rising priority, the newer first among equals, and then
// the negative ones. Limit 3 takes D (0) and C (-1) and leaves both fives. A negative limit takes
// only priorities at or below it: -1 runs C, -2 runs nothing. The full run empties the list, so
// the next case can register the same four again.
TEST_F(ExitList, RunsByPriorityNewestFirstAndNegativeLast) {
  struct Case {
    int32_t limit;
    const char* called;
    const char* thenAll;  // what a full run finds left
  };
  const Case cases[] = {
      {9999, "D B A C", ""}, {3, "D C", "B A"},  {-1, "C", "D B A"},
      {0, "D C", "B A"},     {5, "D B A C", ""}, {-2, "", "D B A C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    registerFour();
    calls.clear();
    KtlRunExitProcEx(c.limit);
    EXPECT_EQ(calls, c.called);
    calls.clear();
    KtlRunExitProc();
    EXPECT_EQ(calls, c.thenAll);
  }
}

TEST_F(ExitList, AProcedureIsListedOnceWhateverItsPriority) {
  EXPECT_EQ(KtlAddExitProc(procA), 0);
  EXPECT_EQ(KtlAddExitProc(procA), -1);
  EXPECT_EQ(KtlAddExitProcEx(procA, 7), -1);
  EXPECT_EQ(exitProcInsert(procA, 42), -1);
  EXPECT_EQ(KtlDelExitProc(procA), 0);
  EXPECT_EQ(KtlDelExitProc(procA), -1);
  KtlRunExitProc();
  EXPECT_EQ(calls, "");
}

// Removing a key runs its entries as well as unlisting them. B has no key and stays for the full
// run, which no longer finds A or C.
TEST_F(ExitList, KeyedEntriesRunAndLeaveTogether) {
  exitProcInsert(procA, 7);
  exitProcAdd(procB);
  exitProcInsertPrio(procC, 7, 3);
  exitListRemoveKey(7);
  EXPECT_EQ(calls, "A C");
  calls.clear();
  KtlRunExitProc();
  EXPECT_EQ(calls, "B");
}

// The faulting entry is not run again: F (0) appears once, then the rest follow in order, A (1)
// and C (-1).
TEST_F(ExitList, AFaultInAProcedureRestartsTheRunWithTheRest) {
  exitProcAddPrio(procA, 1);
  exitProcAddPrio(faulting, 0);
  exitProcAddPrio(procC, -1);
  KtlRunExitProc();
  EXPECT_EQ(calls, "F A C");
}

// An int is not caught by the run and reaches the caller. The thrower is already off the list by
// then, so the second run calls only A.
TEST_F(ExitList, OtherExceptionsLeaveTheRunWithTheRestListed) {
  exitProcAddPrio([] { throw 5; }, 0);
  exitProcAddPrio(procA, 1);
  EXPECT_THROW(KtlRunExitProc(), int);
  KtlRunExitProc();
  EXPECT_EQ(calls, "A");
}

// E joins at priority 0 and still runs in the same pass, ahead of A at 2.
TEST_F(ExitList, AProcedureMayRegisterAnotherWhileTheListRuns) {
  exitProcAddPrio(reenters, 0);
  exitProcAddPrio(procA, 2);
  KtlRunExitProc();
  EXPECT_EQ(calls, "R E A");
}

// Uses no fixture, because SetUp would make the list whose absence is tested.
TEST(ExitListAbsent, RefusesAndRunsNothingWithoutAList) {
  calls.clear();
  EXPECT_EQ(KtlAddExitProc(procA), -1);
  EXPECT_EQ(KtlAddExitProcEx(procB, 3), -1);
  EXPECT_EQ(KtlDelExitProc(procA), -1);
  KtlRunExitProc();
  EXPECT_EQ(calls, "");
}

TEST(ExitListAbsent, TheLastDoneDropsTheEntriesUnrun) {
  calls.clear();
  exitListInit();
  // Starts are counted: the first of the two ends below keeps the list, the second drops it.
  exitListInit();
  exitProcAdd(procA);
  exitListDone();
  EXPECT_EQ(KtlAddExitProc(procA), -1);  // still listed: the list lives on
  exitListDone();
  // A fresh list, to show that A did not survive from the old one.
  exitListInit();
  KtlRunExitProc();
  EXPECT_EQ(calls, "");
  exitListDone();
}

}  // namespace
