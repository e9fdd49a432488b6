/*
 * Builds a one-label panel sized to its text, opens it, and borrows the panel's saved-screen
 * record to keep the bottom row until closing.
 */
#include "ui/engine/waitwin.h"

#include <cstring>

#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

Panel* waitWinOpen(const char* text, const char* statusText) {
  const int length = static_cast<int>(std::strlen(text));
  // For 10 characters on 80 columns, left is 33 and right 46.
  const int left = (conState().cols - (length + 4)) / 2, top = (conState().rows - 4) / 2;
  Panel* panel = panelNew(512, 0, 1, left, top, left + length + 3, top + 2, 0, kNoField, 0);
  if (!panel) return nullptr;
  panelAddLabel(panel, 0, text, 2, 1);
  panel->statusText = statusText;
  if (panelOpen(panel, 1) != 0) {
    panelFree(panel);
    return nullptr;
  }
  // The record exists once the panel is open, so this must follow panelOpen.
  statLineSave(panelSavedScreen(panel));
  statLineSetText(statusText);
  return panel;
}

void waitWinClose(Panel* panel) {
  if (!panel) return;
  // Must precede the close, while the record still exists.
  statLineRestore(panelSavedScreen(panel));
  panelCloseFree(panel);
}
