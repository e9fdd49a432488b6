// condemo's sub-command of the editor front end:
//   frontend [--view] FILE [FILE2]
// opens FILE in a frame panel (colour set 5, single frame) with its status
// row, in one pane (FILE2 in a second one, the same document when it is
// the same file; Alt+Left and Alt+Right make the left or right pane
// current), editable or
// with --view for viewing, and hands every key to edfStep until it answers
// Esc; then "result 27" goes to standard output.  A missing file is a new
// one.  The screen is dumped when the console closes (or when the key
// script runs out, with exit code 97).
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoFrontCommand(const std::vector<std::string>& args, int* status);
