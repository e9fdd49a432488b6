// Drawing the fields of menu panels (every field of a menu panel is drawn
// here instead of by its kind).
//
// menuDrawItem (menuPanel, field, focused): element 8 when focused, else 7;
// an item that cannot be chosen but shows a text is drawn in element 5
// with its hot-key letter not set off.  Separators and blank items fill the
// field width.  Fields whose value is not a text are drawn by
// fieldDrawValue.  The text gets a blank before and after when it lacks
// them; an item with sub-items off the top screen row whose field has room
// for it ends in the sub-menu mark 10h and a blank at the field's end; the
// hot-key letter (framed by "~" when the text has no marks) is drawn in the
// uiColorEx colour.
#pragma once

#include "ui/panel/panel.h"

void menuDrawItem(Panel* menuPanel, PanelField* field, bool focused);
