// Mouse hit tests, on the mouse cell the console port last reported.
//
// panelMouseInside: the cell lies within x1..x2, y1..y2.
// panelMouseOnField: the field is linked (panelFieldLinked: kind bits
// 0x10/0x20 and the disabled state clear), the column lies in
// [x1 + x, x1 + x + width) and the row is y1 + y, for kinds 4 and 8 any row of the field's height;
// kinds 0, 6 and 9-14 never match.  panelFieldAtMouse: the first field
// that matches, or -1.
// For a tree-list field: fieldMouseOnTreeText, the mouse is on the value
// after the marks (with state 0x400000 only on the part of it shown);
// fieldMouseOnTreeMark, it is on the sign of a "+" or "-" node.
#pragma once

#include "ui/panel/panel.h"

bool panelMouseInside(const Panel* panel);
bool panelMouseOnField(const Panel* panel, const PanelField* field);
int panelFieldAtMouse(const Panel* panel);
bool fieldMouseOnTreeText(const Panel* panel, const PanelField* field);
bool fieldMouseOnTreeMark(const Panel* panel, const PanelField* field);
