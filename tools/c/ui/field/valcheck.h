// Checks of an edited text before it is stored.
//
// numScan reads a number as typed: blanks, one sign, at most maxDigits -
// dec integer digits (maxDigits when dec is -1), a point unless dec is 0,
// at most dec fraction digits (28 for -1) and maxDigits digits in all, then
// only blanks.  It answers where the reading stopped and the digit counts.
// numCheck: 1 when the scan stopped before the end (a wrong character or a
// digit too many), -1 when the text holds no digit, else 0.  numCheckScaled
// also answers 1 when the integer digits exceed maxDigits - scale.
//
// valCheckText: 0 when the text may be stored into the field, 1 when it is
// malformed, out of its type's range or longer than the field is wide, -1
// when a number has no digit yet; dates and times answer the reader's code
// negated (so an incomplete one is -1).  Integers with implied decimals are
// range-checked by the value they store (the text's value times 10^dec).
#pragma once

#include "numeric/numeric96.h"
#include "ui/panel/panel.h"

const char* numScan(const char* text, int maxDigits, int dec, int* intDigits, int* fracDigits);
int numCheck(int dec, const char* text, int maxDigits);
int numCheckScaled(int dec, const char* text, int maxDigits, int scale);

int valCheckDate(const char* text, bool checked);
int valCheckTime(const char* text);
int valCheckShortTime(const char* text);
int valCheckText(const char* text, const PanelField* field);

int numericLessBool(const Numeric96_t* a, const Numeric96_t* b);
int numericGreaterBool(const Numeric96_t* a, const Numeric96_t* b);
