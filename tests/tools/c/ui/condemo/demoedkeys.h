// condemo's sub-command of editor keys:
//   edkeys [--ro] [--over] [--indent] [--lf] [--answer TEXT]... FILE
// opens FILE in an editable window over the screen (read-only with --ro,
// in overwrite mode with --over, auto-indenting with --indent, with LF
// line ends with --lf) and feeds every key of the console's input through
// edwMapKey and the window's key entry until the input is used up.
// Notifications print "note CODE" on standard error; the prompts take the
// --answer texts in turn (a line number as the user types it, 1 for the
// first; a search text; a search and a replacement text; a question's
// answer as a number), Esc once they are used up.  At the end "cursor
// LINE COLUMN" goes to standard output and the screen to the dump.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoEdKeysCommand(const std::vector<std::string>& args, int* status);
