// Watched child processes: polled every 500 ms from the idle step until
// they end.
//
// procWatchAdd makes the list on first use (with its timer in the
// notification registry) and appends the entry; true.  procWatchPoll asks
// the external-program waiter about each entry with a zero timeout and
// the entry's wait mode: 259 (still running) keeps it; -1 calls the
// callback with (-1, data), any other answer with (handle, data), and the
// entry is dropped (procWatchPollNow is the same).  A poll reached again from inside a callback
// returns at once.  procWatchKillAll terminates the entries marked terminate-at-end; procWatchDone
// also drops the list and its timer.
#pragma once

#include <cstdint>

typedef void (*ProcWatchFn)(intptr_t handle, intptr_t data);

bool procWatchAdd(intptr_t handle, int waitMode, bool terminateAtEnd, ProcWatchFn callback,
                  intptr_t data);
void procWatchPoll();
void procWatchPollNow();
void procWatchKillAll();
void procWatchDone();
