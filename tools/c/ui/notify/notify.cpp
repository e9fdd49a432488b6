/*
 * Keeps timers and event subscriptions in one list, told apart by whether an entry's event number
 * is 0. The timer step and the broadcasts both go through walk, which runs the callbacks under the
 * list's lock. The count of running walks decides whether a removal frees its entry at once or
 * marks it and leaves the freeing to the end of the outermost walk.
 */
#include "ui/notify/notify.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "lists/ringlist.h"
#include "ui/con/constate.h"

namespace {

struct NotifyEntry {
  RingLink link;
  uint32_t period;  // timers; 0 for events
  intptr_t value;
  NotifyFn callback;
  intptr_t data;
  uint64_t lastCall;  // the console's tick; the subscription time at first
  int32_t event;      // 0 for a timer
  bool removed;       // taken out during a walk, freed after it
};

int freeEntry(void* element) {
  delete static_cast<NotifyEntry*>(element);
  return 0;
}

class Registry {
 public:
  Registry() { ringInitLocked(&list_, 0, offsetof(NotifyEntry, link), &lockStore_); }
  ~Registry() { ringDone(&list_, freeEntry); }

  RingLock& lock() { return *list_.lock; }

  int add(NotifyEntry entry) {
    std::lock_guard guard(lock());
    auto* added = new (std::nothrow) NotifyEntry(entry);
    if (!added) return -1;
    // Replaces the caller's 0; left at 0, a timer would be due as soon as the console's tick
    // exceeds its period.
    added->lastCall = conBackend().tickMs();
    ringAppend(&list_, added);
    return 0;
  }

  int remove(intptr_t value, NotifyFn callback, bool anyData, intptr_t data) {
    std::lock_guard guard(lock());
    for (void* it = ringFirst(&list_); it; it = ringNext(&list_, it)) {
      auto* entry = static_cast<NotifyEntry*>(it);
      // Marked entries are passed over, so a second removal during a walk takes the next match or
      // answers -1, and no entry is queued twice for freeing.
      if (entry->removed || entry->value != value || entry->callback != callback) continue;
      if (!anyData && entry->data != data) continue;
      // A running walk may be standing on this entry and still needs its link to step on.
      if (walks_) {
        entry->removed = true;
        deferred_.push_back(entry);
      } else {
        ringDelete(&list_, entry, freeEntry);
      }
      return 0;
    }
    return -1;
  }

  // Calls every live entry the test picks, in list order; entries appended
  // meanwhile are reached too.
  template <typename Pick>
  void walk(Pick pick) {
    ++walks_;
    for (void* it = ringFirst(&list_); it; it = ringNext(&list_, it)) {
      auto* entry = static_cast<NotifyEntry*>(it);
      if (!entry->removed) pick(*entry);
    }
    // A callback that broadcasts starts a nested walk, so the queue is freed just when the count
    // is back at 0.
    if (--walks_ == 0) {
      for (NotifyEntry* entry : deferred_) ringDelete(&list_, entry, freeEntry);
      deferred_.clear();
    }
  }

  bool walking() const { return walks_ > 0; }

 private:
  RingList list_;
  RingLockStore lockStore_;
  int walks_ = 0;
  std::vector<NotifyEntry*> deferred_;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

int notifySubscribe(uint32_t periodMs, intptr_t value, NotifyFn callback, intptr_t data) {
  return registry().add({{}, periodMs, value, callback, data, 0, 0, false});
}

int notifySubscribeEvent(int32_t event, intptr_t value, NotifyFn callback, intptr_t data) {
  if (event == 0) return -1;  // 0 marks a timer
  return registry().add({{}, 0, value, callback, data, 0, event, false});
}

int notifyUnsubscribe(intptr_t value, NotifyFn callback) {
  return registry().remove(value, callback, true, 0);
}

int notifyUnsubscribeFn(intptr_t value, NotifyFn callback, intptr_t data) {
  return registry().remove(value, callback, data == 0, data);
}

void notifyBroadcast(int32_t event, intptr_t argument) {
  Registry& r = registry();
  std::lock_guard guard(r.lock());
  r.walk([&](NotifyEntry& entry) {
    if (entry.event == event) entry.callback(argument, entry.value, entry.data);
  });
}

void notifyBroadcastId(int32_t event) { notifyBroadcast(event, event); }

void notifyTick() {
  Registry& r = registry();
  const uint64_t now = conBackend().tickMs();
  std::lock_guard guard(r.lock());
  // The re-entrant lock lets a callback on this thread get this far; returning keeps timers from
  // running inside one another.
  if (r.walking()) return;
  r.walk([&](NotifyEntry& entry) {
    if (entry.event != 0) return;
    // With period 200 and a last call at 1000, a step at 1199 returns and one at 1200 calls.
    if (entry.period != 0 && now - entry.lastCall < entry.period) return;
    // Takes the step's own time, so missed periods are not made up: after a long pause a timer
    // runs once.
    entry.lastCall = now;
    entry.callback(static_cast<intptr_t>(now), entry.value, entry.data);
  });
}
