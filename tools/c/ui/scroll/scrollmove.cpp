/*
 * Resizes and moves a list panel: the row count sets the height first, the wanted position is
 * applied to that size, and the result is then pushed back inside the screen.
 */
#include <algorithm>

#include "ui/con/constate.h"
#include "ui/scroll/scrollnav.h"

namespace {

constexpr int kMaxRows = 22;

// Moves an edge pair so that the first lands on at, keeping the size.
void moveTo(int16_t& low, int16_t& high, int at) {
  // The high edge needs the old low one, so it is computed first.
  high = static_cast<int16_t>(high - low + at);
  low = static_cast<int16_t>(at);
}

}  // namespace

void scrollMove(ScrollPanel* list, int x, int y, int rows) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  const int cols = conState().cols, lines = conState().rows;
  if (rows >= 1 && rows <= kMaxRows) {
    p.y2 = static_cast<int16_t>(p.y2 + (rows - s.rows) * s.rowHeight);
    s.rows = rows;
  }
  const int width = p.x2 - p.x1 + 1, height = p.y2 - p.y1 + 1;
  // A value outside the range other than -1 leaves the panel where it is on that axis.
  if (x >= 0 && x <= cols - 1) moveTo(p.x1, p.x2, x);
  if (x == -1) moveTo(p.x1, p.x2, std::max(0, (cols - width) / 2));
  if (y >= 1 && y <= lines - 2) moveTo(p.y1, p.y2, y);
  if (y == -1) moveTo(p.y1, p.y2, std::max(1, (lines - height) / 2));
  if (p.x2 > cols - 1) moveTo(p.x1, p.x2, std::max(0, cols - width));
  const int bottom = lines - 2;  // the line above the status line
  if (p.y2 > bottom) {
    moveTo(p.y1, p.y2, bottom - height + 1);
    if (p.y1 < 1) {
      p.y1 = 1;
      p.y2 = static_cast<int16_t>(bottom);
      // With y1 1, bottom 23, rowY 2 and one-line rows, room is 20.
      const int room = (p.y2 - p.y1 - s.rowY) / std::max<int>(1, s.rowHeight);
      s.rows = std::max(0, std::min(s.rows, room));
    }
  }
}
