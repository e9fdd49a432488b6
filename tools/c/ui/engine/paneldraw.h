// Drawing a panel's labels and fields.  The fields of menu panels are
// drawn by the menus (menudraw.h).
//
// Boxes first (fill in element 0 of the label's word, and the frame when it
// has a kind), then texts in element 1: at x, or ending just inside the
// right frame (alignment 1), or centred between x and the right frame (2
// and 3).  Fields by kind at (x1 + x, y1 + y), fields of width or height 0
// skipped: disabled ones in element 1; kind 1 (its value's display text,
// fieldDrawValue), 2 and 5 in element 10; 7 in
// element 7; 3 a button (element 5) with its shadow: DFh under it from one
// cell right, DCh after it, black on the panel background; pressed, the
// button and shadow rows blanked and the text one cell right.  Values are
// drawn as texts; "~" marks hot letters in the hot-key colour.  List cells
// (15) show their text as it is in element 1 (no column spans: no list
// here keeps a column table).  Editor windows (kinds 4, 6, 8) draw nothing
// here.  A tree-list
// field (state 0x200000) draws its marks (treemarks.h), then its value.
//
// panelRedrawLabels and panelRedrawFields draw now, or, for a panel
// registered for deferred redraw (refresh.h), mark the redraw pending and
// call uiIdle; the "Now" forms always draw.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

void panelRedrawLabels(Panel* panel);
void panelRedrawFields(Panel* panel);
void panelDrawLabelsNow(Panel* panel);
void panelDrawFieldsNow(Panel* panel);
void panelDrawField(Panel* panel, PanelField* field);
// A field's value as text in an element's colour, "~" marking hot letters.
void fieldDrawItemText(int x, int y, const PanelField* field, uint32_t panelFlags, int element);
// An input field's value as its display text (valtotext.h) in an element's
// colour, with the field's password and partial-draw styles.
void fieldDrawValue(int x, int y, const PanelField* field, uint32_t panelFlags, int element);
void fieldDrawButton(int x, int y, const PanelField* field, uint32_t panelFlags, int element,
                     bool pressed);
