/*
 * Checks the numbered locks and the slot that keeps one script state pointer per thread. Both are
 * shared by the whole process: the locks are set up before use and torn down afterwards, and the
 * slot is allocated before a state is stored and freed at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sys/sysservices.h"

namespace {

// The slot only keeps the pointer; any address stands for a state.
ScriptThreadState* stateAt(int* where) { return reinterpret_cast<ScriptThreadState*>(where); }

TEST(SysLocks, RecursiveForTheOwnerAndHeldAgainstOthers) {
  sysInitLocks();
  ASSERT_TRUE(sysLocksReady());
  sysLock(1);
  sysLock(1);
  sysLock(3);
  int seen = 0;
  std::thread other([&] {
    // Blocks until the main thread has left lock 1 both times.
    sysLock(1);
    seen = 1;
    sysUnlock(1);
  });
  sysUnlock(3);
  sysUnlock(1);
  // The main thread entered lock 1 twice and has left it once, so the other thread is still kept
  // out.
  EXPECT_EQ(seen, 0);
  sysUnlock(1);
  other.join();
  EXPECT_EQ(seen, 1);
  sysDoneLocks();
  EXPECT_FALSE(sysLocksReady());
}

TEST(SysThreadSlot, PerThreadAndForgottenWhenFreed) {
  EXPECT_EQ(sysTlsIndex(), sysTlsNone);
  uint32_t index = sysTlsAlloc();
  EXPECT_EQ(sysTlsIndex(), index);
  EXPECT_EQ(sysGetThreadState(), nullptr);
  int a = 1, b = 2;
  ScriptThreadState *mine = stateAt(&a), *theirs = stateAt(&b);
  sysSetThreadState(mine);
  // Both variables start with the opposite of the expected value, so a thread that stored nothing
  // would fail the test.
  ScriptThreadState* seenBefore = theirs;
  ScriptThreadState* seenAfter = nullptr;
  std::thread other([&] {
    seenBefore = sysGetThreadState();
    sysSetThreadState(theirs);
    seenAfter = sysGetThreadState();
  });
  other.join();
  EXPECT_EQ(seenBefore, nullptr);
  EXPECT_EQ(seenAfter, theirs);
  EXPECT_EQ(sysGetThreadState(), mine);

  sysTlsFree();
  EXPECT_EQ(sysTlsIndex(), sysTlsNone);
  EXPECT_EQ(sysGetThreadState(), nullptr);
  sysTlsAlloc();
  EXPECT_EQ(sysGetThreadState(), nullptr);  // a new slot starts empty
  sysTlsFree();
}

}  // namespace
