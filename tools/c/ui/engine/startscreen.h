// What the panel engine keeps for the application's start screen.
//
// uiSetNoBanner (value): non-zero makes the start screen (appopen.h) leave
// the screen unpainted; answers the value before (0 at start).
// The start screen makes uiShowLayout (uiservices.h) the console's
// layout-change callback when the key map has a layout-switch key.
// uiFillDesktop: the desktop behind the start screen and the saved-screen
// desktop, "░" over the whole screen in element 0 of colour set 3.
#pragma once

int uiSetNoBanner(int value);
void uiFillDesktop();
bool uiNoBanner();
