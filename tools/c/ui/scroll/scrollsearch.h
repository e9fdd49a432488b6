// Quick search: typing in a list moves the cursor to the first row, from
// the cursor on and wrapping, whose current column begins with the typed
// text.
//
// scrollQuickSearch (list, key): identifier characters and '.' extend the
// process-wide search text (at most 511 characters); 512, 525 and 529 to
// 532 pass unchanged; any other key clears the text and passes.  Rows are
// compared after cpToUpperDef folding, "~" in the value skipped, up to the
// end of either.  A match on the cursor row or elsewhere takes the key
// (0); the cursor moves (after the row was left) and redrawFlag tells the
// view moved.  Without a match the character is dropped, the view kept and
// the key passed.  scrollClearSearch (): the text emptied.
#pragma once

#include "ui/scroll/scrollpanel.h"

int scrollQuickSearch(ScrollPanel* list, int key);
void scrollClearSearch();
