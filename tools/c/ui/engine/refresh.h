// Deferred redraws and the periodic refresh of the key loops.
//
// Panels that change often (progress windows) register for deferred
// redraw: their label and field redraws are then only marked pending and
// drawn by the next flush, so a burst of changes costs one drawing.
// deferInit and deferDone empty the registry; deferRegister adds a panel
// once; deferUnregister draws what is pending when asked, then removes it.
// deferMark (panel, labels, fields) marks a registered panel's redraws
// pending and answers true; false, marking nothing, for another panel.
// uiFlushDeferred draws pending labels, then pending fields, of every
// registered panel; true when it drew.
//
// uiRefresh draws a pending status line and deferred redraws, calls the
// console driver's flush entry and records the tick; uiFlush does the same
// drawing without the driver, true when something was drawn.
// uiIdle, called by every loop while it waits: with a refresh interval of 0
// or less it flushes each call, else it refreshes when the interval has
// passed since the last refresh; then, unless less than the interval (taken
// unsigned, so a negative one never passes) has gone by since the last
// input event or at most 999 ms since its last call, the driver's idle
// entry runs with no active panel.  uiSetRefreshInterval answers the
// interval before (0 at start).  uiIdleStep, the console's idle callback
// of a console program (KTRTLInit installs it): the notification timers,
// then uiIdle.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

void deferInit();
void deferDone();
void deferRegister(Panel* panel);
void deferUnregister(Panel* panel, bool flush);
bool deferMark(Panel* panel, bool labels, bool fields);
bool uiFlushDeferred();

void uiRefresh();
bool uiFlush();
void uiIdle();
void uiIdleStep();
int32_t uiSetRefreshInterval(int32_t ms);

// The console driver's idle entry (conTermIdle); a driver with one puts
// its own in place.
extern int (*uiIdleEntry)();
