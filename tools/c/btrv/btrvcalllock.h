// The record-access call lock: one process-wide recursive lock that guards
// binding the record manager's requester and the map of client slots.  It
// can be entered from the first call on; its references (the runtime start,
// the program's static start-up and the isamgate library each hold one)
// tell whether the runtime has started: without one, a call through the
// gate answers status 20 instead of reaching the record manager.
#pragma once

#include <cstdint>

void btrvCallLockInit();
void btrvCallLockDone();
int32_t btrvCallLockRefs();
void btrvCallLockEnter();
void btrvCallLockLeave();
