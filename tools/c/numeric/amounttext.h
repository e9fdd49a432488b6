// FDecimal and FMoney amounts from texts and into fixed-width fields, with
// the scaled-decimals convention: n decimals of a field mean the text's
// number counts units of 10^-n of the amount's unit.
//
// Texts are at most 79 characters after their leading blanks; a longer one
// raises FDecimal_Exception kind 3 ("wrong money format").  Writers fill a
// buffer of `size` bytes and return -1 (buffer emptied) when the text would
// not fit, else max(length, width); the text is right-aligned to the width
// unless the left flag is set.
#pragma once

#include <cstddef>

#include "money/fdecimal.h"
#include "money/fmoney.h"

// The text without its leading blanks, read by fdecParse (length unused).
FDecimal* fdecFromText(FDecimal* target, const char* text, int length);
// The amount in units is the text's value cut to |n| decimals times
// 10^|n| / 100: with n = 2 the text counts units, with n = 0 minor units.
FMoney* fmoneyFromScaledText(FMoney* target, const char* text, int n);
// The amount with 2 decimals; for n other than 2 the digits of the amount in
// hundredths with the point n places from the right.
int fdecFormatMoney(const FDecimal& value, char* buffer, size_t size, int width, int n, bool left);
int fmoneyFormatMoney(const FMoney& value, char* buffer, size_t size, int width, int n, bool left);
// FDecimal::toText with 0 to 4 decimals; other counts give -1.
int fdecFormat(const FDecimal& value, char* buffer, size_t size, int width, int decimals,
               bool left);
