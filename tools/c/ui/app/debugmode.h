// The debug-mode switch: on when the program was started by another
// application (KTAPPNAME set) and KTDBGMODE is not set, decided once as the
// program loads.  debugModeSet (flag) switches it on when the flag is
// non-zero; it never goes off.  The C run-time here has no error-report
// mode to change: the switch is the whole of it.
#pragma once

void debugModeSet(int flag);
bool debugMode();
