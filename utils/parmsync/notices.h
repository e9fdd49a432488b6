// What a run tells its user outside the protocol: in batch mode a line on
// standard output, otherwise a message box, a window on the terminal
// (progresswin.h) that waits for "OK".  Texts are CP1251; lines leave as
// UTF-8.  Without a terminal a message box is one line on standard error,
// "<caption>: <text>", and answers at once.
#pragma once

#include <string_view>

void PrintBatchLine(std::string_view text);
void ShowErrorBox(std::string_view caption, std::string_view text);
