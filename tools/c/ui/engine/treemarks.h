// Tree marks of a tree-list field (state 0x200000).
//
// The attachment's list source is the node character (a blank, "+" or
// "-"), one character per tree level, a comma and the horizontal offset in
// decimal.  Every level but the last gives three cells: 20 B3 20 for a bar,
// else blanks; the node mark follows: for a blank node 20 C3 C4 20 when the
// last level is a bar, 20 C0 C4 20 when it is "L", else blanks; for "+" or
// "-" the bracketed sign "[~s~] " (the sign in the hot-key colour, four
// cells); any other node four blanks.  A source without a comma or a level
// character has no marks.
//
// treeMarks (source, &offset) answers the marks as a text with "~" around
// the sign, and the offset; false when the source has none.
// fieldDrawTree writes the marks in element 1 (hot sign in uiColorEx's
// colour) from the offset, cut to the field width; the rest of the offset
// applies to the value, which, for a kind-2 field, follows in element 8
// when focused, else 7, in the width left.
#pragma once

#include <string>

#include "ui/panel/panel.h"

bool treeMarks(const char* source, std::string* marks, int* offset);
// The cells the marks take on screen ("~" take none).
int treeMarksCells(const std::string& marks);
void fieldDrawTree(Panel* panel, PanelField* field, bool focused);
