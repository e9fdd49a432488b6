/*
 * Turns keys and mouse presses into changes of current, top and cursorRow, keeping current equal
 * to top + cursorRow on every move. A key is first tested for having any effect, then the row is
 * asked whether it may be left, and only then do the fields change. Single steps shift the picture
 * and draw one row, while jumps redraw all of them. Mouse repeats above or below the rows are
 * turned into Up and Down and so follow the same path.
 */
#include "ui/scroll/scrollnav.h"

#include <algorithm>

#include "ui/con/coninputstate.h"
#include "ui/con/conoutput.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrows.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr int kKeyThreeDown = 511;
constexpr int kKeyThreeUp = 521;

// The rows area on the screen.
struct Area {
  int x1, y1, x2, y2;
};
Area rowsArea(const ScrollPanel* list) {
  const ScrollExt& s = list->list;
  const int x1 = list->panel.x1 + s.rowX, y1 = list->panel.y1 + s.rowY;
  return {x1, y1, x1 + s.rowWidth - 1, y1 + s.rows * s.rowHeight - 1};
}

// One row down or up; past an edge the rows scroll by one row and only
// the row that comes in is drawn.
void stepDown(ScrollPanel* list) {
  ScrollExt& s = list->list;
  // Stopping quietly at the edge lets the three-row key call this three times: one row before the
  // end, it moves by one.
  if (s.current >= s.rowCount - 1) return;
  ++s.current;
  if (s.cursorRow < s.rows - 1) {
    ++s.cursorRow;
    return;
  }
  // The cursor is on the bottom screen row and stays there. With 10 rows and current going from 9
  // to 10, top becomes 1 and cursorRow remains 9.
  ++s.top;
  const Area a = rowsArea(list);
  // All rows but the first move up by one row height; a single visible row has nothing to shift.
  if (s.rows > 1) conMoveRect(a.x1, a.y1 + s.rowHeight, a.x2, a.y2, a.x1, a.y1);
  scrollDrawRow(list, s.rows - 1);
}

void stepUp(ScrollPanel* list) {
  ScrollExt& s = list->list;
  if (s.current <= 0) return;
  --s.current;
  if (s.cursorRow > 0) {
    --s.cursorRow;
    return;
  }
  --s.top;
  const Area a = rowsArea(list);
  if (s.rows > 1) conMoveRect(a.x1, a.y1, a.x2, a.y2 - s.rowHeight, a.x1, a.y1 + s.rowHeight);
  scrollDrawRow(list, 0);
}

void toLast(ScrollExt& s) {
  // With 25 rows and 10 visible: top 15, current 24, cursorRow 9. With 4 rows: top 0, current 3,
  // cursorRow 3.
  s.top = std::max(0, s.rowCount - s.rows);
  s.current = s.rowCount - 1;
  s.cursorRow = std::min(s.rows, s.rowCount) - 1;
}

void toTopRow(ScrollExt& s, int top) {
  s.top = s.current = top;
  s.cursorRow = 0;
}

// Whether the key moves the cursor from where it is.
bool moves(const ScrollPanel* list, int key) {
  const ScrollExt& s = list->list;
  const bool first = s.current <= 0, last = s.current >= s.rowCount - 1;
  switch (key) {
    case kKeyUp:
    case kKeyPgUp:
    case kKeyCtrlPgUp:
    case kKeyThreeUp:
      return !first;
    case kKeyPgDn:
      // Page-wise paging needs a row below the shown page; pageDown relies on this, as it adds a
      // page to top without a bound of its own.
      if (list->panel.style & kStylePageWise) return !last && s.top + s.rows < s.rowCount;
      return !last;
    case kKeyDown:
    case kKeyCtrlPgDn:
    case kKeyThreeDown:
      return !last;
    default:
      return false;
  }
}

void pageDown(ScrollPanel* list) {
  ScrollExt& s = list->list;
  // With 25 rows, 10 visible and top 0, page-wise tops run 0, 10, 20 and the last page is short.
  // Otherwise they run 0, 10, 15: from top 10, 20 is more than 25 - 10, so the cursor goes to the
  // last row.
  if (list->panel.style & kStylePageWise) {
    toTopRow(s, s.top + s.rows);
  } else if (s.top + s.rows > s.rowCount - s.rows) {
    toLast(s);
  } else {
    toTopRow(s, s.top + s.rows);
  }
}

// Whether the latest press began on the rows. Repeats obey it, so a button pressed elsewhere and
// dragged over the rows moves nothing.
bool mouseHeld = false;

int mouseRow(const ScrollPanel* list) {
  const ScrollExt& s = list->list;
  const int dy = conInput().mouseY - (list->panel.y1 + s.rowY);
  // Above the rows needs its own answer, since division rounds towards zero: dy -1 with rowHeight
  // 2 would give row 0.
  return dy < 0 ? -1 : dy / std::max<int>(1, s.rowHeight);
}

bool mouseOnRows(const ScrollPanel* list) {
  const Area a = rowsArea(list);
  const int x = conInput().mouseX, y = conInput().mouseY;
  return x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
}

}  // namespace

int scrollNavKey(int key, ScrollPanel* list) {
  ScrollExt& s = list->list;
  const bool movement = key == kKeyUp || key == kKeyDown || key == kKeyPgUp || key == kKeyPgDn ||
                        key == kKeyCtrlPgDn || key == kKeyCtrlPgUp || key == kKeyThreeDown ||
                        key == kKeyThreeUp;
  if (!movement) {
    scrollDrawRows(list);
    return key;
  }
  // Tested before the leave check, so a key that would go nowhere does not make the row procedure
  // leave its row.
  if (s.rowCount <= 0 || !moves(list, key)) return key;
  if (!(list->panel.style & kStyleMarking) && !scrollLeaveRowCheck(list)) return key;
  switch (key) {
    case kKeyUp:
      stepUp(list);
      return key;
    case kKeyDown:
      stepDown(list);
      return key;
    case kKeyThreeDown:
      for (int i = 0; i < 3; ++i) stepDown(list);
      return key;
    case kKeyThreeUp:
      for (int i = 0; i < 3; ++i) stepUp(list);
      return key;
    case kKeyPgUp:
      // From top 4 with 10 rows this stops at 0; the cursor lands on the top row in either case.
      toTopRow(s, std::max(0, s.top - s.rows));
      break;
    case kKeyPgDn:
      pageDown(list);
      break;
    case kKeyCtrlPgDn:
      toLast(s);
      break;
    default:
      toTopRow(s, 0);
      break;
  }
  // Only the jumps get here, as the steps above return after drawing what they changed.
  scrollDrawRows(list);
  return key;
}

bool scrollMouseHeld() { return mouseHeld; }

int scrollMouse(ScrollPanel* list, int key) {
  ScrollExt& s = list->list;
  // The console repeats a held left button once per wait: each repeat is
  // one more step while the mouse stays above or below the rows.
  const bool held = key == kMouseHeld || key == kMouseRepeat;
  if (held) {
    if (!mouseHeld) return key;
    const int row = mouseRow(list);
    // Going through scrollNavKey gives a repeat the same edge and leave checks as the key.
    if (row < 0) return scrollNavKey(kKeyUp, list);
    if (row >= s.rows) return scrollNavKey(kKeyDown, list);
    // Beside the row the columns scroll towards the mouse.
    const int x = conInput().mouseX;
    if (x < s.rowPanel.x1 || x > s.rowPanel.x2) {
      scrollColumnKey(list, x < s.rowPanel.x1 ? kKeyLeft : kKeyRight);
      return key;
    }
  } else {
    mouseHeld = mouseOnRows(list);
    if (!mouseHeld) return key;
  }
  const int row = mouseRow(list);
  // The click hook below is told which row the cursor came from; a refused leave returns before
  // reaching it.
  const int previous = s.current;
  s.loopColumn = static_cast<int16_t>(conInput().mouseX - s.rowPanel.x1);
  // A click on the blank area under the last row keeps the cursor row but still goes on to choose
  // a column.
  if (row >= 0 && row < s.rows && s.top + row < s.rowCount && s.top + row != s.current) {
    if (!(list->panel.style & kStyleMarking) && !scrollLeaveRowCheck(list)) return key;
    s.current = s.top + row;
    s.cursorRow = row;
    // The rows shown do not change, so moving the row panel onto the clicked row is enough.
    scrollPlaceRow(list, row);
  }
  scrollColumnKey(list, key);
  if (!held && (list->panel.style & kStyleMarking) && scrollMarkHooks().click)
    scrollMarkHooks().click(list, previous);
  return key;
}

void scrollSetCurColumn(Panel* panel, int index) {
  if (index < 0 || index >= panel->fieldCount) return;
  panel->currentField = &panel->fields[index];
  Panel& row = scrollOf(panel)->list.rowPanel;
  if (row.fields && index < row.fieldCount) row.currentField = &row.fields[index];
}

int listEditKeyFilter(Panel* panel, int key) {
  constexpr int kKeyHome = 327, kKeyLastFunction = 369;
  const ScrollExt& s = scrollOfRow(panel)->list;
  switch (key) {
    case kKeyEnter:
      if (s.current >= s.rowCount - 1) return -kKeyEnter;
      // The key pushed back is read after the Down answered here, so the move to the next row is
      // followed by Home.
      keyUnget(kKeyHome);
      return kKeyDown;
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
      return 0;
    case kKeyTab:
    case kKeyEsc:
    case kKeyShiftTab:
    case kKeyCtrlLeft:
    case kKeyCtrlRight:
    case kKeyAltEquals:
    case kMouseLeftDown:
    case kMouseLeftUp:
    case kMouseRightDown:
      return -key;
    default:
      break;
  }
  // Function keys lie in two separate code ranges, and both answer the key negated, F1 as -315.
  if ((key >= kKeyF1 && key <= kKeyF10) || (key >= kKeyShiftF1 && key <= kKeyLastFunction))
    return -key;
  return key;
}
