// The record-access call lock: one process-wide recursive lock that guards
// binding the record manager's requester and the map of client slots.  It
// is reference counted: the first btrvCallLockInit creates it, the last
// btrvCallLockDone deletes it; the runtime start, the program's static
// start-up and the isamgate library each hold a reference.  Enter and leave
// only while a reference is held.
#pragma once

#include <cstdint>

void btrvCallLockInit();
void btrvCallLockDone();
int32_t btrvCallLockRefs();
void btrvCallLockEnter();
void btrvCallLockLeave();
