/*
 * Keeps the selection and scroll position of a list in range; selection moves go through select,
 * which clamps the index and scrolls just far enough, and the caller passes the view's size with
 * each call.
 */
#include "dialog/dlglist.h"

#include <algorithm>

#include "dialog/dlgkeys.h"

void DlgList::select(int index, int rows) {
  if (lines.empty()) return;
  selected = std::clamp(index, 0, count() - 1);
  rows = std::max(rows, 1);
  if (selected < top) top = selected;
  if (selected >= top + rows) top = selected - rows + 1;
}

void DlgList::fit(int rows) {
  // Pulls top back when the view grew, so no rows stay blank at the end while lines are hidden
  // above.
  top = std::clamp(top, 0, std::max(0, count() - std::max(rows, 1)));
  if (selected >= 0) select(selected, rows);
}

std::size_t DlgList::widest() const {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  return widest;
}

bool DlgList::key(uint16_t vk, int rows, int cols) {
  const int page = std::max(rows - 1, 1);
  const int from = selected < 0 ? 0 : selected;
  switch (vk) {
    case kDlgVkUp:
      select(selected < 0 ? 0 : from - 1, rows);
      return true;
    case kDlgVkDown:
      select(selected < 0 ? 0 : from + 1, rows);
      return true;
    case kDlgVkPrior:
      select(from - page, rows);
      return true;
    case kDlgVkNext:
      select(from + page, rows);
      return true;
    case kDlgVkHome:
      select(0, rows);
      return true;
    case kDlgVkEnd:
      select(count() - 1, rows);
      return true;
    case kDlgVkLeft:
      left = std::max(0, left - 1);
      return true;
    case kDlgVkRight:
      left = std::clamp(left + 1, 0, std::max(0, static_cast<int>(widest()) - cols));
      return true;
    default:
      return false;
  }
}
