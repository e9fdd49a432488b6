// The procedures of menu panels.
//
// menuItemKey (menuPanel, key), the part all of them share: Esc -> -256;
// 512 (an item is about to be focused) puts the item's hint on the status
// line and its command in menuSetLastCommand, for help, 0; a left or right press (513, 517) outside
// the panel is pushed back, -256; inside, and for the releases 515 and 516, the item under the
// mouse becomes current, a left release over an item pushes back Enter,
// and the answer is 512; a character 33-254 selects by hot key
// (menuHotKeySelect), pushing back Enter when exactly one item matched,
// 0; any other key is answered as it is.
// menuPopupProc, Enter on the current item: a command is stored in the
// record, -501; an action runs (panel, item) and its answer is the
// command, -501; an item with visible sub-items opens a nested pop-up one
// cell right of and below the item, run by menuLoop: its chosen command
// becomes this one's (-501), Esc in it comes back here (0), any other end
// is answered negated.  The chosen item becomes the UI context.
// menuFlatPopupProc: Left and Right push back Down and are answered
// negated, so that the bar opens the neighbour's pop-up; else as above.
// menuBarProc: Up and Down or Enter on an item without sub-items give 0
// (Enter runs an action item as in a pop-up); Enter and Down on an item
// with visible sub-items open its pop-up below the item, flat, with a
// separator and the extra command items after the Miscellaneous item's
// entries: its command is copied (-501), Left and Right come back positive
// (the bar moves, the pushed-back Down opens the neighbour), any other end
// negated; a pop-up that cannot be shown gives 0.  A press inside the bar
// pushes back Down and is answered; outside, -key when the stay-open flag
// is clear, else it is pushed back and -256 answered.
#pragma once

#include "ui/panel/panel.h"

inline constexpr int kMenuReopen = -256;

int menuItemKey(Panel* menuPanel, int key);
int menuPopupProc(Panel* menuPanel, int key);
int menuFlatPopupProc(Panel* menuPanel, int key);
int menuBarProc(Panel* menuPanel, int key);
