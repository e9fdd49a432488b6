// The calculator panel and its global key hook.
//
// calcHook (panel, key): the hook of Shift/Ctrl/Alt-F1 (340/350/360).
// Ctrl+F1 clears a shown result and takes the panel's current field's value
// (0 without one) as the operand, then works as Alt+F1: the calculator runs,
// centred horizontally.  Shift+F1, and a run ended by Shift+F1, store a
// shown result into the current field when it is a text-entry one.
// Answers the key.
// calcKeyProc (panel, key): the calculator panel's procedure: digits and
// "." type the operand being entered (Backspace takes one back), then
// calcKey; Esc and Shift+F1 end the run with -27 and -340, Ctrl/Alt-F1 are
// ignored (0), other keys go on.
#pragma once

#include "ui/panel/panel.h"

int calcHook(Panel* panel, int key);
int calcKeyProc(Panel* panel, int key);
