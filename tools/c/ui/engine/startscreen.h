// What the panel engine keeps for the application's start screen.
//
// uiSetNoBanner (value): non-zero makes the start screen (appopen.h) leave
// the screen unpainted; answers the value before (0 at start).
// uiShowLayout (layout): the keyboard layout indicator, "E" (layout 0),
// "R" (1) or "A" (any other) in the top right cell, in element 0 of colour
// set 3; the start screen makes it the console's layout-change callback
// when the key map has a layout-switch key.
// uiFillDesktop: the desktop behind the start screen and the saved-screen
// desktop, "░" over the whole screen in element 0 of colour set 3.
#pragma once

int uiSetNoBanner(int value);
void uiFillDesktop();
bool uiNoBanner();
void uiShowLayout(int layout);
