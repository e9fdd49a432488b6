// Runtime helpers kept with the script host.
//
// dateLowValue is the packed date word with bytes 1, 1, 2, 0 (what the
// data screens take as the lowest date).  maskFromPattern builds a bit
// mask from a template text: bit i is set when character i is not a blank
// (at most 32 characters count).  applyMask copies the characters of a
// name whose bits are set into out (size bytes, always ended) and answers
// the length written.  moneyFromDouble and moneyToDouble convert a money
// value from and to a double; a double out of range gives 0 and false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "money/fdecimal_t.h"

uint32_t dateLowValue();
uint32_t maskFromPattern(const char* pattern);
size_t applyMask(const char* name, uint32_t mask, char* out, size_t size);
bool moneyFromDouble(double value, FDecimal_t* out);
double moneyToDouble(const FDecimal_t* value);
