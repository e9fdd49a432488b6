// Small services of the filter and sort screens.
//
// numericAddAssign (target, operand), numericSubAssign: add the operand to,
// or subtract it from, the target in place (the decimal's own handlers see
// an overflow); each returns the target.
// cmpNamedItems (a, b): orders two items by the text their second word
// points to, compared ignoring case (cpStrICmpDef); an item without a text
// (or a null item) sorts before one with a text, two without are equal.
// For qsort and the list sorts.
#pragma once

#include "numeric/numeric96.h"

Numeric96_t* numericAddAssign(Numeric96_t* target, const Numeric96_t* operand);
Numeric96_t* numericSubAssign(Numeric96_t* target, const Numeric96_t* operand);
int cmpNamedItems(const void* a, const void* b);
