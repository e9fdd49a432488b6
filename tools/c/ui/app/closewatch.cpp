#include "ui/app/closewatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/app/appbreak.h"
#include "ui/app/appexit.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::mutex lock;
  std::condition_variable changed;
  CloseWatchWaits waits{kCloseWaitMs, kLogoffWaitMs};
  bool armed = false;
  bool forever = false;  // the armed watch never ends the program
  bool ending = false;   // the watch has begun to end the program
  Clock::time_point deadline;
};

// Never destroyed: the watch thread waits on it while the process exits.
Watch& state() {
  static Watch* const watch = new Watch;
  return *watch;
}

void watch() {
  Watch& w = state();
  std::unique_lock guard(w.lock);
  for (;;) {
    w.changed.wait(guard, [&] { return w.armed; });
    if (w.forever) {
      w.changed.wait(guard, [&] { return !w.armed; });
      continue;
    }
    if (w.changed.wait_until(guard, w.deadline, [&] { return !w.armed; })) continue;
    w.ending = true;
    guard.unlock();
    appExit(-1, kCloseExitCode);
  }
}

}  // namespace

void closeWatchPosted(ConControl event) {
  if (event == ConControl::ctrlC || event == ConControl::ctrlBreak) return;
  static std::once_flag started;
  std::call_once(started, [] { std::thread(watch).detach(); });
  Watch& w = state();
  std::lock_guard guard(w.lock);
  if (w.armed || w.ending) return;  // the first event not yet taken keeps its time
  const uint32_t ms = event == ConControl::close ? w.waits.closeMs : w.waits.logoffMs;
  w.forever = ms == kConInfinite;
  w.deadline = Clock::now() + std::chrono::milliseconds(ms);
  w.armed = true;
  w.changed.notify_all();
}

bool closeWatchTake() {
  Watch& w = state();
  std::lock_guard guard(w.lock);
  w.armed = false;
  w.changed.notify_all();
  return !w.ending;
}

void closeWatchStop() { closeWatchTake(); }

CloseWatchWaits closeWatchSetWaits(CloseWatchWaits waits) {
  Watch& w = state();
  std::lock_guard guard(w.lock);
  const CloseWatchWaits before = w.waits;
  w.waits = waits;
  return before;
}
