// Searching a list column for a typed value.
//
// scrollSearchRows (list, condition, test): the rows after the current
// one, wrapping, until test (record, condition) answers 0 for a row's
// record; 0 when found (the row becomes current and the top row), else 1
// with the old row current and filled again; the walk over the rows is
// announced by uiWalkHook 1 before and 0 after.  scrollSearchRowsMsg: the
// same while the status line shows " ~Поиск...~", the rows redrawn when
// found.
// scrollSearchTestCell (record, condition): 1 when the current column's
// type differs from the condition's; else the condition takes the column
// and its value and fltTestValue decides: with operator 0 a text passes
// when it contains the value ignoring case (both empty pass; one empty
// does not), a number within half a unit of the column's last decimal.
// scrollSearchPrompt (list, field, title, not-found text): asks for a
// value of the field's type (a text of at most 74 characters) in the
// process-wide 75-byte search buffer, which keeps the last value searched
// for the same field and takes the field's value when the field changes;
// searches the column and tells the not-found text when no other row
// holds it.  0 found, 1 otherwise (also for a type without a size).
// scrollArraySearchKey (row panel, key): 318 searches the current column
// (titles "Введите значение поиска" and "Не найдено", the one-shot text
// standing for the latter) and answers 0; other keys pass.
#pragma once

#include "ui/data/filter/filtercond.h"
#include "ui/records/scrollarray.h"

inline constexpr int kSearchBufferSize = 75;
inline constexpr int kKeySearchColumn = 318;

typedef int (*ScrollSearchTest)(const void* record, FilterCond* condition);

int scrollSearchRows(ScrollArray* list, FilterCond* condition, ScrollSearchTest test);
int scrollSearchRowsMsg(ScrollArray* list, FilterCond* condition, ScrollSearchTest test);
int scrollSearchTestCell(const void* record, FilterCond* condition);
int scrollSearchPrompt(ScrollArray* list, PanelField* field, const char* title,
                       const char* notFound);
int scrollArraySearchKey(Panel* rowPanel, int key);

// The current column of a list: the template field behind the row
// panel's current copy, or null.
PanelField* scrollArrayCurrentColumn(ScrollArray* list);
