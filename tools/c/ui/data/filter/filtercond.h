// A condition on one column of a list: the column's value compared with a
// value of the same type under one of six operators, applied as column OP
// value: 0 equal, 1 not equal, 2 less, 3 greater, 4 less or equal, 5
// greater or equal.  For the texts (FT_STRING, FT_SNR, FT_NUMSTR) they are
// instead 0 the column contains the value ignoring case, 1 the match hook
// accepts it, 2 equal ignoring case, 3 not equal ignoring case.
//
// The column's decimals are its field's length word.  Floating values and
// amounts pass within a tolerance t (half a unit of the last decimal shown):
// 0 -t <= g < t, 1 g >= t or g < -t, 2 g < -t, 3 g >= t, 4 g < t, 5 g >= -t
// with g = column - value, money, FT_DECIMAL and FT_NUMERIC in their own
// exact arithmetic.  Dates, times (without hundredths, FT_SHTM without
// seconds), characters and integers compare exactly.
//
// fltTestValue (condition): 0 when the column's value passes, 1 when it
// does not, when the column field's type differs from the condition's,
// for a missing value, an unknown operator or type, or a floating value
// that is not a number or infinite.
// fltSetMatchHook (hook): installs the match hook (null for none) and
// returns the previous one; fltHasMatchHook: 1 while one is set.  The hook
// answers 0 when the text matches the value; without it text operator 1
// fails.  The hooks are process-wide, for the UI thread, without a lock.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

struct FilterCond {
  Panel* panel;          // whose field array holds the column
  int32_t column;        // index of the column's field there
  void* target;          // the column's value
  const void* value;     // compared with, in the column's storage form
  int32_t length;        // the value's length word
  int32_t type;          // value type; must equal the column field's
  int32_t op;            // operator 0..5
  int32_t computed = 0;  // the browser's: the column is a computed one
};

typedef int (*FltMatchHook)(const char* value, const char* text);

int fltTestValue(const FilterCond* condition);
FltMatchHook fltSetMatchHook(FltMatchHook hook);
int fltHasMatchHook();
