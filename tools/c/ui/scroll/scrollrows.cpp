/*
 * Two style bits record whether the cursor row is entered or left, and the row procedure is told
 * around each change of them; its answer can hold the cursor on its row.
 */
#include "ui/scroll/scrollrows.h"

#include "ui/scroll/scrollsettings.h"

namespace {

int toRowProc(ScrollPanel* list, int code) {
  PanelProc proc = list->list.rowProc;
  // Without a row procedure the code itself comes back, which scrollLeaveRow reads as consent, so
  // such a row can be left.
  return proc ? proc(&list->list.rowPanel, code) : code;
}

}  // namespace

void scrollEnterRow(ScrollPanel* list) {
  list->panel.style = (list->panel.style | kStyleRowEntered) & ~kStyleRowLeft;
  toRowProc(list, kRowEnter);
}

void scrollEnterRowMsg(ScrollPanel* list) {
  toRowProc(list, kRowMoved);
  scrollEnterRow(list);
}

int scrollLeaveRow(ScrollPanel* list) {
  if (toRowProc(list, kRowLeave) != kRowLeave) return 0;
  list->panel.style = (list->panel.style | kStyleRowLeft) & ~kStyleRowEntered;
  // The row already counts as left here, so entering it again has to go through scrollEnterRow to
  // swap the two bits back.
  if (toRowProc(list, kRowLeft) != kRowLeft && scrollReenterRow()) {
    // The procedure wants its row back: it stays the cursor row.
    scrollEnterRow(list);
    return 0;
  }
  return 1;
}

int scrollLeaveRowCheck(ScrollPanel* list) {
  const uint32_t style = list->panel.style;
  if (list->list.rowCount <= 0 || !list->list.rowProc || !(style & kStyleRowEntered) ||
      (style & kStyleRowLeft))
    return 1;
  return scrollLeaveRow(list);
}
