// Drawing the rows and the column header of a prepared scroll panel.
//
// scrollDrawRows (list): every visible row (one more when the column
// block's extra-row bit is set) from list index top; an empty list shows
// "Нет записей" centred in the first row in element 0.  current is kept,
// and the cursor row is drawn last, so the columns hold its values.
// scrollDrawRow (list, screen row): the row of list index top + row.
// scrollDrawRowAt (list, index, screen row): the row panel is put on that
// screen row; below rowCount the marks are applied, the row callback
// fills the columns (once), their formatters get the values and the
// columns are drawn over blanks in element 9; past the end the row is
// only cleared.  The row panel is left on the cursor row afterwards.
// scrollPlaceRow (list, screen row): the row panel's rectangle on it.
// scrollFillCurrent (list): the row callback for current and the column
// copies refreshed from the template (value, state, attachment).
// scrollFormatRow (list): the values of the shown columns handed to their
// formatters (fmtvalue.h), as after the callback filled a drawn row or the
// cursor row before a key.
// scrollDrawHeader (list): in header style, the three (four with two-line
// titles) lines above the rows in element 1 of the row panel, with box
// characters that show columns scrolled out to the left (┬ │ ┼), a cut
// last column and columns following on the right.  The marked column
// (markedColumn) stands apart in element 1 of the default colours, boxed
// by ┌ ┐ above and ├ ┤ below.
#pragma once

#include "ui/scroll/scrollpanel.h"

void scrollDrawRows(ScrollPanel* list);
void scrollDrawRow(ScrollPanel* list, int screenRow);
void scrollDrawRowAt(ScrollPanel* list, int index, int screenRow);
void scrollPlaceRow(ScrollPanel* list, int screenRow);
void scrollFillCurrent(ScrollPanel* list);
void scrollFormatRow(ScrollPanel* list);
void scrollDrawHeader(ScrollPanel* list);
