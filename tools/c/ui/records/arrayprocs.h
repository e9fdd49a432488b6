// The procedures of a record list: the row procedure and those of the
// new-record and edit panels.
//
// scrollArrayRowProc (row panel, key): Enter edits the row in the edit
// panel (without one it passes); Esc leaves the row and ends the list
// (-27) unless a saving callback keeps the user on it; 318 searches the
// current column; 322 deletes the row after a yes; 323 saves the row and
// starts a new record; the movement keys (and clicks off the cursor row)
// first leave the row, saving a changed record, and pass.  A list that
// becomes empty by a deletion or an edit starts a new record when adding
// is allowed (322 only without kArrayKeepEmpty); left empty it ends with
// the key negated.  Keys but 525, 529 and 530 clear kStyleRowProc.
// scrollArrayNewPanelProc (panel, key): Esc leaves the row, ending the
// panel (-27) unless onSaveNew keeps it open; 323 saves a changed record
// and puts the next new row in the panel; 522 tells the row procedure the
// row moved (531); 523 sets kArrayNewDone.  scrollArrayEditPanelProc: Esc,
// when leaving is accepted, ends the panel unless onSaveEdit keeps it
// open; 322 deletes the row after a yes (-322); 523 sets kArrayEditDone.
// Both redraw their fields after other keys and pass them.  A record
// panel's user data is its list.
#pragma once

#include "ui/records/arraysearch.h"
#include "ui/records/scrollarray.h"

inline constexpr int kKeyDelete = 322;
inline constexpr int kKeyAdd = 323;

int scrollArrayRowProc(Panel* rowPanel, int key);
int scrollArrayNewPanelProc(Panel* panel, int key);
int scrollArrayEditPanelProc(Panel* panel, int key);
