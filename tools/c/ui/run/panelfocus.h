// The panel procedure protocol and focus moves.
//
// Messages to the procedure: 512 a field is about to read input, 522 the
// run loop starts (-523 answers: it does not run), 523 it ends, 525 the
// focus is about to move (523 or 256 refuse), 529 the panel enters edit
// state (the edit bit set first), 530 it is asked to leave it (only 530
// allows).  A panel "in mode" (panelmode.h) gets no 525, 529 or 530.
// Directions: -2 previous, 2 next, -1 up, 1 down, 0 none.
//
// panelMoveFocus (index, panel, direction, keyboard): 0 for an index
// outside the fields or a refused move.  A field takes the focus when it is
// selectable and, for a keyboard move, lacks state 0x20000000.  When the
// target cannot, list-kind panels and directions other than -1 and 1
// follow the direction's links from it (at most field-count steps, giving
// up on direction 0 and on reaching the old current field); -1 and 1 in
// other panels take the nearest field above or below by the link rule.
// After a move a panel with a procedure of its own enters edit state (529).
// The focus message 525 goes first to the panel's procedure, or, for a
// list's inner panel (its row panel, style 0x2000000 or 0x4000000), to the
// list's field procedure; an answer of 523 or 256 refuses the move.
// panelNavigate (panel, key): a requested field (panelSetCurField) first,
// else Shift-Tab, Left, 371 the previous link, Tab, Right, 372 and Enter
// (unless it came from a double click) the next, mouse presses the field
// under the mouse; answers the target or -1.  While a requested field is
// being moved to, style 0x200000 is set on the panel, or on the owning
// list of an inner panel.
// panelCallProc (panel, key): first the menu line's step (menuLineKey);
// without a procedure the key; else the break flag cleared, style 0x200000
// set around the call and, in mode, the current field hidden from it; the
// key passes the panel command registry (menumisc.h) before the procedure,
// and a key the registry swallowed answers 0 without calling it.  panelKeyToProc with messages
// first sends 5010 with the key record (a handler answering 1 replaces the key). panelSendEnter /
// panelSendLeave: 529 and 530 by the rules above. A runtime error (KTException) a procedure raises
// is shown in a message box and answers 0; only a fault of the process goes on past the panel.
#pragma once

#include "ui/con/keyqueue.h"
#include "ui/panel/panel.h"

inline constexpr int kProcFieldInput = 512;
inline constexpr int kProcLoopStart = 522;
inline constexpr int kProcLoopEnd = 523;
inline constexpr int kProcFocusMove = 525;
inline constexpr int kProcEnterEdit = 529;
inline constexpr int kProcLeaveEdit = 530;
inline constexpr int kProcEditAgain = 256;

int panelMoveFocus(int index, Panel* panel, int direction, bool keyboard);
int panelNavigate(Panel* panel, int key);
int panelGoField(Panel* panel, int index);
int panelGoFieldEx(Panel* panel, int index, int direction);
int panelCallProc(Panel* panel, int key);
int panelKeyToProc(int key, Panel* panel, bool withMessages);
int panelSendEnter(Panel* panel);
int panelSendLeave(Panel* panel);

// Sends a run-loop key message (5009, 5010, 5013) with the key record;
// when a handler answers 1, the key reader's state is taken from the
// record and its key is the answer, else the key given.
int panelKeyMessage(int code, Panel* object, int key);
