// A process-wide recursive lock that exists while references are held: the
// first init creates it, the last done deletes it (plain counts, taken at
// start-up and dropped at the end).  Enter and leave only while a reference
// is held.  Objects of it are constant-initialised, so one may stand at
// namespace scope and be used before any constructor runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>

class BtrvSharedLock {
 public:
  constexpr BtrvSharedLock() = default;
  BtrvSharedLock(const BtrvSharedLock&) = delete;
  BtrvSharedLock& operator=(const BtrvSharedLock&) = delete;

  void init() {
    if (refs_++ == 0) new (store_) std::recursive_mutex;
  }
  void done() {
    if (refs_ <= 0) return;
    if (--refs_ == 0) lock().~recursive_mutex();
  }
  int32_t refs() const { return refs_; }
  void enter() { lock().lock(); }
  void leave() { lock().unlock(); }

 private:
  std::recursive_mutex& lock() {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(store_));
  }

  alignas(std::recursive_mutex) unsigned char store_[sizeof(std::recursive_mutex)] = {};
  int32_t refs_ = 0;
};
