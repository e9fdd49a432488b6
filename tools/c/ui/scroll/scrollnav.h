// Moving between the rows of a scroll panel, the mouse, and moving the
// panel.
//
// scrollNavKey (key, list): Up, Down (one row; past an edge the rows area
// scrolls by one row and only the new row is drawn), PgUp, PgDn (page-wise
// with kStylePageWise), 374 (last), 388 (first), 511 and 521 (three rows);
// outside marking style a move first leaves the row and does nothing when
// the row procedure refuses; an empty list does not move.  PgUp, PgDn, 374,
// 388 and other keys redraw all rows.  Answers the key.
// scrollMouse (list, key): a click on a row moves the cursor there (531 to
// the row procedure) and to the column under the mouse; 516 with the
// button held steps Up or Down while the mouse is above or below the rows
// and moves a column left or right while it is beside them; so does each
// repeat of the held button (514), one step per console wait.
// scrollMouseHeld: the left button went down on the rows and is held.
// scrollMove (list, x, y, rows): rows 1..22 change the visible rows; x
// 0..width-1 or -1 (centred), y 1..height-2 or -1 (centred) move the panel;
// then it is pushed back on screen, losing rows that no longer fit.
// scrollSetCurColumn (panel, index): makes the column field of that index
// current in the scroll panel and in its row panel.
// listEditKeyFilter (panel, key): the key filter of a panel whose user data
// is a scroll panel, for editing it row by row: Enter answers -13 on the
// last row, else pushes back Home and answers Down; PgUp, PgDn, 374 and
// 388 answer 0; Tab, Esc, Shift-Tab, F1 to F10 with or without Shift, Ctrl
// or Alt (315-324, 340-369), 371, 372, 387 and the mouse presses 513, 515
// and 517 answer the key negated; other keys come back.
#pragma once

#include "ui/scroll/scrollpanel.h"

int scrollNavKey(int key, ScrollPanel* list);
int scrollMouse(ScrollPanel* list, int key);
bool scrollMouseHeld();
void scrollMove(ScrollPanel* list, int x, int y, int rows);
void scrollSetCurColumn(Panel* panel, int index);
int listEditKeyFilter(Panel* panel, int key);
