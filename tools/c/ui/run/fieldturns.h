// Field turns: one key for the current field of a running panel, read by
// the field's kind, passed through the common tail and answered by the
// procedure.
//
// The common tail, after the field produced a key: the right button (517)
// is Esc; in input, scrolling and plain item turns a double click (520)
// on the current field is Enter (and sets the click-to-Enter flag); in
// input and scrolling turns a middle release (509) on it is F3, Shift-F3,
// Ctrl-F3 or Alt-F3 by the modifiers (Alt, then Ctrl, then Shift); event 3
// is broadcast with the key, which a consumed hot key turns into 0; the
// procedure answers through panelKeyToProc; unless the panel's global keys
// are off the global hooks run on the answer (runstate.h); with the
// redraw-after-key switch on the field is drawn again unfocused.
//
// panelPressButton (kind 3): 512, the button drawn focused (pressed when
// the last event was the mouse on it); Enter or blank shows it pressed for
// 150 ms and is Enter, a left release on it is Enter.
// fieldItemTurn (kinds 2, 7, menu items, tree-list fields): 512, the item drawn
// focused; a text item whose buffer length is 0 or less is refused with
// "Некорректная длина буфера поля"; then one key (on a tree field a double
// click off its text counts as 0).
// fieldEditTurn (kind 1): 512, then the value's edit text is edited in the
// editing colour by the single-line editor with the process-wide insert
// flag (ANSI fields as OEM while edited; the attachment holds the text
// meanwhile), a changed text is stored back through the value layer, and
// an FT_SNR field passes the ending key through the edit hook; 256 from the
// procedure edits the field again.
// fieldScrollTurn (kind 5): the text in the editing colour from an offset
// that Left and Right move while it is longer than the field.
// fieldEditorTurn (kinds 4, 8): 512, then the field's editor window takes
// the keys until one ends the turn (edffield.h); without a window one key.
// fieldCellsTurn (kind 15): one key.
// panelReadKey (key, panel, withMessages): a plain key turn with the
// panel active: 5009 without object may supply the key, else the key
// reader gives it (517 as Esc); the hooks run with the current field
// hidden; 5013 without object may replace the answer.  panelGetKey =
// panelReadKey (0, panel, true).
#pragma once

#include "ui/panel/panel.h"

int panelPressButton(Panel* panel);
int fieldItemTurn(Panel* panel);
int fieldEditTurn(Panel* panel, int mode);
int fieldScrollTurn(Panel* panel);
int fieldEditorTurn(Panel* panel);
int fieldCellsTurn(Panel* panel);
int panelReadKey(int key, Panel* panel, bool withMessages);
int panelGetKey(Panel* panel);

enum class TurnKind { input, scroll, item, other };
// The tail's steps 2 to 4: event 3, the procedure, the global hooks.
int panelTurnAnswer(Panel* panel, int key);
