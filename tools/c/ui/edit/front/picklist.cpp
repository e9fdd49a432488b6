// The editor's pick lists (picklist.h).
#include "edit/front/picklist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "ui/con/concursor.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/panel/panelnew.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr auto kStatus = cp866Lit(" ~Enter~ Выбор  ~ESC~ Выход ");
constexpr auto kRecent = cp866Lit("Последние файлы");
constexpr auto kBookmarks = cp866Lit("Закладки");
constexpr auto kTags = cp866Lit("Тэги");
constexpr int kWidth = 61, kHeight = 11, kColumn = 60, kRowBuffer = 127;

// The state behind an open list. One text buffer serves all rows: fillRow writes the current
// record into it and the panel's single field shows it.
struct Rows {
  const std::vector<PositionRec*>* entries;
  int mode;
  char row[kRowBuffer + 1];
};

int fillRow(ScrollPanel* list) {
  auto* rows = static_cast<Rows*>(list->list.rowData);
  const PositionRec* r = (*rows->entries)[static_cast<std::size_t>(list->list.current)];
  std::snprintf(rows->row, sizeof rows->row, "%s", pickRowText(*r, rows->mode).c_str());
  return 0;
}

int pickKeys(Panel*, int key) {
  // The negative value ends the list's loop with the key in it; pickList turns the sign back.
  if (key == kKeyEnter || key == kKeyEsc) return -key;
  return key;
}

std::vector<PositionRec*> recordsOf(RingList* list) {
  std::vector<PositionRec*> out;
  for (void* e = ringFirst(list); e; e = ringNext(list, e))
    out.push_back(static_cast<PositionRec*>(e));
  return out;
}

}  // namespace

std::string pickRowText(const PositionRec& r, int mode) {
  std::string file = r.file;
  if (!(mode & 2)) return file;
  char left[64];
  if (mode & 4)
    std::snprintf(left, sizeof left, "%1s (%ld)", r.name.c_str(), static_cast<long>(r.line) + 1);
  else
    std::snprintf(left, sizeof left, "%s", r.name.c_str());
  // The format below pads to 15 but does not cut, so a longer name would push the file column to
  // the right.
  left[15] = 0;
  // The limit is 60 - 16 = 44. A path of 50 characters keeps those from 9 on, 41 of them, and the
  // three dots bring it back to 44; with the left column and a space the row is exactly 60 wide.
  if (file.size() > kColumn - 16) file = "..." + file.substr(file.size() - 41);
  char row[kRowBuffer + 1];
  std::snprintf(row, sizeof row, "%-15s %s", left, file.c_str());
  return row;
}

PositionRec* pickList(const std::vector<PositionRec*>& entries, const char* title,
                      const char* status, int mode) {
  if (entries.empty()) return nullptr;
  // On an 80 x 25 screen this gives 9 and 7, so the panel covers columns 9 to 69 and rows 7 to 17.
  const int x1 = (conState().cols - kWidth) / 2, y1 = (conState().rows - kHeight) / 2;
  // Borrowed by the list and its field, so it has to outlive both; they are freed before this
  // function returns.
  Rows rows{&entries, mode, {}};
  ScrollPanel* list = scrollNew(kFrameSingle << 8, 1, 0, x1, y1, x1 + kWidth - 1, y1 + kHeight - 1,
                                pickKeys, 0, 0, 0, status, title, kHeight - 2, 1, 1, kColumn - 1, 1,
                                fillRow, &rows, static_cast<int>(entries.size()));
  if (!list) return nullptr;
  panelAddField(&list->panel, kFieldItem, 0, FT_STRING, rows.row, sizeof rows.row, 0, 0,
                kColumn - 1, 1, kNoField, kNoField, kNoField, kNoField, 0);
  if (scrollPrepare(list, 1) != 0) {
    scrollFree(list);
    return nullptr;
  }
  int x = 0, y = 0;
  // Position and shape are taken before the cursor is hidden, and put back once the loop ends.
  const int shape = conGetCursor(&x, &y);
  conSetCursorShape(kCursorHidden);
  scrollDrawRows(list);
  const int key = -scrollLoop(list);
  // Read now, since the list is freed before the choice is checked.
  const int32_t chosen = list->list.current;
  conSetCursorPos(x, y);
  conSetCursorShape(shape);
  scrollClose(list);
  scrollFree(list);
  if (key != kKeyEnter || chosen < 0 || chosen >= static_cast<int32_t>(entries.size()))
    return nullptr;
  // The answer is the caller's own record, not a copy.
  return entries[static_cast<std::size_t>(chosen)];
}

std::string pickRecentFile() {
  // The temporary vector dies after this statement, but the record belongs to the history list, so
  // r can still be read.
  PositionRec* r = pickList(recordsOf(posHistoryList()), kRecent.data(), kStatus.data(), 1);
  return r ? r->file : std::string();
}

PositionRec* pickBookmark() {
  return pickList(recordsOf(posBookmarkList()), kBookmarks.data(), kStatus.data(), 7);
}

PositionRec* pickTag(const std::vector<PositionRec*>& candidates) {
  return pickList(candidates, kTags.data(), kStatus.data(), 3);
}
