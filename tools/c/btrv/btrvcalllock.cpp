#include "btrv/btrvcalllock.h"

#include <mutex>
#include <new>

namespace {

alignas(std::recursive_mutex) unsigned char lockStore[sizeof(std::recursive_mutex)];
int32_t lockRefs = 0;

std::recursive_mutex& callLock() {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(lockStore));
}

}  // namespace

void btrvCallLockInit() {
  if (lockRefs++ == 0) new (lockStore) std::recursive_mutex;
}

void btrvCallLockDone() {
  if (lockRefs <= 0) return;
  if (--lockRefs == 0) callLock().~recursive_mutex();
}

int32_t btrvCallLockRefs() { return lockRefs; }

void btrvCallLockEnter() { callLock().lock(); }

void btrvCallLockLeave() { callLock().unlock(); }
