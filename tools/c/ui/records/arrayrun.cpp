/*
 * Opens a record list, runs its loop and closes it again. Preparing points the fields of the
 * record panels from the layout record into curRecord, drawing moves the column fields from row to
 * row, and closing brings both back to the layout before the copy is freed. The run functions
 * differ in whether adding is allowed and in what they do with an empty list; they close the list
 * once preparing has succeeded, while a failed prepare cleans up after itself.
 */
#include "ui/records/arrayrun.h"

#include "ui/dialog/msgboxes.h"
#include "ui/engine/captions.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/uialloc.h"
#include "ui/records/arrayfields.h"
#include "ui/records/arrayprocs.h"
#include "ui/records/arrayrows.h"
#include "ui/records/arraytexts.h"
#include "ui/records/scrollarray.h"
#include "ui/records/scrollmarks.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kCaptionWidth = 3;

int frameKind(const Panel& panel) { return (panel.flags >> 8) & 0xFF; }

// The count caption goes in the bottom frame line, which the header rows
// reach only when they fill the panel.
bool wantsCountCaption(ScrollArray* list) {
  const Panel& panel = list->scroll.panel;
  const ScrollExt& s = list->scroll.list;
  // With y1 2, rowY 3 and 10 rows of height 1 the sum is 15: a panel with y2 15 is filled, one
  // with y2 16 is not.
  const bool fills =
      (panel.style & kStyleListFullHeight) || panel.y1 + s.rowY + s.rows * s.rowHeight >= panel.y2;
  return list->array.marks && (panel.style & kStyleListHeader) && fills &&
         frameKind(panel) != kFrameSingleMark && s.rows > 2;
}

void attachRecordPanel(Panel* panel, ScrollArray* list, PanelProc proc) {
  if (!panel) return;
  panel->proc = proc;
  panel->userData = reinterpret_cast<intptr_t>(list);
  scrollArrayPointFields(panel, list->array.layout, list->array.curRecord, list->array.recSize);
}

int runPrepared(ScrollArray* list, bool evenEmpty) {
  if (scrollArrayPrepare(list) != 0) return 1;
  // The new record is entered before the loop, and the count is read again afterwards because the
  // user may have left without one.
  if (!evenEmpty && list->scroll.list.rowCount == 0) scrollArrayInsertNew(list);
  const int result = evenEmpty || list->scroll.list.rowCount > 0 ? scrollLoop(&list->scroll) : 0;
  scrollArrayClose(list);
  return result;
}

}  // namespace

int scrollArrayPrepare(ScrollArray* list) {
  ScrollArrayArea& a = list->array;
  ScrollExt& s = list->scroll.list;
  Panel& panel = list->scroll.panel;
  if (!a.curRecord) a.curRecord = static_cast<char*>(uiAlloc(static_cast<std::size_t>(a.recSize)));
  if (!a.curRecord) return 1;
  attachRecordPanel(a.newPanel, list, scrollArrayNewPanelProc);
  attachRecordPanel(a.editPanel, list, scrollArrayEditPanelProc);
  if (!s.rowProc) s.rowProc = scrollArrayRowProc;
  if (!s.rowCallback) s.rowCallback = scrollArrayFillRow;
  panel.style |= kStyleMarking;
  if (wantsCountCaption(list) && (panel.ext || panelAllocExt(&panel)) &&
      !captionFind(&panel.ext->captions, kMarkCaption))
    panelAddCaption(&panel, kMarkCaption, kCaptionWidth, false, false);
  s.current = s.top = s.cursorRow = 0;
  // No row has number -1, so scrollArrayFillRow will not take the copy for an already loaded row.
  a.loadedRow = -1;
  scrollArraySetNextText(nullptr);
  scrollArraySetInsertMode(false);
  scrollMarksInstall(list);
  if (scrollPrepare(&list->scroll, 1) != 0) {
    scrollArrayClose(list);
    return 1;
  }
  scrollArrayLoadCurrent(list);
  scrollShowMarkCount(list);
  a.listFlags |= kArrayInList;
  return 0;
}

void scrollArrayClose(ScrollArray* list) {
  ScrollArrayArea& a = list->array;
  if (!a.curRecord) return;
  if (list->scroll.list.columnBlock) scrollClose(&list->scroll);
  scrollMarksRelease(list);
  // rowFields is the record the columns point into: with it at 5000 and the layout at 1000, a
  // field at 5012 goes back to 1012. This must come before the rows or the copy are freed, as the
  // fields would otherwise point into freed memory.
  scrollArrayPointFields(&list->scroll.panel, a.rowFields, a.layout, a.recSize);
  if (a.rowFields) a.rowFields = a.layout;
  scrollArrayPointFields(a.newPanel, a.curRecord, a.layout, a.recSize);
  scrollArrayPointFields(a.editPanel, a.curRecord, a.layout, a.recSize);
  scrollArraySetInsertMode(false);
  uiFree(a.curRecord);
}

int scrollArrayView(ScrollArray* list) {
  // With this off scrollArrayInsertNew refuses, so 323 adds no row in a viewed list.
  list->array.listFlags &= ~kArrayAdding;
  if (scrollArrayPrepare(list) != 0) return 1;
  int result = 0;
  if (list->scroll.list.rowCount > 0) {
    result = scrollLoop(&list->scroll);
  } else {
    msgBox(scrollArrayText(kPromptNoRows));
  }
  scrollArrayClose(list);
  return result;
}

int scrollArrayRun(ScrollArray* list) {
  list->array.listFlags |= kArrayAdding;
  return runPrepared(list, false);
}

int scrollArrayRunEmpty(ScrollArray* list) {
  list->array.listFlags |= kArrayAdding;
  list->array.runFlags |= kArrayKeepEmpty;
  return runPrepared(list, true);
}

int scrollArrayEdit(ScrollArray* list, void* records, int32_t* count) {
  if (scrollArrayLoad(list, records, count) != 0) return 1;
  const int result = scrollArrayRun(list);
  // Called whatever the run answered; only a failed load skips it.
  scrollArrayStore(list, records, count);
  return result;
}

void scrollArrayFree(ScrollArray* list) {
  if (!list) return;
  // Closed first, because the columns may still point into a row that scrollArrayFreeRows is about
  // to free.
  scrollArrayClose(list);
  scrollArrayFreeRows(list);
  markSetFree(list->array.marks);
  list->array.marks = nullptr;
  scrollFree(&list->scroll);
}
