/*
 * Turns a dialog template into cell rectangles in passes: items are converted and adjusted in
 * width, then room is made on crowded rows, then height is taken, and last the window is placed.
 * Items stay relative to the client area until that last step adds the window's origin and its
 * frame cell.
 */
#include "dialog/dlglayout.h"

#include <algorithm>

// Doubling both sides keeps the rounding in integers: 6 units at 4 per cell give (12 + 4) / 8 = 2,
// and 5 units give 14 / 8 = 1.
int dlgCells(int units, int perCell) { return (units * 2 + perCell) / (perCell * 2); }

DlgLayout dlgLayout(const DlgTemplate& dialog, ConSize screen, int clientCols) {
  int cols = clientCols > 0 ? clientCols : dlgCells(dialog.cx, 4);
  int rows = dlgCells(dialog.cy, 8);
  const int dx = std::max(0, cols - (screen.cols - 2));
  const int dy = std::max(0, rows - (screen.rows - 2));
  cols -= dx;

  std::vector<DlgRect> rel;
  for (const DlgItem& item : dialog.items) {
    DlgRect r{dlgCells(item.x, 4), dlgCells(item.y, 8), std::max(1, dlgCells(item.cx, 4)),
              std::max(1, dlgCells(item.cy, 8))};
    if (item.flags & kDlgShrinkX) r.cols = std::max(1, r.cols - dx);
    if (item.flags & kDlgRight) r.x = std::max(0, r.x - dx);
    rel.push_back(r);
  }
  for (std::size_t i = 0; i < rel.size(); ++i) {
    if (!(dialog.items[i].flags & kDlgMakeRoom)) continue;
    const auto rightOfIt = [&](std::size_t j) {
      return rel[j].x >= rel[i].x + rel[i].cols && rel[j].y < rel[i].y + rel[i].rows &&
             rel[i].y < rel[j].y + rel[j].rows;
    };
    int right = 0;
    for (std::size_t j = 0; j < rel.size(); ++j)
      if (rightOfIt(j)) right = std::max(right, rel[j].x + rel[j].cols);
    const int give = std::clamp(right - cols, 0, rel[i].cols - 1);
    for (std::size_t j = 0; j < rel.size(); ++j)
      if (rightOfIt(j)) rel[j].x -= give;
    // Cut last, because rightOfIt measures from the old right edge while the items are moved.
    rel[i].cols -= give;
  }
  std::vector<int> given(rel.size(), 0);
  int missing = dy;
  for (std::size_t i = 0; i < rel.size() && missing > 0; ++i) {
    if (!(dialog.items[i].flags & kDlgShrinkY)) continue;
    given[i] = std::clamp(rel[i].rows - dialog.items[i].minRows, 0, missing);
    missing -= given[i];
  }
  // missing is now what no item could give: with rows 30, dy 7 and 5 rows given, 2 are missing and
  // 25 rows stay.
  rows -= dy - missing;
  // Moves are decided on the unchanged rel, so moving one item cannot alter which items count as
  // below another.
  std::vector<DlgRect> placed = rel;
  for (std::size_t j = 0; j < rel.size(); ++j) {
    for (std::size_t i = 0; i < rel.size(); ++i)
      if (given[i] > 0 && rel[i].y + rel[i].rows <= rel[j].y) placed[j].y -= given[i];
    placed[j].rows -= given[j];
  }

  DlgLayout layout;
  layout.window = {(screen.cols - cols - 2) / 2, (screen.rows - rows - 2) / 2, cols + 2, rows + 2};
  layout.window.x = std::max(0, layout.window.x);
  layout.window.y = std::max(0, layout.window.y);
  for (DlgRect r : placed) {
    r.x += layout.window.x + 1;
    r.y += layout.window.y + 1;
    layout.items.push_back(r);
  }
  return layout;
}
