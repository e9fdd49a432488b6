// Edited texts back into field values (the inverse of valtotext.h, with the
// same reading of type and dec).
//
// valFromText stores the text into the value by type and answers 0, or 1
// when the text is refused and nothing was stored: a number out of its
// type's range or not a number at all (the cases valCheckText refuses).
// Integers with implied decimals read the text's value times 10^dec, so
// what the display shows as 123.45 with dec 2 is stored as 12345 again.
// Strings keep at most dec - 1 characters without trailing blanks (an empty
// text when dec is 1 or less); FT_NUMSTR is right-justified into dec - 1.
// Types without a text store one zero byte.  A null value does nothing.
// valFromTextField takes the value from the field's formatter when it has
// one (the formatter holds what was edited; the text is not read): text
// types through a buffer of bufSize bytes, copied within dec bytes, FT_CHR
// as that text's first character; when that buffer cannot be had,
// uiOutOfMemory is shown, nothing is stored and the answer is 1.  Else it
// reads a date field (FT_DATE, also computed) without date checks when its
// state has kStateRawDate, else as valFromText.
#pragma once

#include "ui/panel/panel.h"

int valFromText(const char* text, void* value, int dec, int type, int bufSize);
int valFromTextField(const char* text, void* value, int dec, int type, int bufSize,
                     const PanelField* field);
