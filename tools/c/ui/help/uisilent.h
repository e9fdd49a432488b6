// The screen-output switch that every dialog of the system consults: while
// uiIsSilent answers non-zero, message windows, panels, message boxes, the
// file chooser and the terminal-side services return at once and show
// nothing.
//
// uiSetSilent (value) sets the switch (0 at start) and answers the one
// before.  uiIsSilent answers the switch when it is non-zero, else the
// console driver's input state (conTermInputState (0, 0)) masked with 0x0A,
// which is non-zero on the null console.
#pragma once

int uiSetSilent(int value);
int uiIsSilent();
