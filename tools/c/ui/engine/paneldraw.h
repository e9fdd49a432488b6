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
// here keeps a column table).  The multi-line fields (4 and 6 editable, 8
// read-only) are editor windows over their values (edffield.h).  A tree-list
// field (state 0x200000) draws its marks (treemarks.h), then its value.
//
// panelRedrawLabels and panelRedrawFields draw now, or, for a panel
// registered for deferred redraw (refresh.h), mark the redraw pending and
// call uiIdle; the "Now" forms always draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
// A field with a formatter is drawn as fieldDrawAligned does.
void fieldDrawValue(int x, int y, const PanelField* field, uint32_t panelFlags, int element);
// The display text in the attribute, in the field width by its formatter's
// alignment (0 right, 1 left, 2 centred: blanks before, after or half
// before); a longer text from the formatter's start position (less one),
// else its end for right alignment, else its start.  Without formatter
// left-aligned.  fmtAlignedText is that text.
void fieldDrawAligned(int x, int y, uint8_t attribute, const PanelField* field);
std::string fmtAlignedText(const std::string& text, int width, void* formatter);
// Only blanks and C4h in the value text (menus draw a separator).
bool fieldIsBlank(const PanelField* field);
// A tree-list field's text as drawn, marks and value, line feeds as
// blanks, from the marks' offset (then starting with 11h) and cut to the
// field width (ending with 10h when longer): into buffer (at most size - 1
// characters), or a new text (malloc'ed) without buffer; null for a field
// of width 0.
char* panelFieldListText(const Panel* panel, const PanelField* field, char* buffer,
                         std::size_t size);
// rows lines from index first in width cells, one a row, empty past the
// last, in the current text attribute.
void fieldDrawLines(int x, int y, const char* const* lines, int count, int first, int width,
                    int rows);
void fieldDrawButton(int x, int y, const PanelField* field, uint32_t panelFlags, int element,
                     bool pressed);
