// The record pick list: a browser run as a chooser.
//
// browsePickRecord (browser, x, y, rows, out) -> 0 when a record was
// chosen (Enter): the file's current record (its record length) is copied
// into out when out is given; 1 otherwise (Esc), out untouched.  A browser
// without a procedure of its own gets the pick list's for the run: Enter
// ends with -13, Esc with -27, F8 and F9 are ignored, other keys take the
// default keys.  The browser is placed by browseSetGeometry and runs
// without marking.
#pragma once

#include "ui/data/browse/browsepanel.h"

int browsePickRecord(BrowsePanel* browser, int x, int y, int rows, void* out);
