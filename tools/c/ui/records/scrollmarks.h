// Marked rows of a record list: the mark set keyed on the rows' record
// pointers, the marking keys, marking by clicks, the colours of marked
// rows and the count caption.
//
// scrollMarksCreate (list): gives the list a mark set keyed on the whole
// record pointer of a row; 1 when memory runs out.  scrollIsMarked (list,
// row).  scrollMarkFirst / scrollMarkNext (list, entry): the marks in the
// order they were made; scrollMarkRecord (entry): the record it names.
//
// scrollMarkKey (row panel, key), only in marking style with a mark set
// and rows: Up or Down with Shift held, and 418, toggle the current row's
// mark when the row procedure answers 526 to 526 (527 follows, the row is
// redrawn and the caption updated) and pass on (418 as Down, so marking
// moves on); 330 unmarks and 334 marks every row (0).  Other keys pass.
// scrollMarkClick (list, previous row), after a click moved the cursor:
// with Ctrl held the clicked row is toggled, then with Shift held every
// row from the previous one to the clicked one; each toggle asked with
// 526 as for the keys.  scrollMarkColours (list): every column's colour
// word becomes 1024 for a marked row, else 0.  scrollShowMarkCount: the
// count in caption 1, hidden at 0.
//
// scrollMarksInstall / scrollMarksRelease: a prepared list takes the
// scroll panel's marking hooks; lists that are not record lists go on to
// the hooks installed before.
#pragma once

#include "ui/records/scrollarray.h"

inline constexpr int kMarkCaption = 1;
inline constexpr uint32_t kMarkedColor = 1024;
inline constexpr int kRowMarkAsk = 526;
inline constexpr int kRowMarkDone = 527;

int scrollMarksCreate(ScrollArray* list);
bool scrollIsMarked(ScrollArray* list, int row);
MarkEntry* scrollMarkFirst(ScrollArray* list);
MarkEntry* scrollMarkNext(ScrollArray* list, MarkEntry* entry);
char* scrollMarkRecord(const MarkEntry* entry);
int32_t scrollMarkCount(ScrollArray* list);

int scrollMarkKey(Panel* rowPanel, int key);
void scrollMarkClick(ScrollPanel* list, int previousRow);
void scrollMarkColours(ScrollPanel* list);
void scrollMarkAll(ScrollArray* list);
void scrollUnmarkAll(ScrollArray* list);
void scrollShowMarkCount(ScrollArray* list);

void scrollMarksInstall(ScrollArray* list);
void scrollMarksRelease(ScrollArray* list);
