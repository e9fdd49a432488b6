// The table of four numbered locks.  They are recursive for their owning
// thread, as the interpreter re-enters them; their lifetime is the runtime's
// and not the C++ static storage's, so that exit steps decide when they go.
#include <mutex>
#include <new>

#include "sys/sysservices.h"

namespace {

constexpr int lockCount = 4;
alignas(std::recursive_mutex) unsigned char lockStore[lockCount][sizeof(std::recursive_mutex)];
bool locksReady = false;

std::recursive_mutex& lockAt(int n) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(lockStore[n]));
}

}  // namespace

void sysInitLocks() {
  if (locksReady) return;
  for (auto& store : lockStore) new (store) std::recursive_mutex;
  locksReady = true;
}

void sysDoneLocks() {
  if (!locksReady) return;
  for (int n = 0; n < lockCount; ++n) lockAt(n).~recursive_mutex();
  locksReady = false;
}

bool sysLocksReady() { return locksReady; }

void sysLock(int n) { lockAt(n).lock(); }

void sysUnlock(int n) { lockAt(n).unlock(); }
