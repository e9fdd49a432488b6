/*
 * Saves and restores the screen under a panel and paints its box, frame, title and shadow.
 * panelSaveScreen hangs a SavedScreen on the panel, and its presence is also what permits a
 * shadow; panelRestoreScreen writes the cells back and deletes it. Saving has to come before any
 * painting, and the panel's rectangle and style must not change in between, or the shadow drawn
 * may lie outside the saved cells.
 */
#include "ui/engine/savedscreen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "console/toolssleep.h"
#include "ui/con/concursor.h"
#include "ui/con/conframe.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/engine/captions.h"
#include "ui/panel/colorset.h"

namespace {

struct SavedScreen {
  uint32_t attr;
  int cursorShape;
  int16_t cursorX, cursorY;
  StatLineRow bottomRow;
  int x1, y1, x2, y2;                // the rectangle kept
  std::unique_ptr<ConCell[]> cells;  // read over at once: never cleared first
};

// The caller ensures a span above 5, so room is at least 3 and the length limit stays positive.
// The title gets a blank on each side. For x1 10 and x2 30, room is 17: a 20-character title is
// cut to 12 characters and three dots, filling columns 12 to 28.
void drawTitle(Panel* panel, const char* title, uint8_t attr) {
  const int span = panel->x2 - panel->x1;
  const int room = span - 3;
  std::string text(title, strnlen(title, static_cast<std::size_t>(room - 2)));
  const int length = static_cast<int>(std::strlen(title));
  int cells = length + 2;
  if (length + 2 > room) {
    // Narrower boxes just cut the title, as the dots would leave none of its characters.
    if (room > 5) text.replace(text.size() - 3, 3, "...");
    cells = room;
  }
  const int offset = (span - cells + 1) / 2;
  if (offset <= 1) return;
  const int x = panel->x1 + offset;
  conFillRect(x, panel->y1, x + cells - 1, panel->y1, ' ', attr);
  const uint8_t before = conSetTextAttr(attr);
  conWriteText(x + 1, panel->y1, text.c_str());
  conSetTextAttr(before);
}

// The shadow takes two columns and one row, yet two rows must be free: on 25 rows y2 may be at
// most 22, so the shadow ends on row 23 and the bottom row stays clear.
bool shadowFits(const Panel* p) {
  return !(p->style & kStyleNoShadow) && p->x2 + 2 < conState().cols &&
         p->y2 + 2 < conState().rows && p->y1 != p->y2;
}

}  // namespace

bool panelHasShadow(const Panel* panel) { return panel->savedScreen && shadowFits(panel); }

int panelSaveScreen(Panel* panel, bool withShadow) {
  if (panel->x2 < panel->x1 || panel->y2 < panel->y1) return -1;
  auto* saved = new (std::nothrow) SavedScreen{};
  if (!saved) {
    uiOutOfMemory();
    return -1;
  }
  const bool shadow = withShadow && shadowFits(panel);
  saved->x1 = panel->x1;
  saved->y1 = panel->y1;
  // The shadow's cells are saved too, or closing would leave it behind. A panel from 10,5 to 40,12
  // keeps 10,5 to 42,13, which is 33 x 9 = 297 cells.
  saved->x2 = panel->x2 + (shadow ? 2 : 0);
  saved->y2 = panel->y2 + (shadow ? 1 : 0);
  saved->attr = conGetTextAttr();
  int x = 0, y = 0;
  saved->cursorShape = conGetCursor(&x, &y);
  saved->cursorX = static_cast<int16_t>(x);
  saved->cursorY = static_cast<int16_t>(y);
  saved->cells = std::make_unique_for_overwrite<ConCell[]>(
      static_cast<std::size_t>(saved->x2 - saved->x1 + 1) *
      static_cast<std::size_t>(saved->y2 - saved->y1 + 1));
  conReadCells(saved->x1, saved->y1, saved->x2, saved->y2, saved->cells.get());
  panel->savedScreen = saved;
  // Hidden only after the shape has been recorded, so that closing can bring the old cursor back.
  conSetCursorShape(kCursorHidden);
  return 0;
}

void panelRestoreScreen(Panel* panel) {
  auto* saved = static_cast<SavedScreen*>(panel->savedScreen);
  // Nothing was saved for a panel opened with mode 0; after a restore the pointer is null, so a
  // repeated call does nothing.
  if (!saved) return;
  conWriteCells(saved->x1, saved->y1, saved->x2, saved->y2, saved->cells.get());
  conSetTextAttr(static_cast<uint8_t>(saved->attr));
  conSetCursorPos(saved->cursorX, saved->cursorY);
  conSetCursorShape(saved->cursorShape == kCursorHidden ? kCursorHidden : saved->cursorShape);
  delete saved;
  panel->savedScreen = nullptr;
}

// The row lives inside the saved screen, so the pointer is valid only until panelRestoreScreen.
StatLineRow* panelSavedScreen(Panel* panel) {
  auto* saved = static_cast<SavedScreen*>(panel->savedScreen);
  return saved ? &saved->bottomRow : nullptr;
}

void boxFill(int x1, int y1, int x2, int y2, uint8_t attr, int frameKind) {
  conFillRect(x1, y1, x2, y2, ' ', attr);
  if (y2 > y1 && frameKind != 0) conDrawFrame(frameKind, attr, x1, y1, x2, y2);
}

void boxExplode(int x1, int y1, int x2, int y2, uint8_t attr, int frameKind) {
  const int hh = std::max(0, (x2 - x1) / 2 - 1), vh = std::max(0, (y2 - y1) / 2 - 1);
  int steps = std::min(hh, vh);
  // When the shorter side allows few steps, the longer one sets the count, and the shorter may not
  // grow at all. Spans of 58 and 8 give hh 28 and vh 3, hence 28 steps with dx 1 and dy 0: full
  // height from the start, widening one column per side.
  if (steps <= 5) steps = std::max(hh, vh);
  if (steps == 0) return boxFill(x1, y1, x2, y2, attr, frameKind);  // nothing to grow
  const int dx = hh / steps, dy = vh / steps;
  // At i = 0 the offsets vanish, so the last pass covers the exact rectangle whatever the
  // divisions above rounded off.
  for (int i = steps; i >= 0; --i) {
    toolsSleep(static_cast<uint32_t>(6 / (steps / 4 + 1) + 3));
    const int ax = x1 + i * dx, ay = y1 + i * dy, bx = x2 - i * dx, by = y2 - i * dy;
    if (i == 0) {
      boxFill(ax, ay, bx, by, attr, frameKind);
    } else {
      conFillRect(ax, ay, bx, by, ' ', attr);
    }
  }
}

void panelDrawBox(bool explode, int x1, int y1, int x2, int y2, uint8_t attr, int frameKind) {
  if (explode) {
    boxExplode(x1, y1, x2, y2, attr, frameKind);
  } else {
    boxFill(x1, y1, x2, y2, attr, frameKind);
  }
}

void panelDrawShadow(Panel* panel) {
  if (!panelHasShadow(panel)) return;
  const uint8_t shadow = uiColor(panel->flags, kElemShadow, 0);
  for (int y = panel->y1 + 1; y <= panel->y2; ++y) conFillAttr(panel->x2 + 1, y, 2, shadow);
  // Starts two columns in and ends two past the right edge, meeting the side strip: x1 10 and x2
  // 40 give columns 12 to 42.
  conFillAttr(panel->x1 + 2, panel->y2 + 1, panel->x2 - panel->x1 + 1, shadow);
}

void cwinDrawBox(Panel* panel, const char* title) {
  const int kind = uiFrameKind(panel->flags);
  const uint8_t attr = uiColor(panel->flags, kElemFrame, 0);
  if (panel->y2 > panel->y1 && kind != 0)
    conDrawFrame(kind, attr, panel->x1, panel->y1, panel->x2, panel->y2);
  const int span = panel->x2 - panel->x1;
  if (title && *title && span > 5) drawTitle(panel, title, attr);
  // Captions come last because the frame and title drawn before would overwrite them.
  panelRedrawCaptions(panel);
}
