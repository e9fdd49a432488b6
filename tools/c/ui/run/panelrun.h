// Running a panel modally.
//
// panelRun (panel): -27 at once while screen output is off or in server
// mode; 0 when the panel cannot open; else it opens (panelOpen (panel,
// 1)), runs by panelLoop, closes, and answers the loop's result.
// panelLoop (panel): the panel becomes the modal one; without a procedure
// it runs with panelDefaultProc; kind-6 fields are not selectable
// meanwhile; the status line shows the panel's status text; a panel with
// menu items shows their bar on the top row (menuline.h).  522 goes to
// the procedure (-523: the loop answers -1 at once, without 523).  Each
// turn a field that cannot have the focus passes it on, a panel with a
// procedure of its own enters edit state (529), and one answer is got:
// with a current field by panelGetEvent, then the focus follows Tab,
// Enter, arrows, the mouse or a requested field; without one by
// panelGetKey until a negative answer.  A negative answer ends the loop:
// 530 (when in edit state and not yet delivered), then 523; everything is
// put back and the answer returned.
// panelGetEvent (panel): one field turn by the current field's kind with
// 5009 before (a handler may supply the key) and 5013 after (it may replace
// the answer); no messages for menu panels.
#pragma once

#include "ui/panel/panel.h"

int panelRun(Panel* panel);
int panelLoop(Panel* panel);
int panelGetEvent(Panel* panel);
