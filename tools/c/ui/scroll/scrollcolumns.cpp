/*
 * Lays out a scrolling list's columns and moves the focus across them. The list panel holds the
 * template fields, while the row panel holds copies of the columns now shown, starting at
 * firstColumn; a template index minus firstColumn is the index of its copy. A key is turned into a
 * template index, the walk finds a column that can take the focus, and the copies are rebuilt and
 * redrawn if that column is not in view. Layout has to run before the copies are made, because
 * they are placed by columnStart.
 */
#include "ui/scroll/scrollcolumns.h"

#include <algorithm>

#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/format/fmttemplates.h"
#include "ui/run/runstate.h"
#include "ui/scroll/scrolldraw.h"

namespace {

constexpr uint32_t kStateNoNavigation = 0x21000000;
constexpr int kKeyCtrlEnd = 373;
constexpr int kKeyCtrlHome = 375;
constexpr int kForward = 2;
constexpr int kBackward = 254;

bool enabled(const PanelField& f) {
  return !(f.kind & (kKindSkip | kKindHidden)) && !(f.state & kStateNoNavigation) && f.width > 0;
}

bool relativeColumns(const Panel& p) {
  return p.style & (kStyleListAutoColumns | kStyleListHeader);
}

// The template index of the row panel's current column, -1 when none.
int currentColumn(ScrollPanel* list) {
  // The row panel's current field points into the copies, so firstColumn is added to get back to
  // the template: copy 2 with firstColumn 4 is column 6.
  const Panel& row = list->list.rowPanel;
  if (!row.currentField || !row.fields) return -1;
  return static_cast<int>(row.currentField - row.fields) + list->list.firstColumn;
}

// From index along the links of direction, the first column that can
// take the focus; -1 when the walk finds none.
int walkToEnabled(ScrollPanel* list, int index, int direction) {
  const Panel& p = list->panel;
  // The step limit stops the walk when the links form a ring in which no column can take the
  // focus.
  for (int step = 0; step <= p.fieldCount; ++step) {
    if (index < 0 || index >= p.fieldCount) return -1;
    const PanelField& f = p.fields[index];
    if (enabled(f)) return index;
    index = direction == kBackward ? f.linkPrev : f.linkNext;
  }
  return -1;
}

bool shownWhole(ScrollPanel* list, int index) {
  const ScrollExt& s = list->list;
  const int at = index - s.firstColumn;
  if (at < 0 || at >= s.rowPanel.fieldCount) return false;
  // Only the last copy can be cut at the right edge, so it is the only one tested against lastCut.
  return !(s.lastCut && at == s.rowPanel.fieldCount - 1);
}

int columnUnderMouse(ScrollPanel* list) {
  const Panel& row = list->list.rowPanel;
  const int x = conInput().mouseX - row.x1;
  for (int i = 0; i < row.fieldCount; ++i) {
    const PanelField& f = row.fields[i];
    // The right edge is exclusive, so a click on the gap between two columns matches neither and
    // answers -1.
    if (x >= f.x && x < f.x + f.width) return i + list->list.firstColumn;
  }
  return -1;
}

}  // namespace

// Answers the total width for automatic columns, or -1 when the columns keep their own positions.
// Widths 5, 3 and 4 give starts 0, 6 and 10 and a total of 14: one cell separates neighbours and
// none follows the last.
int scrollLayoutColumns(ScrollPanel* list) {
  Panel& p = list->panel;
  for (int i = 0; i < p.fieldCount; ++i) p.fields[i].state &= ~kStateNoKeyboard;
  if (!(p.style & kStyleListAutoColumns)) {
    for (int i = 0; i < p.fieldCount; ++i) p.fields[i].columnStart = p.fields[i].x;
    return -1;
  }
  int start = 0, total = 0;
  for (int i = 0; i < p.fieldCount; ++i) {
    PanelField& f = p.fields[i];
    f.width = static_cast<int16_t>(fieldDisplayWidth(&f));
    // A column without width is marked as skipped, so that enabled passes over it in focus moves.
    if (f.width == 0) f.kind |= kKindSkip;
    f.columnStart = static_cast<int16_t>(start);
    // The links follow the columns from left to right.
    f.x = f.columnStart;
    total = start + f.width;
    start += f.width + 1;
  }
  return total;
}

// Rebuilds the copies from the template, so widths cut by an earlier call do not carry over. An
// index outside the columns falls back to 0, and without a column block nothing changes.
void scrollSetFirstColumn(ScrollPanel* list, int first) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  if (!s.columnBlock) return;
  PanelField* copies = s.columnBlock->columns();
  const int current = p.currentField ? static_cast<int>(p.currentField - p.fields) : -1;
  if (first < 0 || first >= p.fieldCount) first = 0;
  int count = 0;
  s.lastCut = 0;
  const bool relative = relativeColumns(p);
  const int base = p.fieldCount ? p.fields[first].columnStart : 0;
  for (int i = first; i < p.fieldCount; ++i) {
    PanelField copy = p.fields[i];
    if (relative) {
      const int start = copy.columnStart - base;
      if (start >= s.rowWidth) break;
      copy.x = static_cast<int16_t>(start);
      // Example: with row width 12 and starts 0, 6 and 10, the third column of width 4 would end
      // at 14, so its copy is cut to 2 and lastCut is set. The template keeps its full width.
      if (start + copy.width > s.rowWidth) {
        copy.width = static_cast<int16_t>(s.rowWidth - start);
        s.lastCut = 1;
        copies[count++] = copy;
        break;
      }
    }
    copies[count++] = copy;
  }
  s.firstColumn = static_cast<uint8_t>(first);
  s.rowPanel.fields = copies;
  s.rowPanel.fieldCount = static_cast<uint8_t>(count);
  const int at = current - first;
  // The pointer has to move to the new copies; it becomes null when the current column is outside
  // the part shown.
  s.rowPanel.currentField = current >= 0 && at >= 0 && at < count ? &copies[at] : nullptr;
}

// Looks only at width and the hidden bit, so unlike scrollNextEnabled it may answer a column that
// cannot take the focus.
int scrollFirstField(ScrollPanel* list) {
  const Panel& p = list->panel;
  for (int i = 0; i < p.fieldCount; ++i)
    if (p.fields[i].width > 0 && !(p.fields[i].kind & kKindHidden)) return i;
  return -1;
}

int scrollLastField(ScrollPanel* list) {
  const Panel& p = list->panel;
  for (int i = p.fieldCount - 1; i >= 0; --i)
    if (p.fields[i].width > 0 && !(p.fields[i].kind & kKindHidden)) return i;
  return -1;
}

int scrollNextEnabled(const PanelField* fields, int count) {
  for (int i = 0; i < count; ++i)
    if (enabled(fields[i])) return i;
  return -1;
}

// Finds the smallest first column with which column index still ends inside width. With starts 0,
// 6 and 10, column 2 ending at 14 and width 9, column 0 needs 14 cells and column 1 needs 8, so
// the answer is 1. A column wider than the space becomes the first itself.
int scrollFieldForWidth(ScrollPanel* list, int index, int width) {
  const Panel& p = list->panel;
  const int end = p.fields[index].columnStart + p.fields[index].width;
  for (int first = 0; first < index; ++first)
    if (end - p.fields[first].columnStart <= width) return first;
  return index;
}

// A column that starts left of the offset counts as not visible even if its right part would fit.
// The cut width is then 0; cutWidth may be null.
bool scrollCellVisible(int width, const PanelField* field, int offset, int* cutWidth) {
  const int start = field->columnStart - offset;
  const bool visible = start >= 0 && start < width && field->width > 0;
  if (cutWidth) *cutWidth = visible ? std::min<int>(field->width, width - start) : 0;
  return visible;
}

// Takes a template index but answers the index within the row panel, or -1 when no column could
// take the focus or it is not among the copies.
int scrollGoColumn(ScrollPanel* list, int index, int direction) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  const int target = walkToEnabled(list, index, direction);
  if (target < 0) return -1;
  // Set before the copies are rebuilt, because scrollSetFirstColumn derives the row panel's
  // current field from it.
  p.currentField = &p.fields[target];
  if (!shownWhole(list, target) && relativeColumns(p)) {
    const int first =
        target < s.firstColumn ? target : scrollFieldForWidth(list, target, s.rowWidth);
    scrollSetFirstColumn(list, first);
    scrollDrawHeader(list);
    scrollDrawRows(list);
  } else if (target < s.firstColumn) {
    scrollSetFirstColumn(list, target);
    scrollDrawRows(list);
  }
  const int at = target - s.firstColumn;
  if (at < 0 || at >= s.rowPanel.fieldCount) return -1;
  // Needed for the case without scrolling, where the copies were not rebuilt and still have the
  // old current field.
  s.rowPanel.currentField = &s.rowPanel.fields[at];
  return at;
}

const char* scrollColumnTitle(const PanelField& column) {
  if (column.att && column.att->hint) return column.att->hint;
  return column.hint ? column.hint : "";
}

int scrollColumnKey(ScrollPanel* list, int key) {
  Panel& p = list->panel;
  Panel& row = list->list.rowPanel;
  // A request on the row panel wins over one on the list, and both are cleared so that the other
  // does not act on a later key.
  const int requested = row.requestedField != kNoField ? row.requestedField : p.requestedField;
  if (requested != kNoField) {
    row.requestedField = p.requestedField = kNoField;
    p.style |= kStyleRowProc;
    return scrollGoColumn(list, requested, kForward);
  }
  const int current = currentColumn(list);
  const PanelField* f = current >= 0 ? &p.fields[current] : nullptr;
  switch (key) {
    case kKeyEnter:
      // An Enter made from a double click does not move to the next column.
      if (panelClickEnter()) return -1;
      [[fallthrough]];
    case kKeyTab:
    case kKeyRight:
    case kKeyCtrlRight:
      return f ? scrollGoColumn(list, f->linkNext, kForward) : -1;
    case kKeyShiftTab:
    case kKeyLeft:
    case kKeyCtrlLeft:
      return f ? scrollGoColumn(list, f->linkPrev, kBackward) : -1;
    case kKeyCtrlEnd:
      // Walks backwards from the last selectable column, so if that one cannot take the focus the
      // nearest one before it by the links does.
      return scrollGoColumn(list, p.lastSelectable, kBackward);
    case kKeyCtrlHome:
      return scrollGoColumn(list, p.firstSelectable, kForward);
    case kMouseMiddleDown:
    case kMouseLeftDown:
    case kMouseRightDown:
    case kMouseHeld: {
      const int under = columnUnderMouse(list);
      return under >= 0 ? scrollGoColumn(list, under, kForward) : -1;
    }
    default:
      return -1;
  }
}
