/*
 * Changes the rows of a record list and settles what happens to the record being edited when the
 * user leaves it. The table holds pointers to records, while typing goes into curRecord; a row is
 * left, its copy saved or dropped, the table changed, and then the new current row loaded into the
 * copy. Two states steer this: insert mode picks the new-record or the edit side, and kArrayInList
 * tells whether messages go to the list or to a record panel. Functions that can be refused answer
 * non-zero, except scrollArrayLeaveRow, where 0 is the refusal.
 */
#include "ui/records/arrayrows.h"

#include <cstring>

#include "ui/engine/paneldraw.h"
#include "ui/panel/uialloc.h"
#include "ui/records/scrollmarks.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrows.h"
#include "ui/scroll/scrollsettings.h"

namespace {

// Set when the new row in insert mode was written back from its copy, so
// that an unchanged copy afterwards does not count as an untouched row.
bool newStored = false;

enum InsertAnswer { kInsertCancel = 0, kInsertKeep = 1, kInsertToEndFromTop = 2, kInsertToEnd = 3 };

void moveRows(char** rows, int32_t to, int32_t from, int32_t count) {
  if (count > 0)
    std::memmove(rows + to, rows + from, sizeof(char*) * static_cast<std::size_t>(count));
}

// The view put around current: top never passes it and the cursor stays
// among the visible rows.
void followCurrent(ScrollExt& s) {
  // With 10 visible rows, top 0 and current 12, top becomes 3 and cursorRow 9, the last visible
  // line.
  if (s.top > s.current) s.top = s.current;
  if (s.rows > 0 && s.current - s.top >= s.rows) s.top = s.current - s.rows + 1;
  if (s.top < 0) s.top = 0;
  s.cursorRow = s.current - s.top;
}

// The current row taken out of the table, its mark and record freed.
void removeCurrent(ScrollArray* list) {
  ScrollExt& s = list->scroll.list;
  char** rows = scrollArrayRows(list);
  // The mark is removed first, while the slot still holds this record's pointer; after the shift
  // it holds the next one.
  markRemove(&rows[s.current], list->array.marks);
  uiFree(rows[s.current]);
  moveRows(rows, s.current, s.current + 1, s.rowCount - s.current - 1);
  rows[--s.rowCount] = nullptr;
  // Removing row 4 of rows 0 to 4 leaves current at 3. When the only row goes, current stays 0
  // with rowCount 0, so callers have to look at the count.
  if (s.current >= s.rowCount && s.current > 0) --s.current;
  followCurrent(s);
  scrollShowMarkCount(list);
}

void firstFieldCurrent(Panel* panel) {
  if (panel && panel->fieldCount > 0 && panel->firstSelectable < panel->fieldCount)
    panel->currentField = &panel->fields[panel->firstSelectable];
}

}  // namespace

int scrollArrayInsertRow(ScrollArray* list) {
  ScrollExt& s = list->scroll.list;
  ScrollArrayArea& a = list->array;
  if (!s.rowData || s.rowCount >= a.maxRows) return 1;
  auto* record = static_cast<char*>(uiAlloc(static_cast<std::size_t>(a.recSize)));
  if (!record) return 1;
  char** rows = scrollArrayRows(list);
  // Clamped to 0..rowCount: with 5 rows, current 7 appends at 5.
  const int32_t at = s.current < 0 ? 0 : s.current > s.rowCount ? s.rowCount : s.current;
  const int32_t oldTop = s.top, oldCursorRow = s.cursorRow, oldCurrent = s.current;
  moveRows(rows, at + 1, at, s.rowCount - at);
  rows[at] = record;
  ++s.rowCount;
  s.current = at;
  newStored = false;
  // The row is in the table and current before the callback runs, so onInsert can fill the record
  // in place.
  const int answer = a.onInsert ? a.onInsert(list) : kInsertKeep;
  if (answer == kInsertCancel) {
    moveRows(rows, at, at + 1, s.rowCount - at - 1);
    rows[--s.rowCount] = nullptr;
    uiFree(record);
    s.current = oldCurrent;
    s.top = oldTop;
    s.cursorRow = oldCursorRow;
    return 1;
  }
  if (answer == kInsertToEndFromTop || answer == kInsertToEnd) {
    // With 12 rows, 10 of them visible, and top 8, kInsertToEnd keeps top at 8, while this reset
    // makes it 2.
    if (answer == kInsertToEndFromTop) s.current = s.top = s.cursorRow = 0;
    moveRows(rows, at, at + 1, s.rowCount - at - 1);
    rows[s.rowCount - 1] = record;
    s.current = s.rowCount - 1;
  }
  followCurrent(s);
  if (a.listFlags & kArrayInList) firstFieldCurrent(a.newPanel);
  scrollArrayLoadCurrent(list);
  return 0;
}

int scrollArrayInsertNew(ScrollArray* list) {
  ScrollArrayArea& a = list->array;
  if (!(a.listFlags & kArrayAdding)) return 1;
  scrollArraySetInsertMode(true);
  const int inserted = scrollArrayInsertRow(list);
  if (inserted != 0 || !a.newPanel) {
    // On success without a panel insert mode stays on, so that leaving the row later saves it as a
    // new one.
    if (inserted != 0) scrollArraySetInsertMode(false);
    scrollDrawRows(&list->scroll);
    return inserted;
  }
  scrollFillCurrent(&list->scroll);
  scrollDrawRows(&list->scroll);
  a.listFlags &= ~(kArrayInList | kArrayNewDone);
  panelRun(a.newPanel);
  a.listFlags |= kArrayInList;
  if (list->scroll.list.rowCount > 0 && scrollArrayInInsertMode() && !newStored) {
    if (scrollArrayCurrentChanged(list)) {
      scrollArrayStoreCurrent(list);
    } else {
      removeCurrent(list);
    }
  }
  scrollArraySetInsertMode(false);
  scrollArrayLoadCurrent(list);
  scrollDrawRows(&list->scroll);
  return list->scroll.list.rowCount > 0 ? 0 : 1;
}

int scrollArrayDeleteRow(ScrollArray* list) {
  ScrollExt& s = list->scroll.list;
  ScrollArrayArea& a = list->array;
  Panel& panel = list->scroll.panel;
  if (s.rowCount <= 0) return 1;
  if (!scrollArrayInInsertMode()) {
    panel.style |= kStyleRowDeleting;
    if (a.editPanel) a.editPanel->style |= kStyleLeaving;
    const bool left = scrollArrayLeaveRow(list) != 0;
    // onDelete is asked only once the leave is accepted; after a refused leave the row is still
    // entered and needs no enter message.
    if (!left || (a.onDelete && a.onDelete(list) != 0)) {
      panel.style &= ~kStyleRowDeleting;
      if (left) scrollArrayReenter(list);
      return 1;
    }
  }
  removeCurrent(list);
  panel.style &= ~kStyleRowDeleting;
  scrollArraySetInsertMode(false);
  scrollArrayLoadCurrent(list);
  return 0;
}

Panel* scrollArrayRecordPanel(ScrollArray* list) {
  return scrollArrayInInsertMode() ? list->array.newPanel : list->array.editPanel;
}

int scrollArrayLeaveRow(ScrollArray* list) {
  if (list->scroll.list.rowCount <= 0) return 1;
  Panel* record = scrollArrayRecordPanel(list);
  if ((list->array.listFlags & kArrayInList) || !record || !record->proc)
    return scrollLeaveRowCheck(&list->scroll);
  if (record->proc(record, kRowLeave) != kRowLeave) return 0;
  list->scroll.panel.style |= kStyleRowLeft;
  // This second answer can enter the row again but not undo the leave: the result stays 1.
  if (record->proc(record, kRowLeft) != kRowLeft && scrollReenterRow())
    record->proc(record, kRowEnter);
  return 1;
}

void scrollArrayReenter(ScrollArray* list) {
  Panel* record = scrollArrayRecordPanel(list);
  if ((list->array.listFlags & kArrayInList) || !record || !record->proc) {
    scrollEnterRowMsg(&list->scroll);
    return;
  }
  list->scroll.panel.style &= ~kStyleRowLeft;
  record->proc(record, kRowEnter);
}

int scrollArraySaveLeaving(ScrollArray* list) {
  if (!scrollArrayCurrentChanged(list)) return 0;
  const ScrollArrayFn save =
      scrollArrayInInsertMode() ? list->array.onSaveNew : list->array.onSaveEdit;
  if (save && save(list) != 0) return 1;
  // Stored after the callback, which thus finds the new values in curRecord and the old ones in
  // the row; a refusal leaves the row unwritten.
  scrollArrayStoreCurrent(list);
  if (scrollArrayInInsertMode()) newStored = true;
  return 0;
}
