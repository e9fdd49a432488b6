// Record lists: a scroll panel over an editable table of fixed-size
// records held in memory.  Rows can be added (in the list or through a
// new-record panel), edited through an edit panel, deleted after a
// question, searched by column and marked.
//
// The scroll panel's rowData is the row table: maxRows pointers, each to a
// heap record of recSize bytes; rowCount of them are in use.  curRecord is
// the heap copy of the current row that the record panels edit; a changed
// copy is written back to its row when leaving it is accepted (a saving
// callback answering 0, or none).
//
// Field values.  The owner builds the columns and the record panels with
// value pointers into one record of the layout: the first record of the
// array given to scrollArrayLoad.  Preparing points the record panels'
// fields into curRecord; the row callback (scrollArrayFillRow, unless the
// owner gives one) points the columns into the record of the row drawn,
// and into curRecord for a new row being entered in the list; closing
// points everything back into the layout record.
//
// Callbacks (list) -> int: onInsert after an empty row was put at the
// cursor: 0 cancels, 1 keeps it there, 2 and 3 move it to the end of the
// list (2 first resets the view to the top).  onSaveNew / onSaveEdit when a
// changed new or edited record is left: non-zero keeps the user on it.
// onDelete before a row is deleted: non-zero refuses.
//
// Insert mode (process-wide) is on while a new record is being entered.
#pragma once

#include <cstdint>

#include "ui/records/markset.h"
#include "ui/scroll/scrollpanel.h"

struct ScrollArray;
typedef int (*ScrollArrayFn)(ScrollArray* list);

// listFlags.
inline constexpr uint8_t kArrayInList = 0x10;    // the current record is not in a record panel
inline constexpr uint8_t kArrayNewDone = 0x20;   // the new-record panel has ended
inline constexpr uint8_t kArrayAdding = 0x40;    // adding records is allowed
inline constexpr uint8_t kArrayEditDone = 0x80;  // the edit panel has ended
// runFlags.
inline constexpr uint8_t kArrayKeepEmpty = 0x2;  // an emptied list starts no new record

struct ScrollArrayArea {
  int32_t recSize;
  int32_t maxRows;
  Panel* newPanel;
  Panel* editPanel;
  ScrollArrayFn onInsert;
  ScrollArrayFn onSaveNew;
  ScrollArrayFn onSaveEdit;
  ScrollArrayFn onDelete;
  uint8_t listFlags;
  char* curRecord;
  uint8_t runFlags;
  MarkSet* marks;
  char* layout;       // the record the owner's field pointers were made for
  char* rowFields;    // the record the columns point into now
  int32_t loadedRow;  // the row curRecord was copied from
};

struct ScrollArray {
  ScrollPanel scroll;
  ScrollArrayArea array;
};

inline ScrollArray* scrollArrayOf(Panel* panel) { return reinterpret_cast<ScrollArray*>(panel); }
inline char** scrollArrayRows(ScrollArray* list) {
  return static_cast<char**>(list->scroll.list.rowData);
}

// A record list at (x1, y1, x2, y2) with room for the fields and labels
// given, rows visible rows of rowHeight lines from (rowX, rowY), over at
// most maxRows records of recSize bytes; null when memory runs out.
ScrollArray* scrollArrayNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                            int y2, const char* title, int rows, int rowX, int rowY, int rowWidth,
                            int rowHeight, int32_t recSize, int32_t maxRows);

// scrollArrayLoad (list, records, count): the row table and a copy of each
// of the count records; 1 when the count is outside 0..maxRows or memory
// runs out, with nothing kept.  scrollArrayStore (list, records, count):
// the rows copied back into the caller's array (room for maxRows records),
// count = rowCount, the rows and the table freed.  scrollArrayEdit: load,
// scrollArrayRun, store; 1 when loading failed, else the run's result.
int scrollArrayLoad(ScrollArray* list, const void* records, int32_t* count);
void scrollArrayStore(ScrollArray* list, void* records, int32_t* count);
int scrollArrayEdit(ScrollArray* list, void* records, int32_t* count);
// The records and the table freed (the marks, which name them, cleared).
void scrollArrayFreeRows(ScrollArray* list);
// scrollArrayClose, then the rows, the marks and the panel freed.
void scrollArrayFree(ScrollArray* list);

// The current row into curRecord, back, and whether they differ (0 equal).
void scrollArrayLoadCurrent(ScrollArray* list);
void scrollArrayStoreCurrent(ScrollArray* list);
int scrollArrayCurrentChanged(ScrollArray* list);

// The default row callback: the columns pointed into the row's record.
int scrollArrayFillRow(ScrollPanel* list);

// listFlags kArrayNewDone and kArrayEditDone; the tests answer 0 outside
// marking style.
int scrollArrayNewDone(ScrollArray* list);
void scrollArraySetNewDone(ScrollArray* list);
void scrollArrayClearNewDone(ScrollArray* list);
int scrollArrayEditDone(ScrollArray* list);
void scrollArraySetEditDone(ScrollArray* list);
void scrollArrayClearEditDone(ScrollArray* list);

bool scrollArrayInInsertMode();
void scrollArraySetInsertMode(bool on);
