// Saved screens: the cells of the whole screen with the cursor.
//
// screenSave takes the cursor's position and shape code and every cell;
// screenRestore puts them back (shape, position, cells) and frees the
// record (null does nothing).  plainScreenEnter and plainScreenLeave are
// counted: the first enter saves the screen and blanks it (attribute 7)
// with the normal cursor at (0, 0); the last leave restores it.
#pragma once

#include <vector>

#include "console/conbackend.h"

struct SavedScreen {
  int cols;
  int rows;
  int cursorShape;
  int cursorX;
  int cursorY;
  std::vector<ConCell> cells;
};

SavedScreen* screenSave();
void screenRestore(SavedScreen* saved);
void plainScreenEnter();
void plainScreenLeave();
