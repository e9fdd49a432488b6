/*
 * Takes copies of the console's cells and cursor and puts them back later. The plain screen and
 * the desktop both build on this one save and restore pair; the plain screen keeps its copy here,
 * while the desktop hands its copy to the caller, who must give it back.
 */
#include "ui/app/screensave.h"

#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/conkeymap.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/engine/startscreen.h"
#include "ui/engine/uiservices.h"

namespace {

int plainCount = 0;
SavedScreen* plainSaved = nullptr;

}  // namespace

SavedScreen* screenSave() {
  const ConsoleState& s = conState();
  auto* saved = new SavedScreen{s.cols, s.rows, 0, 0, 0, {}};
  saved->cursorShape = conGetCursor(&saved->cursorX, &saved->cursorY);
  saved->cells.resize(static_cast<std::size_t>(s.cols) * s.rows);
  // The corners are inclusive: 80 by 25 reads (0, 0) to (79, 24), 2000 cells.
  conReadCells(0, 0, s.cols - 1, s.rows - 1, saved->cells.data());
  return saved;
}

void screenRestore(SavedScreen* saved) {
  if (!saved) return;
  conSetCursorShape(saved->cursorShape);
  conSetCursorPos(saved->cursorX, saved->cursorY);
  conWriteCells(0, 0, saved->cols - 1, saved->rows - 1, saved->cells.data());
  delete saved;
}

void plainScreenEnter() {
  if (plainCount++ > 0) return;
  plainSaved = screenSave();
  conFillScreen(' ', 0x07);
  conSetCursorShape(kCursorNormal);
  conSetCursorPos(0, 0);
}

void plainScreenLeave() {
  // A leave without an enter is ignored, so the count can't go negative. Enter, enter, leave,
  // leave restores on the fourth call.
  if (plainCount == 0 || --plainCount > 0) return;
  screenRestore(plainSaved);
  plainSaved = nullptr;
}

SavedScreen* desktopOpen() {
  SavedScreen* saved = screenSave();
  conSetCursorShape(kCursorHidden);
  uiFillDesktop();
  if (conLoadKeyMap(' ', kConModCtrl, 3) != 0) uiShowLayout(conGetLayout(nullptr));
  conBackend().flush();
  return saved;
}

void desktopClose(SavedScreen* saved) {
  screenRestore(saved);
  conBackend().flush();
}
