// Dialog units become cells: x and width by 4, y and height by 8, rounded
// to the nearest cell (halves up).  The client area gets a one-cell frame
// around it (the caption stands in its top line) and the window is centred
// on the screen.
//
// A window larger than the screen fills it: kDlgShrinkX items give up the
// missing width and kDlgRight items move left by it; then a kDlgMakeRoom
// item gives up what the items right of it on its rows still need to stay
// inside (keeping one cell) and they move left by it.  The missing height is
// taken from kDlgShrinkY items in tab order, each down to its minRows, and
// an item below one that gave up rows moves up by them.  What still does
// not fit is cut at the screen's edges.
#pragma once

#include <vector>

#include "console/conbackend.h"
#include "dialog/dlgtemplate.h"

struct DlgRect {
  int x, y, cols, rows;
};

struct DlgLayout {
  DlgRect window;              // frame included, on the screen
  std::vector<DlgRect> items;  // on the screen, in template order
};

int dlgCells(int units, int perCell);
// clientCols, when given, replaces the template's client width in cells.
DlgLayout dlgLayout(const DlgTemplate& dialog, ConSize screen, int clientCols = 0);
