// Searching a column of the browser (F4).
//
// browseSearch (browser, column, byScan, prompt, notFoundText) -> the
// commit's answer for the key 318 (318; 0 in a read-only browser; the
// commit's own answer when it stopped the search): the current row is
// committed, a value asked for the column (kept between searches on the
// same column, else preset with the column's value), then found by key
// (get equal under " ~Поиск...~") or by a scan from the current record
// that wraps once past the end (" Поиск... ~ESC~ Прервать", Esc looked
// for every 500 records).  The record found becomes current; nothing
// found shows notFoundText.
// browseQuickFilter (browser, column, prompt, emptyText) -> the commit's
// answer as for the search: a value asked for the column (preset with the
// quick filter's when it stands on this column, else with the column's)
// becomes the quick-filter condition; unless the browser allows an empty
// list the first record through it is looked for, and when none passes
// emptyText is shown and the filter before it (if any) stays.  Otherwise
// the list is read again through it, and with marked records the mass
// processing is banned.  browseQuickFilterOff (browser) -> 0: the row
// committed, the quick filter removed, the ban lifted, the list read
// again (a row that cannot be committed keeps the filter).
// browseFindInScan (browser, search) -> 0 found (the file on it), -1
// nothing matched, the scan stopped or a fetch failed (the file back on
// the start record), or the failed status of that return.
#pragma once

#include "ui/data/browse/browsepanel.h"
#include "ui/data/filter/filtercond.h"

int browseSearch(BrowsePanel* browser, int column, bool byScan, const char* prompt,
                 const char* notFoundText);
int browseFindInScan(BrowsePanel* browser, const FilterCond* search);
int browseQuickFilter(BrowsePanel* browser, int column, const char* prompt, const char* emptyText);
int browseQuickFilterOff(BrowsePanel* browser);
