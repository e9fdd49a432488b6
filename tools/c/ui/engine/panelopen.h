// Opening and closing a panel.
//
// panelOpen (panel, mode: 0 no screen save, > 0 save, < 0 save and grow the
// box): a panel whose x2 or y2 is not below the screen's width or height is
// refused with "Размеры консольного окна недостаточны для отображения
// панели %s" (its resource name) through msgBoxf and -1, with no message to
// the registry; a menu panel opens by panelShowMenu.  Otherwise items of
// value type 27 become not selectable (when no list style bit is set),
// the fields get their formatters (fieldPrepareFormatters), message 5001
// goes out, the focus is set, the panel is shown and its
// labels and fields drawn, and 5002 follows (its data -1, and the answer
// -1, when showing failed).
// panelCheckSize (panel): 0 when the panel fits the screen and is not
// upside down (x2 below x1 or y2 below y1), else the
// message above and -1.
// panelShow (panel, mode): the drawing part: an extension of its own when
// the panel has none, the screen saved (mode != 0), the box, the framed
// title and, unless style 0x8000, the shadow; deferred redraws are flushed
// first.
// panelShowNoMsg (panel, mode): the focus set, panelShow, the labels drawn
// (not the fields), without registry messages: lists draw their own rows.
// panelSetTitle redraws the frame with the new title and the shown
// captions, then keeps the title (borrowed).
// panelInitFocus: the first and last selectable fields and the current one.
// panelClose: 5003, the screen given back, the panel out of the deferred
// redraws without drawing, the fields' formatters released, attachments,
// captions and a
// separate extension freed, then 5004, whose answer it returns.  Menu
// panels close by panelCloseMenu, without messages.
#pragma once

#include "ui/panel/panel.h"

int panelOpen(Panel* panel, int mode);
int panelCheckSize(Panel* panel);
int panelShow(Panel* panel, int mode);
int panelShowMenu(Panel* panel);
void panelShowNoMsg(Panel* panel, int mode);
void panelSetTitle(Panel* panel, const char* title);
void panelInitFocus(Panel* panel);
int panelClose(Panel* panel);
void panelCloseMenu(Panel* panel);
int panelCloseFree(Panel* panel);
