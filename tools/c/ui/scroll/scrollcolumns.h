// The columns of a scroll panel: layout, the shown window of columns and
// moves between them.
//
// scrollLayoutColumns (list): with automatic columns each column starts
// one separator after the previous one (from 0), a column with a format
// template takes its width, a column of width 0 gets the skip bit; the
// total width, or -1 without automatic columns (each start is then the
// column's x).  State 0x20000000 is cleared on every field.
// scrollSetFirstColumn (list, first): the row panel's fields become the
// copies of the columns from first on that start inside rowWidth (with
// automatic columns or a header each x relative to the first's start; a
// column that only partly fits is cut and lastCut set); without them all
// columns from first.
// scrollFirstField / scrollLastField (list): the first / last column with
// a width that is not hidden; -1 when none.
// scrollNextEnabled (fields, count): the first field neither skipped,
// hidden nor disabled (nor state 0x21000000); -1 when none.
// scrollFieldForWidth (list, index, width): the first column from which the
// columns up to index fit in width.
// scrollCellVisible (width, field, offset, &cut): whether the column lies
// inside width from offset, with the width it is drawn in.
// scrollColumnTitle (column): its header title, the attachment's hint
// before the field's own, "" when none.
// scrollColumnKey (list, key): Tab, Right, 372 and Enter to the next
// column, Shift-Tab, Left and 371 to the previous, 373 the last, 375 the
// first, mouse keys the column under the mouse, a column a procedure asked
// for (requestedField); the column's place among the shown ones, or -1
// when the key is not a column key.
// scrollGoColumn (list, index, direction): the focus to the column,
// shifting the shown window when it lies outside (the header and rows
// redrawn); its place among the shown ones, -1 when no column takes it.
#pragma once

#include "ui/scroll/scrollpanel.h"

int scrollLayoutColumns(ScrollPanel* list);
void scrollSetFirstColumn(ScrollPanel* list, int first);
int scrollFirstField(ScrollPanel* list);
int scrollLastField(ScrollPanel* list);
int scrollNextEnabled(const PanelField* fields, int count);
int scrollFieldForWidth(ScrollPanel* list, int index, int width);
bool scrollCellVisible(int width, const PanelField* field, int offset, int* cutWidth);
const char* scrollColumnTitle(const PanelField& column);
int scrollColumnKey(ScrollPanel* list, int key);
int scrollGoColumn(ScrollPanel* list, int index, int direction);
