// The sort panel "Параметры сортировки" and the sort order it edits.
//
// A sort order is a list of at most kSortMaxEntries entries {column, value
// pointer, descending}.  The sort candidates are the filter panel's
// candidates whose value is a stored field of the file's record.
// sortPanelRun (browser) -> the negated exit key (27 after Esc), or -1
// without candidates: the order starts from the segments of the file's
// current key shown by a candidate; Space or F3 picks a column on the
// column cell and toggles the direction on the other, F8 or Del removes an
// entry, F9 or Ins adds one, Alt-Up and Alt-Down move it, a row left
// without a column loses its entry.  The edited order is dropped when the
// panel closes: no file here is served by the SQL layer, so the browser
// always lists in the order of its key path.
// sortColumnAllowed (browser, column): in the key's order or a candidate.
// sortByColumn (browser, column, direction) -> -1: the order built with the
// column in front (direction 0 toggles, < 0 descending, > 0 ascending),
// then dropped as well.
#pragma once

#include <vector>

#include "ui/data/browse/browsepanel.h"

inline constexpr int kSortMaxEntries = 5;

struct SortEntry {
  int column;  // -1: none chosen yet
  void* value;
  bool descending;
};

std::vector<int> sortCandidates(const BrowsePanel* browser);
std::vector<SortEntry> sortKeyOrder(const BrowsePanel* browser);
int sortPanelRun(BrowsePanel* browser);
bool sortColumnAllowed(const BrowsePanel* browser, int column);
int sortByColumn(BrowsePanel* browser, int column, int direction);
