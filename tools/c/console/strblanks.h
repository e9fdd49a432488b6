// strSkipBlanksCopy: copies a text without its leading blanks (only " " is
// skipped), terminator included, into a destination of `size` bytes and
// returns the destination; null, with the destination emptied when it has
// room for that, when the rest of the text does not fit.
#pragma once

#include <cstddef>

char* strSkipBlanksCopy(char* dest, size_t size, const char* text);
