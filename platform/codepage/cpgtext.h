// Whole texts from one code page to another through UTF-16, with the rules
// of cpgconvert.h (a character the target page cannot hold becomes '?').
// An empty text, or one the source page cannot decode, gives "".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string cpgRecode(std::string_view text, uint32_t fromPage, uint32_t toPage);
