// The status texts as Python's cp866 codec encodes them (status_texts.inc,
// written by gen_status_texts.py), for the tests of everything that shows
// a status text.
#pragma once

#include <cstdint>
#include <string>

struct StatusCase {
  int32_t code;
  const char* text;
  const char* alternative;
};

// The plain text the record manager's table or the library's own codes give
// the status, or the unknown-status text.
std::string expectedStatusText(int32_t code);
