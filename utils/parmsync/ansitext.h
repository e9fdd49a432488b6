// The updater's own texts are kept as UTF-8 in the source and written in the
// ANSI code page (CP1251), the protocol's encoding; what goes to a terminal
// or standard output is UTF-8 again.
#pragma once

#include <string>
#include <string_view>

// utf8 in CP1251; a character the page cannot hold becomes '?'.
std::string AnsiText(std::string_view utf8);
// A CP1251 text in UTF-8.
std::string Utf8Text(std::string_view ansi);
