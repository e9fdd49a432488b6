// The text of a panel field's value, as an editor would start with it.
//
// panelFieldText answers a new text (free it with std::free): for the
// field being edited (the current field of kind byte exactly 1 or 4) a copy
// of the text being edited in its attachment, null when it has none; for
// any other field its value's edit text (valToTextField).  textLength (may
// be null) receives the text's length; a bad index answers null.
#pragma once

#include "ui/panel/panel.h"

char* panelFieldText(const Panel* panel, int index, int* textLength);
