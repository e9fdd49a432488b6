// Adding, deleting, leaving and re-entering the rows of a record list.
//
// scrollArrayInsertRow (list): a zeroed record put at the cursor, then
// onInsert: 0 undoes it (1); 1 keeps it at the cursor; 2 (after resetting
// the view to the top) and 3 move it to the end of the list, the view
// following so the row is shown.  The new row is copied into curRecord; 0.
// 1 when the table is full or memory runs out.
// scrollArrayInsertNew (list): only when adding is allowed (else 1):
// insert mode on and scrollArrayInsertRow.  Without a new-record panel its
// result (insert mode off when it failed).  With one, the panel runs over
// curRecord; a new row neither saved nor changed is taken out again
// (onDelete is not asked), a changed one kept, and insert mode goes off; 0
// when rows remain, else 1.
// scrollArrayDeleteRow (list): outside insert mode the row is left first
// (the deleting style bit set meanwhile, the edit panel told it is left)
// and onDelete may refuse (the row entered again; 1).  The row's mark is
// removed, its record freed, the rows after it close the gap; at the end
// of the list the cursor moves one up and the view follows; insert mode
// off, the new current row copied into curRecord; 0.
// scrollArrayLeaveRow (list): 1 with no rows; in the list the scroll
// panel's leave (530, then 532); in a record panel the same messages to
// that panel's procedure.  0 when 530 was not answered with 530 (the row
// stays entered).  scrollArrayReenter (list): 531 and 529 to the row
// procedure, or 529 to the record panel.
// scrollArrayRecordPanel (list): the record panel in use, the new-record
// panel in insert mode, else the edit panel.
// scrollArraySaveLeaving (list): the saving callback of the record being
// left (onSaveNew in insert mode, else onSaveEdit) for a changed record;
// non-zero keeps the user on it, else the copy is written to its row; 0.
#pragma once

#include "ui/records/scrollarray.h"

int scrollArrayInsertRow(ScrollArray* list);
int scrollArrayInsertNew(ScrollArray* list);
int scrollArrayDeleteRow(ScrollArray* list);
int scrollArrayLeaveRow(ScrollArray* list);
void scrollArrayReenter(ScrollArray* list);
Panel* scrollArrayRecordPanel(ScrollArray* list);
int scrollArraySaveLeaving(ScrollArray* list);
