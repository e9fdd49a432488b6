// condemo's sub-command of scroll panels:
//   list --count N [--rows R] [--top T --cur C] [--pagewise]
//        [--value I=TEXT]... [--count-callbacks]
// runs a list of N rows whose one item column (FT_STRING, 20 cells) holds
// "row<i>" or the text given for row I (UTF-8, unquoted), in a framed
// panel of R rows (without --rows the full height of the screen), the
// cursor on row C with row T at the top, page-wise with --pagewise; at exit
// prints "current top cursorRow", then with --count-callbacks "callbacks
// <calls of the row callback>".
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoListCommand(const std::vector<std::string>& args);
