// The browser's place and page size set after its creation.
#include <algorithm>

#include "ui/con/constate.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/panel/panelmut.h"
#include "ui/term/conterm.h"

namespace {

constexpr int kMostRows = 80;

// The far edge is computed from the old near edge, so it has to be set first; this keeps the
// width.
void moveX(Panel& p, int x1) {
  p.x2 = int16_t(p.x2 + x1 - p.x1);
  p.x1 = int16_t(x1);
}

void moveY(Panel& p, int y1) {
  p.y2 = int16_t(p.y2 + y1 - p.y1);
  p.y1 = int16_t(y1);
}

}  // namespace

// An x or y of -1 centres the browser; other values outside the screen, and page sizes outside 1
// to 80, leave the present setting.
void browseSetGeometry(BrowsePanel* browser, int x, int y, int visibleRows) {
  if (!browser) return;
  Panel& p = browser->panel;
  ScrollExt& l = browser->list;
  const ConsoleState& s = conState();
  const int cols = s.cols > 0 ? s.cols : 80, rows = s.rows > 0 ? s.rows : 25;
  const int lineHeight = std::max<int>(1, l.rowHeight);
  if (visibleRows >= 1 && visibleRows <= kMostRows) {
    p.y2 = int16_t(p.y2 + (visibleRows - l.rows) * lineHeight);
    l.rows = visibleRows;
  }
  const int width = p.x2 - p.x1 + 1, height = p.y2 - p.y1 + 1;
  if (x >= 0 && x < cols)
    moveX(p, x);
  else if (x == -1)
    moveX(p, std::max(0, (cols - width) / 2));
  const bool outputOff = conTermInputState(0, 0) & kTermOutputOff;
  if (y > 0 && (outputOff || y < rows - 1))
    moveY(p, y);
  else if (y == -1)
    moveY(p, std::max(1, (rows - height) / 2));

  // Too far right, the panel shifts left: x1 20 and x2 85 on 80 columns give x1 14.
  if (p.x2 > cols - 1) moveX(p, std::max(0, p.x1 - (p.x2 - (cols - 1))));
  if (p.y2 > rows - 2) {
    const int top = p.y1 - (p.y2 - (rows - 2));
    if (top > 0) {
      moveY(p, top);
    } else {
      // Rows are given up when moving up is not enough, rounded up to whole rows. On 25 lines, y1
      // 3 and y2 30 give top -4, so five one-line rows go and the panel spans 1 to 23.
      const int shrink = (1 - top + lineHeight - 1) / lineHeight;
      moveY(p, 1);
      l.rows = std::max(1, l.rows - shrink);
      p.y2 = int16_t(std::min(p.y2 - shrink * lineHeight, rows - 2));
    }
  }
  if (p.x2 > cols - 1) p.x2 = int16_t(cols - 1);
}

void browseStripFrame(BrowsePanel* browser) {
  if (!browser) return;
  Panel& p = browser->panel;
  const uint32_t framed = p.flags;
  panelStripFrame(&p);
  // Unchanged flags mean there was no frame to remove, so the row area must not shift.
  if (p.flags == framed) return;
  ScrollExt& l = browser->list;
  l.rowX = int16_t(std::max(0, l.rowX - 1));
  l.rowY = int16_t(std::max(0, l.rowY - 1));
  const int width = p.x2 - p.x1 + 1, height = p.y2 - p.y1 + 1 - l.rowY;
  l.rowWidth = int16_t(std::min<int>(l.rowWidth, width - l.rowX));
  l.rows = std::max(1, std::min(l.rows, height / std::max<int>(1, l.rowHeight)));
}

// Covers the whole page of rows, including lines not filled with records; the right and bottom
// limits are exclusive.
bool browseHitTest(BrowsePanel* browser, int x, int y) {
  if (!browser) return false;
  const ScrollPanel* list = browseList(browser);
  const int left = list->panel.x1 + list->list.rowX, top = list->panel.y1 + list->list.rowY;
  const int height = list->list.rows * (list->list.rowHeight > 0 ? list->list.rowHeight : 1);
  return x >= left && x < left + list->list.rowWidth && y >= top && y < top + height;
}
