// strSkipBlanks: the first character of a text that is neither a blank
// nor a tab (null stays null).
// strJoin (text, suffix): a new text (malloc'ed; free it) of the text
// followed by the suffix, a null one read as empty; null without memory.
// strSkipBlanksCopy: copies a text without its leading blanks (only " " is
// skipped), terminator included, into a destination of `size` bytes and
// returns the destination; null, with the destination emptied when it has
// room for that, when the rest of the text does not fit.
#pragma once

#include <cstddef>

char* strSkipBlanksCopy(char* dest, size_t size, const char* text);
const char* strSkipBlanks(const char* text);
char* strJoin(const char* text, const char* suffix);
