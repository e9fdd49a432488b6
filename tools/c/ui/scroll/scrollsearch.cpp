/*
 * Keeps one search text for the whole process and tests the list's rows against it as each
 * character arrives. scrollQuickSearch makes a row current, lets the row callback run and compares
 * the column's value; moveTo then changes cursor and view. While rows are tried, s.current is only
 * borrowed and has to be put back.
 */
#include "ui/scroll/scrollsearch.h"

#include <cstring>

#include "core/cpcase.h"
#include "core/fieldtype.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrows.h"

namespace {

constexpr std::size_t kSearchSize = 512;
char searchText[kSearchSize];
std::size_t searchLength = 0;

// These codes leave the search text standing, so the row messages sent between two typed letters
// do not end a search.
bool passesUnchanged(int key) {
  return key == 512 || key == 525 || (key >= kRowEnter && key <= kRowLeft);
}

bool searchChar(int key) { return key > 0 && key < 256 && (cpIsIdentCharDef(key) || key == '.'); }

// The value begins with the search text, case folded, "~" marks skipped.
bool matches(const PanelField& column) {
  const char* value = static_cast<const char*>(column.value);
  if (!value) return false;
  const std::size_t size = column.length > 0 ? static_cast<std::size_t>(column.length) : 0;
  std::size_t i = 0;
  // Only j moves over a "~": for the value "~File" and the text "fi", j reaches 3 while i reaches
  // 2, a match. A value that ends early leaves i short and fails.
  for (std::size_t j = 0; i < searchLength && j < size && value[j]; ++j) {
    if (value[j] == '~') continue;
    if (cpToUpperDef(static_cast<uint8_t>(value[j])) !=
        cpToUpperDef(static_cast<uint8_t>(searchText[i])))
      return false;
    ++i;
  }
  return i == searchLength;
}

void dropLast() { searchText[--searchLength] = '\0'; }

// The cursor to a found row: its old row drawn without the cursor, or all
// rows when the view has to move.
void moveTo(ScrollPanel* list, int index) {
  ScrollExt& s = list->list;
  const int oldIndex = s.current, oldRow = s.cursorRow;
  s.current = index;
  if (index >= s.top && index < s.top + s.rows) {
    s.cursorRow = index - s.top;
    scrollDrawRowAt(list, oldIndex, oldRow);
  } else {
    // The view moves just far enough: with 10 rows and top 0, index 14 gives top 5 and cursor row
    // 9; with top 8, index 3 gives top 3 and cursor row 0.
    s.top = index < s.top ? index : index - s.rows + 1;
    s.cursorRow = index - s.top;
    scrollDrawRows(list);
    s.redrawFlag = 1;
  }
  scrollFillCurrent(list);
  scrollPlaceRow(list, s.cursorRow);
}

}  // namespace

void scrollClearSearch() {
  searchLength = 0;
  searchText[0] = '\0';
}

int scrollQuickSearch(ScrollPanel* list, int key) {
  if (passesUnchanged(key)) return key;
  if (!searchChar(key)) {
    scrollClearSearch();
    return key;
  }
  ScrollExt& s = list->list;
  const Panel& row = s.rowPanel;
  // One byte is kept for the closing zero. A key passed on here leaves the text as it was.
  if (searchLength + 1 >= kSearchSize || s.rowCount <= 0 || !row.currentField) return key;
  // The row panel's fields start at the first visible column, so its third field with firstColumn
  // 2 is column 4 of the list.
  const PanelField& column = list->panel.fields[(row.currentField - row.fields) + s.firstColumn];
  searchText[searchLength++] = static_cast<char>(key);
  searchText[searchLength] = '\0';
  const int start = s.current;
  for (int n = 0; n < s.rowCount; ++n) {
    // The cursor row is tried first, so a longer text that still fits stays there; with 5 rows and
    // start 3 the order is 3, 4, 0, 1, 2.
    s.current = (start + n) % s.rowCount;
    if (s.rowCallback) s.rowCallback(list);
    if (!matches(column)) continue;
    const int found = s.current;
    // The old row must be current again before it is left, and moveTo reads it from here as the
    // row to redraw.
    s.current = start;
    if (found == start) return 0;
    // A row that refuses to be left ends the search as if nothing matched: the new character is
    // dropped and the key passed on.
    if (!(list->panel.style & kStyleMarking) && !scrollLeaveRowCheck(list)) break;
    moveTo(list, found);
    return 0;
  }
  dropLast();
  s.current = start;
  scrollFillCurrent(list);
  return key;
}
