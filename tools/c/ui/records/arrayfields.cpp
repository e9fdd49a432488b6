// Where the fields of a record list point: the columns into the record of
// the row being drawn, the record panels into the current-record copy.
#include "ui/records/arrayfields.h"

#include "ui/records/scrollarray.h"

void scrollArrayPointFields(Panel* panel, char* from, char* to, int32_t size) {
  if (!panel || !from || !to || from == to) return;
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& f = panel->fields[i];
    char* value = static_cast<char*>(f.value);
    if (value >= from && value < from + size) f.value = to + (value - from);
  }
}

int scrollArrayFillRow(ScrollPanel* scroll) {
  auto* list = reinterpret_cast<ScrollArray*>(scroll);
  ScrollArrayArea& a = list->array;
  const ScrollExt& s = scroll->list;
  if (s.current < 0 || s.current >= s.rowCount) return 0;
  // The cursor row shows and edits the copy; the copy follows the cursor
  // except while a new record is typed into it.
  const bool cursorRow = a.curRecord && s.current == s.top + s.cursorRow;
  if (cursorRow && !scrollArrayInInsertMode() && a.loadedRow != s.current)
    scrollArrayLoadCurrent(list);
  char* record = cursorRow ? a.curRecord : scrollArrayRows(list)[s.current];
  scrollArrayPointFields(&scroll->panel, a.rowFields, record, a.recSize);
  if (a.rowFields) a.rowFields = record;
  return 0;
}
