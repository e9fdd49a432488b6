// Preparing, running and closing a record list.
//
// scrollArrayPrepare (list): curRecord allocated (1 when memory runs out),
// the record panels given their procedures and pointed into curRecord,
// the row procedure scrollArrayRowProc and the row callback
// scrollArrayFillRow unless the owner gave its own, marking on, the mark
// count caption (1, at position 3) when a mark set exists and the header
// rows fill a framed panel of more than 2 rows; the view, the one-shot
// text and insert mode reset; scrollPrepare; the first row copied into
// curRecord; 0.  1 when the scroll panel cannot be prepared.
// scrollArrayView (list): adding off; runs the list when it has rows,
// else tells "Нет записей"; closes; the loop's result (0 without one).
// scrollArrayRun (list): adding on; an empty list first starts a new
// record; runs the list when it has rows; closes.  scrollArrayRunEmpty:
// adding on and kArrayKeepEmpty; runs even an empty list.  Both answer
// the loop's result, 0 when it did not run, 1 when preparing failed.
// scrollArrayClose (list): the scroll panel closed, the fields pointed
// back into the layout record, curRecord freed.
#pragma once

#include "ui/records/scrollarray.h"

int scrollArrayPrepare(ScrollArray* list);
int scrollArrayView(ScrollArray* list);
int scrollArrayRun(ScrollArray* list);
int scrollArrayRunEmpty(ScrollArray* list);
void scrollArrayClose(ScrollArray* list);
