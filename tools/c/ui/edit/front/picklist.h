// Modal pick lists over position records: 61 x 11, centred, one row per
// record, Enter chooses, Esc closes without a choice.  Rows by mode: flag
// 1 alone the record's file; flags 1 and 2 "%-15s %s", a left column of
// the record's name (with flag 4 "%1s (%ld)", the name and its line + 1)
// cut to 15, and the file, shown as "..." and its last 41 characters when
// longer than 44.  An empty list shows nothing and answers null.
#pragma once

#include <vector>

#include "edit/win/posstore.h"

PositionRec* pickList(const std::vector<PositionRec*>& entries, const char* title,
                      const char* status, int mode);
// The row text of a record in a mode.
std::string pickRowText(const PositionRec& record, int mode);
// Over the history ("Последние файлы", mode 1): the chosen file, or empty.
std::string pickRecentFile();
// Over a list of records ("Закладки", mode 7).
PositionRec* pickBookmark();
// Over tag candidates ("Тэги", mode 3).
PositionRec* pickTag(const std::vector<PositionRec*>& candidates);
