// The row procedure of a record list.
#include "console/msgbox.h"
#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/records/arrayprocs.h"
#include "ui/records/arrayrows.h"
#include "ui/records/arraysearch.h"
#include "ui/records/arraytexts.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrolldraw.h"

namespace {

constexpr int kFocusMove = 525;

ScrollArray* listOf(Panel* rowPanel) {
  return reinterpret_cast<ScrollArray*>(scrollOfRow(rowPanel));
}

bool movementKey(int key) {
  switch (key) {
    case kKeyUp:
    case kKeyPgUp:
    case kKeyDown:
    case kKeyPgDn:
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
      return true;
    default:
      return false;
  }
}

// Both ends of the row count as inside and x plays no part: with y1 = y2 = 5 a click at y 5 stays
// on the row in any column, one at y 6 leaves it.
bool clickOffCursorRow(ScrollArray* list, int key) {
  if (key != kMouseLeftDown && key != kMouseHeld) return false;
  int x = 0, y = 0;
  conGetMousePos(&x, &y);
  const Panel& row = list->scroll.list.rowPanel;
  return y < row.y1 || y > row.y2;
}

// After the list lost its last row: a new record when adding is allowed;
// the key negated ends a list that stays empty.
int afterEmptied(ScrollArray* list, int key) {
  if (list->scroll.list.rowCount > 0) return 0;
  // scrollArrayInsertNew does nothing when adding is off, so the count is read again: after a
  // deletion with 322 a list still empty gives -322.
  scrollArrayInsertNew(list);
  return list->scroll.list.rowCount > 0 ? 0 : -key;
}

int editRow(ScrollArray* list) {
  ScrollArrayArea& a = list->array;
  if (!a.editPanel) return kKeyEnter;
  // The row is left while kArrayInList is still set, so the message goes to the list row; clearing
  // the flag below sends later leave and enter messages to the edit panel.
  if (!scrollArrayLeaveRow(list)) return 0;
  scrollFillCurrent(&list->scroll);
  scrollArrayLoadCurrent(list);
  a.listFlags &= ~(kArrayInList | kArrayEditDone);
  panelRun(a.editPanel);
  a.listFlags |= kArrayInList;
  scrollDrawRows(&list->scroll);
  // The edit panel can delete the last row, so the count is checked before the current row is
  // loaded.
  if (const int end = afterEmptied(list, kKeyEnter)) return end;
  scrollArrayLoadCurrent(list);
  return 0;
}

int endList(ScrollArray* list) {
  if (!scrollArrayLeaveRow(list)) return kKeyEsc;
  int keep = 0;
  // Outside insert mode onSaveEdit is asked even about an unchanged record. In insert mode a
  // changed record goes through onSaveNew, and an untouched one is dropped without onDelete, as
  // scrollArrayDeleteRow skips it there.
  if (!scrollArrayInInsertMode()) {
    keep = list->array.onSaveEdit ? list->array.onSaveEdit(list) : 0;
    if (keep == 0 && scrollArrayCurrentChanged(list)) scrollArrayStoreCurrent(list);
  } else if (scrollArrayCurrentChanged(list)) {
    keep = scrollArraySaveLeaving(list);
  } else {
    scrollArrayDeleteRow(list);
  }
  if (keep == 0) {
    scrollArraySetInsertMode(false);
    return -kKeyEsc;
  }
  scrollArrayReenter(list);
  return 1;
}

int deleteRow(ScrollArray* list) {
  if (list->scroll.list.rowCount <= 0 || msgAsk(scrollArrayText(kPromptDelete), 0, -1, -1) != 1)
    return 0;
  if (scrollArrayDeleteRow(list) != 0) return 0;
  scrollDrawRows(&list->scroll);
  if (list->array.runFlags & kArrayKeepEmpty) return 0;
  return afterEmptied(list, kKeyDelete);
}

int addRow(ScrollArray* list) {
  if (!scrollArrayLeaveRow(list)) return 0;
  if (scrollArraySaveLeaving(list) != 0) {
    scrollArrayReenter(list);
    return 1;
  }
  scrollArraySetInsertMode(false);
  if (scrollArrayInsertNew(list) == 0) {
    // Without a new-record panel the new row is typed in the list itself, so it must be entered
    // here.
    if (!(list->array.listFlags & kArrayNewDone) || !list->array.newPanel) scrollArrayReenter(list);
    return 1;
  }
  scrollArrayLoadCurrent(list);
  scrollArrayReenter(list);
  return kKeyAdd;
}

int moveFromRow(ScrollArray* list, int key) {
  if (!scrollArrayLeaveRow(list)) return 0;
  if (scrollArraySaveLeaving(list) != 0) {
    scrollFillCurrent(&list->scroll);
    scrollArrayReenter(list);
    return 1;
  }
  // Insert mode ends only after the save, which uses it to choose onSaveNew; the next row is then
  // treated as an existing record.
  scrollArraySetInsertMode(false);
  scrollArrayLoadCurrent(list);
  return key;
}

}  // namespace

int scrollArrayRowProc(Panel* rowPanel, int key) {
  ScrollArray* list = listOf(rowPanel);
  if (key != kFocusMove && key != kRowEnter && key != kRowLeave)
    list->scroll.panel.style &= ~kStyleRowProc;
  switch (key) {
    case kKeyEnter:
      return editRow(list);
    case kKeyEsc:
      return endList(list);
    case kKeySearchColumn:
      return scrollArraySearchKey(rowPanel, key);
    case kKeyDelete:
      return deleteRow(list);
    case kKeyAdd:
      return addRow(list);
    default:
      break;
  }
  if (movementKey(key) || clickOffCursorRow(list, key)) return moveFromRow(list, key);
  return key;
}
