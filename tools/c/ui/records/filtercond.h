// A condition on one column of a list: the column's value compared with a
// value of the same type under an operator (0 equal; for texts 0 means the
// column contains the value, ignoring case).
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

struct FilterCond {
  Panel* panel;       // whose field array holds the column
  int32_t column;     // index of the column's field there
  void* target;       // the column's value
  const void* value;  // compared with, in the column's storage form
  int32_t length;     // the value's length word
  int32_t type;       // value type; must equal the column field's
  int32_t op;         // operator 0..5
};
