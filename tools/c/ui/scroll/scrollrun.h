// Preparing, running and closing a scroll panel.
//
// scrollPrepare (list, show): lays the columns out, sizes the panel by its
// style (full height, automatic columns, column header), allocates the
// column block and the header buffer, copies the row panel, opens the
// panel (with show 1 and screen output on: 5001, shown without
// notifications, the header drawn, 5002) and draws the rows from the top;
// 0, or -1 when memory runs out (out-of-memory message), the panel does
// not fit the screen (the panels' message) or showing failed (5002 with
// -1); nothing is kept then.  Without a row procedure the panel's own
// becomes it (scrollDefaultRowProc when it has none), and scrollKeyProc
// becomes the panel procedure.
// scrollLoop (list): runs the list until a procedure answers a negative
// key and answers that key; -1 when the row procedure refuses the start
// (522 answered -523).  The row is entered (531, 529) on the first round
// and left (530, 532) after the loop; 523 goes out last.  While it runs,
// the list's menu items make its menu line as in a panel's run loop
// (menuline.h): F10 or a press on the top row runs the bar, a chosen
// command goes to the row procedure like a key, and a key of only
// disabled items is swallowed; the list's own items come back afterwards.
// scrollRun: scrollPrepare (list, 1), scrollLoop, scrollClose; 1 when
// preparing failed.
// scrollClose (list): the geometry of scrollPrepare undone, the panel
// closed, header buffer and column block freed.  scrollFree (list): the
// blocks of a list never closed, then the panel freed as panelFree does
// (menus, a separate extension, the block).
//
// scrollKeyProc (row panel, key), the panel procedure of a prepared list:
// quick search on a text item column, the marking keys in marking style,
// then the row procedure (style kStyleRowProc around the call); without
// one Esc leaves the row (-27, or 0 when refused).  768 and 772 call their
// handlers (scrollsettings.h).  Mouse keys off the list answer 0.
// scrollStartColumn (list): the first column that can take the focus,
// along the next links from the panel's current field, becomes current
// (none: the row panel has no current field).  scrollShareMenuLine
// (list): the row panel, which gets the keys, carries the list's menu
// line.  scrollShowIndicator (list): the filter caption (-1) shown or
// hidden as the list's indicator state says.
// scrollDefaultRowProc (row panel, key): Esc answers -27, other keys pass.
// scrollRetZero / scrollRetMinusOne: callbacks that do nothing.
#pragma once

#include "ui/scroll/scrollpanel.h"

int scrollPrepare(ScrollPanel* list, int show);
int scrollLoop(ScrollPanel* list);
int scrollRun(ScrollPanel* list);
void scrollClose(ScrollPanel* list);
void scrollFree(ScrollPanel* list);

int scrollKeyProc(Panel* rowPanel, int key);
void scrollStartColumn(ScrollPanel* list);
void scrollShowIndicator(ScrollPanel* list);
void scrollShareMenuLine(ScrollPanel* list);
int scrollDefaultRowProc(Panel* rowPanel, int key);
int scrollRetZero();
int scrollRetMinusOne();
