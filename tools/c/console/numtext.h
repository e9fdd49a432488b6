// numToText: the text of a Numeric96_t (numericToString).
// numericTextString: fills a string with the text of a Numeric96_t exactly as
// numericToString makes it and returns that string.
#pragma once

#include <string>

#include "numeric/numeric96.h"

std::string& numericTextString(std::string& out, const Numeric96_t* value);
std::string numToText(const Numeric96_t& value);
