// The row table of a record list: loading, storing and freeing it, the
// current-record copy and the row callback over it.
#include <cstring>

#include "ui/panel/panelnew.h"
#include "ui/panel/uialloc.h"
#include "ui/records/scrollarray.h"

namespace {

bool insertMode = false;

std::size_t recordSize(const ScrollArray* list) {
  return static_cast<std::size_t>(list->array.recSize);
}

}  // namespace

// The owner gets a ScrollArray whose memory panelNewExtra allocated as one block: the panel, the
// scroll extension, then the area this list adds. Callbacks, record panels and the mark set are
// not set up here.
ScrollArray* scrollArrayNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                            int y2, const char* title, int rows, int rowX, int rowY, int rowWidth,
                            int rowHeight, int32_t recSize, int32_t maxRows) {
  // scrollArrayOf simply casts the Panel pointer, and the allocation only asks for
  // sizeof(ScrollArrayArea) extra bytes. Both hold only while array starts exactly where the
  // scroll extension ends.
  static_assert(offsetof(ScrollArray, array) == sizeof(Panel) + kListExtraSize,
                "the list's own area follows the scroll extension");
  if (recSize <= 0 || maxRows < 0) return nullptr;
  Panel* panel = panelNewExtra(flags, fieldCount, labelCount, x1, y1, x2, y2, 0, kNoField, rows,
                               rowX, rowY, rowWidth, rowHeight, sizeof(ScrollArrayArea));
  if (!panel) return nullptr;
  panel->title = title;
  ScrollArray* list = scrollArrayOf(panel);
  list->array.recSize = recSize;
  list->array.maxRows = maxRows;
  return list;
}

// The new table is built completely before the old one is touched, so a failure leaves the
// previous rows, cursor and marks as they were.
int scrollArrayLoad(ScrollArray* list, const void* records, int32_t* count) {
  ScrollArrayArea& a = list->array;
  if (!count || *count < 0 || *count > a.maxRows || (*count > 0 && !records)) return 1;
  // Sized for maxRows rather than *count, so the table need not move when rows are added. Only the
  // first *count slots are filled here.
  auto** table = static_cast<char**>(uiAlloc(sizeof(char*) * static_cast<std::size_t>(a.maxRows)));
  if (!table) return 1;
  for (int32_t i = 0; i < *count; ++i) {
    table[i] = static_cast<char*>(uiAlloc(recordSize(list)));
    // If the record for i = 2 cannot be allocated, table[1] and table[0] are freed, then the
    // table.
    if (!table[i]) {
      while (i > 0) uiFree(table[--i]);
      uiFree(table);
      return 1;
    }
    std::memcpy(table[i], static_cast<const char*>(records) + i * recordSize(list),
                recordSize(list));
  }
  // Must come before rowData is replaced, or it would free the new table instead of the old.
  scrollArrayFreeRows(list);
  ScrollExt& s = list->scroll.list;
  s.rowData = table;
  s.rowCount = *count;
  s.current = s.top = s.cursorRow = 0;
  // This keeps a pointer into the caller's own array, not a copy, so that array has to outlive the
  // list's use of the layout record.
  a.layout = a.rowFields = static_cast<char*>(const_cast<void*>(records));
  return 0;
}

// Changes still held in curRecord are not included; scrollArrayStoreCurrent has to run first. The
// list is empty afterwards.
void scrollArrayStore(ScrollArray* list, void* records, int32_t* count) {
  ScrollExt& s = list->scroll.list;
  char** rows = scrollArrayRows(list);
  for (int32_t i = 0; rows && i < s.rowCount; ++i)
    std::memcpy(static_cast<char*>(records) + i * recordSize(list), rows[i], recordSize(list));
  if (count) *count = s.rowCount;
  scrollArrayFreeRows(list);
}

void scrollArrayFreeRows(ScrollArray* list) {
  ScrollExt& s = list->scroll.list;
  char** rows = scrollArrayRows(list);
  for (int32_t i = 0; rows && i < s.rowCount; ++i) uiFree(rows[i]);
  uiFree(rows);
  s.rowData = nullptr;
  s.rowCount = 0;
  // Marks are keyed on record addresses, and a later allocation may reuse one, so they cannot
  // outlive the records.
  markClear(list->array.marks);
}

void scrollArrayLoadCurrent(ScrollArray* list) {
  const ScrollExt& s = list->scroll.list;
  // An empty list has current 0 and rowCount 0, so the upper bound test stops it before the table
  // is read.
  if (!list->array.curRecord || s.current < 0 || s.current >= s.rowCount) return;
  std::memcpy(list->array.curRecord, scrollArrayRows(list)[s.current], recordSize(list));
  list->array.loadedRow = s.current;
}

// Writes to the row at current, not to loadedRow, so it has to run before the cursor moves.
void scrollArrayStoreCurrent(ScrollArray* list) {
  const ScrollExt& s = list->scroll.list;
  if (list->array.curRecord && s.current >= 0 && s.current < s.rowCount)
    std::memcpy(scrollArrayRows(list)[s.current], list->array.curRecord, recordSize(list));
}

// Compares all recSize bytes, so a difference in padding or behind a text's terminator also counts
// as a change.
int scrollArrayCurrentChanged(ScrollArray* list) {
  const ScrollExt& s = list->scroll.list;
  if (!list->array.curRecord || s.current < 0 || s.current >= s.rowCount) return 0;
  return std::memcmp(list->array.curRecord, scrollArrayRows(list)[s.current], recordSize(list)) !=
         0;
}

namespace {

// Setting and clearing ignore the style; only this test looks at it, so a flag set outside marking
// style reads as 0.
int flagInMarking(ScrollArray* list, uint8_t flag) {
  return (list->scroll.panel.style & kStyleMarking) && (list->array.listFlags & flag) ? 1 : 0;
}

}  // namespace

int scrollArrayNewDone(ScrollArray* list) { return flagInMarking(list, kArrayNewDone); }
void scrollArraySetNewDone(ScrollArray* list) { list->array.listFlags |= kArrayNewDone; }
void scrollArrayClearNewDone(ScrollArray* list) { list->array.listFlags &= ~kArrayNewDone; }
int scrollArrayEditDone(ScrollArray* list) { return flagInMarking(list, kArrayEditDone); }
void scrollArraySetEditDone(ScrollArray* list) { list->array.listFlags |= kArrayEditDone; }
void scrollArrayClearEditDone(ScrollArray* list) { list->array.listFlags &= ~kArrayEditDone; }

bool scrollArrayInInsertMode() { return insertMode; }
void scrollArraySetInsertMode(bool on) { insertMode = on; }
