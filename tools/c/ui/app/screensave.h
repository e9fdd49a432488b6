// Saved screens: the cells of the whole screen with the cursor.
//
// screenSave takes the cursor's position and shape code and every cell;
// screenRestore puts them back (shape, position, cells) and frees the
// record (null does nothing).  plainScreenEnter and plainScreenLeave are
// counted: the first enter saves the screen and blanks it (attribute 7)
// with the normal cursor at (0, 0); the last leave restores it.
// desktopOpen saves the screen, hides the cursor, fills the screen as the
// start screen's desktop (startscreen.h), loads the key map and, with a
// layout-switch key, draws the layout indicator; no top or bottom line is
// drawn.  It answers the saved screen, which desktopClose restores.  Both
// refresh the screen.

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
SavedScreen* desktopOpen();
void desktopClose(SavedScreen* saved);
