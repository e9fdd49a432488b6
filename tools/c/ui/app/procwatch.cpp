/*
 * Keeps a list of child processes and reports the end of each through its callback. The first add
 * subscribes a timer tick, which leads to the poll; the poll asks after each entry without
 * blocking. Shutdown also clears the subscription mark, so a later add subscribes again.
 */
#include "ui/app/procwatch.h"

#include <list>
#include <utility>

#include "process/extapp.h"
#include "ui/notify/notify.h"

namespace {

constexpr uint32_t kPollPeriodMs = 500;
constexpr int kStillRunning = 259;

struct Watched {
  intptr_t handle;
  int waitMode;
  bool terminateAtEnd;
  ProcWatchFn callback;
  intptr_t data;
};

bool listMade = false;
bool polling = false;
std::list<Watched> watched;

void pollTick(intptr_t, intptr_t, intptr_t) { procWatchPoll(); }

}  // namespace

bool procWatchAdd(intptr_t handle, int waitMode, bool terminateAtEnd, ProcWatchFn callback,
                  intptr_t data) {
  if (!listMade) {
    listMade = true;
    notifySubscribe(kPollPeriodMs, 0, pollTick, 0);
  }
  watched.push_back({handle, waitMode, terminateAtEnd, callback, data});
  return true;
}

void procWatchPoll() {
  // A nested poll could erase the entry that the outer loop's iterator stands on.
  if (std::exchange(polling, true)) return;
  for (auto entry = watched.begin(); entry != watched.end();) {
    const int answer = extAppWait(entry->handle, 0, entry->waitMode != 0);
    if (answer == kStillRunning) {
      ++entry;
      continue;
    }
    // Copied and unlinked first, so the callback may add a process: push_back leaves list
    // iterators valid.
    const Watched ended = *entry;
    entry = watched.erase(entry);
    if (ended.callback) ended.callback(answer == -1 ? -1 : ended.handle, ended.data);
  }
  polling = false;
}

void procWatchPollNow() { procWatchPoll(); }

void procWatchKillAll() {
  for (const Watched& entry : watched)
    if (entry.terminateAtEnd) extAppTerminate(entry.handle, 0, false);
}

void procWatchDone() {
  procWatchKillAll();
  watched.clear();
  if (!listMade) return;
  listMade = false;
  notifyUnsubscribe(0, pollTick);
}
