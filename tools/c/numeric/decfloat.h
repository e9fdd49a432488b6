// Floating values to and from text in the "C" numeric locale whatever the
// locale of the process, with the scaled-decimals convention: a negative
// count n of decimals means the number counts units of 10^n.
//
// Readers return 0 with errno set to EINVAL for a text of more than 79
// characters after its leading blanks.  Writers fill a buffer of `size`
// bytes and return -1 (buffer emptied) when the text would not fit.
#pragma once

#include <cstddef>

// n >= 0: the value of the text; n < 0: the value times 10^-n.
double decAtof(const char* text, int n);
long double decAtofL(const char* text, int n);
// The value times 10^|n|, digits beyond |n| decimals cut.
double decAtofScaled(const char* text, int n);
long double decAtofScaledL(const char* text, int n);

// Printed with width w and d decimals ("%*.*f"); d < 0 prints no decimals and
// moves the point -d places.  With the left flag the text is not padded.
// Returns the text's length, raised to w with the left flag.
int decFormatDouble(double x, char* buffer, size_t size, int width, int decimals, bool left);
int decFormatLongDouble(long double x, char* buffer, size_t size, int width, int decimals,
                        bool left);
// Rounded to a whole number, the point set n places from the right, then
// right-aligned to the width unless the left flag; returns max(length, width).
int decFormatScaled(double x, char* buffer, size_t size, int width, int n, bool left);
int decFormatScaledL(long double x, char* buffer, size_t size, int width, int n, bool left);
