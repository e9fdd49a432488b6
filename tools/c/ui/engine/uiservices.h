// Small services of the panel engine.
//
// uiSetSound (on) answers the setting before (on at start); uiBeep (n)
// beeps n times, at least once, while sound is on.  uiShowLayout (layout)
// writes "E" (0), "R" (1) or "A" (any other) in the top right screen cell
// in element 0 of colour set 3: the console port's layout-change callback.
// keyInject (key) puts the key into the console input when the console is
// the local screen.  uiClearScreenOnce: the first call blanks the screen
// in attribute 07h, puts the normal cursor at (0, 0) and closes the
// console; later calls do nothing (the application's exit procedure ends
// through it, so the screen is blanked once either way);
// uiClearScreenRearm lets the next call blank again (a new frame start).
#pragma once

bool uiSetSound(bool on);
void uiBeep(int count);
void uiShowLayout(int layout);
void keyInject(int key);
void uiClearScreenOnce();
void uiClearScreenRearm();
