// The control thread's own end of a program that does not take a close.
//
// A close, log-off or shutdown posted on the console's control channel
// wakes the user-interface thread, which ends the program at its wait
// (ctrlBrkHandler).  A program busy elsewhere would never get there, so
// each such event is watched: when the user-interface thread has not
// taken it after 4 s (close) or 10 s (log-off, shutdown), the watch thread
// runs appExit (-1, 5) itself, as the console's control thread does after
// its wait: the exit procedures of negative priority, exit code 3.
// closeWatchPosted is the control channel's post hook (ctrlBrkInit installs
// it); closeWatchTake is called by the thread that takes an ending event:
// it ends the watch and answers true, or false when the watch has already
// begun to end the program (the caller must then leave the end to it).
// closeWatchStop ends a pending watch (ctrlBrkDone).  closeWatchSetWaits
// changes the two waits (kConInfinite: no end by the watch) and answers
// the ones before.
#pragma once

#include <cstdint>

#include "console/conbackend.h"

inline constexpr uint32_t kCloseWaitMs = 4000;
inline constexpr uint32_t kLogoffWaitMs = 10000;

struct CloseWatchWaits {
  uint32_t closeMs;
  uint32_t logoffMs;
};

void closeWatchPosted(ConControl event);
bool closeWatchTake();
void closeWatchStop();
CloseWatchWaits closeWatchSetWaits(CloseWatchWaits waits);
