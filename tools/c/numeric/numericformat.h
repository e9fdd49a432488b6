// Numeric96_t values in fixed-width text fields and read from texts.
//
// numericFormat writes the value with exactly `decimals` (0 to 29, others
// mean 0) digits after the point, rounded half away from zero; a value that
// is not normal, or has 100 or more (or a negative count of) decimals, is
// written as zero.  The text is right-aligned to the width unless the left
// flag is set; the result is max(length, width), or -1 (buffer emptied) when
// the text would not fit the buffer of `size` bytes.
#pragma once

#include <cstddef>

#include "numeric/numeric96.h"

int numericFormat(const Numeric96_t* value, char* buffer, size_t size, int width, int decimals,
                  bool left);
// -1 for a null value pointer, else numericFormat.
int numericFormatChecked(const Numeric96_t* value, char* buffer, size_t size, int width,
                         int decimals, bool left);
// numericParse into the target; returns the target.
Numeric96_t* numericParseInto(Numeric96_t* target, const char* text);
// The text read as a stream with numericRead; a null target does nothing
// (numericFromText then returns null).
Numeric96_t* numericFromText(Numeric96_t* target, const char* text);
void numericReadText(Numeric96_t* target, const char* text);
// The engine's largest (flag set) or smallest mantissa with n decimals.
void numericBound(Numeric96_t* target, int decimals, bool largest);
