// The list-and-search dialog's model, on CP1251 bytes compared as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The list file's lines in pieces of at most 999 bytes (dlgfilelines.h);
// false when the file cannot be opened.
bool askReadList(const std::string& path, std::vector<std::string>& lines);
// The first line holding "--------- Удаление устаревших файлов БД" (in
// CP1251, case counting), or 0.
int askStartLine(const std::vector<std::string>& lines);
// The search strings split at every '|', empty pieces left out.
std::vector<std::string> askSplitSearch(std::string_view searchStrings);
// The line a search for text moves the selection to: the nearest line
// after (forward) or before from that holds text; from itself when none
// does or nothing is selected (-1).  The search does not wrap.
int askSearch(const std::vector<std::string>& lines, int from, std::string_view text, bool forward);
