// Digit texts: locale-neutral helpers that move the decimal point, insert
// thousands separators and trim fractions of 8-bit number texts in place.
//
// Texts are at most kDecTextMax (79) characters; a routine given a longer
// text, or whose result would not fit the `size` bytes of the text's buffer,
// returns -1 and leaves the text as it was.
//
// decSetCLocale / decRestoreLocale switch the calling thread's numeric locale
// to "C" and back (the thread's own locale, so other threads are never
// disturbed); a second set before the restore keeps the first saved locale.
#pragma once

#include <cstddef>

constexpr size_t kDecTextMax = 79;

void decSetCLocale();
void decRestoreLocale();

// "'" between groups of three integer digits; returns how much the text grew
// (a leading blank is used up first, so a right-aligned field keeps its width).
int decInsertThousands(char* text, size_t size);
// Removes trailing "0" digits of the fraction (the point stays); returns
// their number.
int decTrimFraction(char* text);
// Keeps the leading non-digits (the sign), then the digits without the point
// and without leading zeros.
int decDigitsOnly(char* text);
// Puts the decimal point of a digit text n places from the right (n < 0 cuts
// -n digits); returns 0.
int decShiftPoint(char* text, int n, size_t size);
// Inserts "." n places from the right, padding with "0" and using up leading
// blanks; returns how much the text finally grew.
int decInsertPoint(char* text, int n, size_t size);
// Pads the text with leading blanks to the width unless the left flag is
// set; returns max(length, width), or -1 with the text emptied when the
// padded text would not fit.
int decAlignRight(char* text, size_t size, int width, bool left);
// Cuts the text after its sign, digits and points and keeps exactly n digits
// after the point, which is removed: the value times 10^n as a digit text.
int decFixDecimals(char* text, int n, size_t size);
