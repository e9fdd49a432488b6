// The procedures of a record list's new-record and edit panels.
#include "console/msgbox.h"
#include "ui/con/keycodes.h"
#include "ui/engine/paneldraw.h"
#include "ui/panel/panelext.h"
#include "ui/records/arrayprocs.h"
#include "ui/records/arrayrows.h"
#include "ui/records/arraytexts.h"
#include "ui/run/panelfocus.h"
#include "ui/scroll/scrolldraw.h"

namespace {

ScrollArray* listOf(Panel* panel) { return reinterpret_cast<ScrollArray*>(panel->userData); }

// The next new row put in the panel after the one entered was saved.
int nextNewRow(Panel* panel, ScrollArray* list) {
  // An untouched new row stays in the panel, so pressing 323 again and again cannot pile up
  // untouched rows.
  if (!scrollArrayCurrentChanged(list)) return 1;
  // The save has to come first: scrollArrayInsertRow loads the next row into curRecord, over what
  // was typed. When the save is refused, || skips the insert and the user stays on the entered
  // record.
  if (scrollArraySaveLeaving(list) != 0 || scrollArrayInsertRow(list) != 0) {
    scrollArrayReenter(list);
    return 1;
  }
  scrollFillCurrent(&list->scroll);
  panelFreeFieldData(panel, -1);
  panelRedrawFields(panel);
  return kKeyAdd;
}

}  // namespace

int scrollArrayNewPanelProc(Panel* panel, int key) {
  ScrollArray* list = listOf(panel);
  switch (key) {
    case kKeyEsc:
      // The leave comes back to this procedure as kRowLeave, as kArrayInList is off while the
      // panel runs; the default branch returns the key unchanged, which scrollArrayLeaveRow takes
      // as consent.
      if (!scrollArrayLeaveRow(list)) return 1;
      if (scrollArraySaveLeaving(list) != 0) {
        scrollArrayReenter(list);
        return 1;
      }
      return -kKeyEsc;
    case kKeyAdd:
      return nextNewRow(panel, list);
    case kProcLoopStart:
      if (list->scroll.list.rowProc)
        list->scroll.list.rowProc(&list->scroll.list.rowPanel, kRowMoved);
      return key;
    case kProcLoopEnd:
      // addRow reads this flag to decide whether it must enter the row again itself.
      list->array.listFlags |= kArrayNewDone;
      return key;
    default:
      panelRedrawFields(panel);
      return key;
  }
}

int scrollArrayEditPanelProc(Panel* panel, int key) {
  ScrollArray* list = listOf(panel);
  switch (key) {
    case kKeyEsc:
      if (panelSendLeave(panel) == 0) return 0;
      if (scrollArraySaveLeaving(list) != 0) {
        panelSendEnter(panel);
        return 1;
      }
      return -kKeyEsc;
    case kKeyDelete:
      if (list->scroll.list.rowCount <= 0 || msgAsk(scrollArrayText(kPromptDelete), 0, -1, -1) != 1)
        return 0;
      // No leave is sent before this, since scrollArrayDeleteRow sends its own before onDelete is
      // asked.
      if (scrollArrayDeleteRow(list) == 0) return -kKeyDelete;
      panelSendEnter(panel);
      return 1;
    case kProcLoopEnd:
      list->array.listFlags |= kArrayEditDone;
      return key;
    default:
      panelRedrawFields(panel);
      return key;
  }
}
