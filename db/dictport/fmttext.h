// Text conversions of the converter between its 8-bit texts (the suite's
// OEM layout by default) and UTF-16.  A code page of -1 means the current
// one.  Characters without a counterpart become the conversion's default
// character; a failed conversion throws KTException("MultiByteToWideChar")
// or KTException("WideCharToMultiByte").
#pragma once

#include <string>
#include <string_view>

std::u16string narrowToWide(std::string_view text, int codePage = -1);
std::string wideToNarrow(std::u16string_view text, int codePage = -1);
// True when the text converts to the code page and back unchanged, so that
// no character of it would be replaced.
bool fitsCodePage(std::u16string_view text, int codePage = -1);
