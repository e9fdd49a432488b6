/*
 * Paints the body of a list with a single row panel that is moved from screen row to screen row,
 * blanked, filled for one list index and drawn. Values go from the owner's callback into the
 * template columns, then to the shown copies and the formatters, then to the screen. The callback
 * learns its index from current, so drawing borrows that field for a moment and puts it back.
 */
#include "ui/scroll/scrolldraw.h"

#include <cstring>

#include "money/cp866lit.h"
#include "ui/con/conoutput.h"
#include "ui/engine/paneldraw.h"
#include "ui/format/fmtvalue.h"
#include "ui/help/uisilent.h"
#include "ui/panel/colorset.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr auto kNoRecords = cp866Lit("Нет записей");

void clearRow(const Panel& row, int width) {
  conFillRect(row.x1, row.y1, row.x1 + width - 1, row.y2, ' ', uiColor(row.flags, kElemFrame, 0));
}

}  // namespace

void scrollPlaceRow(ScrollPanel* list, int screenRow) {
  const ScrollExt& s = list->list;
  Panel& row = list->list.rowPanel;
  row.x1 = static_cast<int16_t>(list->panel.x1 + s.rowX);
  row.y1 = static_cast<int16_t>(list->panel.y1 + s.rowY + screenRow * s.rowHeight);
  row.x2 = static_cast<int16_t>(row.x1 + s.rowWidth - 1);
  row.y2 = static_cast<int16_t>(row.y1 + s.rowHeight - 1);
}

void scrollFillCurrent(ScrollPanel* list) {
  ScrollExt& s = list->list;
  // The mark colours go first, so the row callback has the last word on whatever both of them set.
  if ((list->panel.style & kStyleMarking) && scrollMarkHooks().colours)
    scrollMarkHooks().colours(list);
  if (s.rowCallback) s.rowCallback(list);
  // The callback works on the template; the shown copies keep only their
  // place and cut width.
  for (int i = 0; i < s.rowPanel.fieldCount; ++i) {
    PanelField& copy = s.rowPanel.fields[i];
    // Copy i stands for template column firstColumn + i: with firstColumn 2, copy 0 takes its
    // value from column 2.
    const PanelField& column = list->panel.fields[s.firstColumn + i];
    copy.value = column.value;
    copy.state = column.state;
    copy.color = column.color;
    copy.att = column.att;
  }
}

void scrollFormatRow(ScrollPanel* list) {
  const ScrollExt& s = list->list;
  for (int i = 0; i < s.rowPanel.fieldCount; ++i)
    fieldFormatterTakeValue(&list->panel.fields[s.firstColumn + i]);
}

void scrollDrawRowAt(ScrollPanel* list, int index, int screenRow) {
  ScrollExt& s = list->list;
  // Only current and the row panel's place are put back at the end; the column values stay those
  // of the row drawn here.
  const int kept = s.current;
  scrollPlaceRow(list, screenRow);
  clearRow(s.rowPanel, s.rowWidth);
  if (index >= 0 && index < s.rowCount) {
    s.current = index;
    s.redrawFlag = 1;
    scrollFillCurrent(list);
    scrollFormatRow(list);
    panelDrawFieldsNow(&s.rowPanel);
    s.redrawFlag = 0;
  }
  s.current = kept;
  scrollPlaceRow(list, s.cursorRow);
}

void scrollDrawRow(ScrollPanel* list, int screenRow) {
  scrollDrawRowAt(list, list->list.top + screenRow, screenRow);
}

void scrollDrawRows(ScrollPanel* list) {
  const ScrollExt& s = list->list;
  const bool extra = s.columnBlock && (s.columnBlock->flags & kColumnsExtraRow);
  const int count = s.rows + (extra ? 1 : 0);
  // The cursor row comes last, so that the column values are its own
  // afterwards, as the current row's field turn expects them.
  for (int r = 0; r < count; ++r)
    if (r != s.cursorRow) scrollDrawRow(list, r);
  if (s.cursorRow >= 0 && s.cursorRow < count) scrollDrawRow(list, s.cursorRow);
  if (s.rowCount > 0 || uiIsSilent()) return;
  const int length = static_cast<int>(std::strlen(kNoRecords.data()));
  // In a row 40 wide the 11 characters start (40 - 11) / 2 = 14 columns in.
  const int x = list->panel.x1 + s.rowX + (s.rowWidth > length ? (s.rowWidth - length) / 2 : 0);
  const uint8_t attr = conSetTextAttr(uiColor(list->panel.flags, kElemBackground, 0));
  conWriteText(x, list->panel.y1 + s.rowY, kNoRecords.data());
  conSetTextAttr(attr);
}
