// A process-wide recursive lock with a count of the references the start-up
// steps take on it (plain counts, taken at start-up and dropped at the end).
// The lock itself is a constant-initialised recursive mutex: an object of it
// may stand at namespace scope and be entered from the first call, before
// any constructor or start-up step has run, and after the last reference is
// gone; the count only tells whether the runtime has started.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class BtrvSharedLock {
 public:
  constexpr BtrvSharedLock() = default;
  BtrvSharedLock(const BtrvSharedLock&) = delete;
  BtrvSharedLock& operator=(const BtrvSharedLock&) = delete;

  void init() { ++refs_; }
  void done() {
    int32_t n = refs_.load();
    while (n > 0 && !refs_.compare_exchange_weak(n, n - 1)) {
    }
  }
  int32_t refs() const { return refs_.load(); }
  void enter() { pthread_mutex_lock(&mutex_); }
  void leave() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  std::atomic<int32_t> refs_{0};
};
