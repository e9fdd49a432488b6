/*
 * Two threads raise a plain counter under one static lock, which is then destroyed and set up
 * again.
 */
#include <thread>

#include "dbcommon.h"
#include "kttest.h"

namespace {

LazyCriticalSection staticLock;  // zero-initialised, set up on first entry

TEST(LazyCriticalSection, GuardsFromStaticStorageAndReenters) {
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      staticLock.enter();
      // The lock is re-entrant, and every enter needs its own leave.
      staticLock.enter();
      ++counter;
      staticLock.leave();
      staticLock.leave();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
  EXPECT_EQ(staticLock.initialised, 1);
  staticLock.destroy();
  EXPECT_EQ(staticLock.initialised, 0);
  // Destroying it twice is allowed, and initSelf() can revive it afterwards.
  staticLock.destroy();
  EXPECT_EQ(staticLock.initSelf(), &staticLock);
  staticLock.destroy();
}

}  // namespace
