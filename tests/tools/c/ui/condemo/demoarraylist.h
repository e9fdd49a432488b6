// condemo's sub-command of record lists:
//   arraylist N [--marks] [--keep-empty]
// runs a record list of N records whose one item column (FT_STRING, 20
// cells) holds "rec<i>", full height with a column header, with room for N
// + 100 records, an edit panel (Enter) and a new-record panel (323, or at
// the start of an empty list), both with one input field over the text;
// --marks gives it a mark set, --keep-empty runs it even when empty.  At
// exit prints "rows <n>", then with --marks "marked <n>".
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoArrayListCommand(const std::vector<std::string>& args);
