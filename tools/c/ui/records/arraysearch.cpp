/*
 * Asks for a value and moves the cursor to the next row whose current column matches it. The row
 * is left first, then the prompt fills searchBuffer, the scan steps s.current through the rows and
 * refills the column fields for each, and the test reads the value through the column's field; at
 * the end the row then current is entered. Tests answer 0 for a match. The buffer and searchField
 * outlive a search, so the last value is offered again for the same field.
 */
#include "ui/records/arraysearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fieldtype.h"
#include "ui/con/keycodes.h"
#include "ui/data/filter/filtervalues.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/statline.h"
#include "ui/field/valtotext.h"
#include "ui/field/valtypesize.h"
#include "ui/records/arrayrows.h"
#include "ui/records/arraytexts.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/term/uiwalkhook.h"

namespace {

constexpr int kSearchInputMax = kSearchBufferSize - 1;

// The last value searched for and the field it was typed for.
char searchBuffer[kSearchBufferSize];
const PanelField* searchField = nullptr;

}  // namespace

PanelField* scrollArrayCurrentColumn(ScrollArray* list) {
  Panel& panel = list->scroll.panel;
  const Panel& row = list->scroll.list.rowPanel;
  if (!row.currentField || panel.fieldCount == 0) return nullptr;
  // The row panel may use the list panel's own fields; otherwise it has an array of its own
  // starting at firstColumn, and with firstColumn 3 its second field has index 4.
  if (row.fields >= panel.fields && row.fields < panel.fields + panel.fieldCount)
    return row.currentField;
  const long index = list->scroll.list.firstColumn + (row.currentField - row.fields);
  return index >= 0 && index < panel.fieldCount ? &panel.fields[index] : nullptr;
}

int scrollSearchRows(ScrollArray* list, FilterCond* condition, ScrollSearchTest test) {
  ScrollExt& s = list->scroll.list;
  if (s.rowCount <= 0) return 1;
  const int32_t start = s.current;
  uiWalkHook(1);
  // The start row is not tested: with 5 rows and start 3 the order is 4, 0, 1, 2, and a list of
  // one row finds nothing.
  for (int32_t step = 1; step < s.rowCount; ++step) {
    s.current = (start + step) % s.rowCount;
    // The refill comes before the test since scrollSearchTestCell reads the column's value
    // pointer, not the record passed to it.
    scrollFillCurrent(&list->scroll);
    if (test(scrollArrayRows(list)[s.current], condition) == 0) {
      uiWalkHook(0);
      s.top = s.current;
      s.cursorRow = 0;
      return 0;
    }
  }
  uiWalkHook(0);
  s.current = start;
  scrollFillCurrent(&list->scroll);
  return 1;
}

int scrollSearchRowsMsg(ScrollArray* list, FilterCond* condition, ScrollSearchTest test) {
  StatLineRow* saved = statLinePush(scrollArrayText(kPromptSearching));
  statLineFlush();
  const int result = scrollSearchRows(list, condition, test);
  statLinePop(saved);
  if (result == 0) scrollDrawRows(&list->scroll);
  return result;
}

int scrollSearchTestCell(const void*, FilterCond* condition) {
  auto* list = reinterpret_cast<ScrollArray*>(condition->panel);
  PanelField* column = scrollArrayCurrentColumn(list);
  if (!column || column->valueType != condition->type) return 1;
  condition->column = static_cast<int32_t>(column - list->scroll.panel.fields);
  // Set anew for each row, since the value pointer moves with the row.
  condition->target = column->value;
  return fltTestValue(condition);
}

int scrollSearchPrompt(ScrollArray* list, PanelField* field, const char* title,
                       const char* notFound) {
  if (!field || !field->value) return 1;
  const int type = field->valueType;
  const bool text = fltTextType(type);
  // For text, size leaves out the closing zero: a field of length 21 gives 20, and length below
  // adds it back to make 21.
  const int32_t size =
      text ? std::min(field->length - 1, kSearchInputMax) : valueTypeSize(type, field->length);
  if (size <= 0 || size > kSearchBufferSize) return 1;
  if (field != searchField) {
    // Clearing the whole buffer removes the rest of a longer earlier value and leaves a zero after
    // a text that is cut short.
    std::memset(searchBuffer, 0, sizeof searchBuffer);
    const int32_t taken = text ? std::min(field->length, kSearchInputMax) : size;
    std::memcpy(searchBuffer, field->value, static_cast<std::size_t>(taken));
    searchField = field;
  }
  const int32_t length = text ? size + 1 : field->length;
  const int width = text ? size : valFieldMaxDigits(field);
  if (inputBox(title, static_cast<uint8_t>(type), searchBuffer, length, width) != kKeyEnter)
    return 1;
  FilterCond condition{&list->scroll.panel, 0, nullptr, searchBuffer, field->length, type, 0};
  if (scrollSearchRowsMsg(list, &condition, scrollSearchTestCell) != 0) {
    msgBox(notFound);
    return 1;
  }
  return 0;
}

int scrollArraySearchKey(Panel* rowPanel, int key) {
  if (key != kKeySearchColumn) return key;
  auto* list = reinterpret_cast<ScrollArray*>(scrollOfRow(rowPanel));
  if (list->scroll.list.rowCount <= 0) return 0;
  const char* notFound = scrollArrayText(kPromptNotFound);
  const char* title = scrollArrayText(kPromptSearchFor);
  // Left before the search moves s.current, so the message still concerns the old row.
  if (!scrollArrayLeaveRow(list)) return 0;
  scrollSearchPrompt(list, scrollArrayCurrentColumn(list), title, notFound);
  scrollArrayReenter(list);
  return 0;
}
