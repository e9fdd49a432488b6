/*
 * Gives the text of numericToString in a caller's string or a new one.
 */
#include "console/numtext.h"

std::string& numericTextString(std::string& out, const Numeric96_t* value) {
  out = numericToString(value);
  return out;
}

std::string numToText(const Numeric96_t& value) { return numericToString(&value); }
