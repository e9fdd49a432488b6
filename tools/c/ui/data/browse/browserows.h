// The browser's rows: record positions, refresh levels, fetching in key
// order and vertical navigation.
//
// The refresh level (low nibble of flags): 0 nothing, 1 redraw the current
// row, 2 reread and redraw it, 3 reread and redraw every row, 4 restart the
// list at the file's saved position, 5 rebuild the list from the stored
// positions.  browseRequestRefresh keeps the larger level; browseFillRows
// works the level down to 0 in at most three passes and answers 0, or -600
// after a failure (shown through btrvShowError unless the status was 9 or
// -10).
//
// browseFetchOp (op): one fetch with the browser's rules (physical steps
// for a negative key number, the reverse flag under style 0x80000, status
// 82 of get next, get previous and get last retried 3 times after the
// saved record is read again, the break confirmation as the interrupt).
// browseFetchNew (op, end, start, &position): fetches until the record
// found is not among positions[start .. end-1]; on 9 or -10 the record
// buffer is put back from savedRecord; the saved position is restored.
// browseFetchInto (6 or 7): one record after the last or before the first
// row.  browseFetchPage: a page of them.  browseFillFrom (6 or 7): the
// file's current record becomes the first row and the rows after (6) or
// before it (7, the current row the last) follow.
// browseRereadList (tries): the list rebuilt from the first row whose
// record still exists, or from the first record of the key path.
// browseRereadCurrent: the current row's record read again; with the
// conflict check armed an unchanged record gets the pending edits back and
// a changed one under unsaved edits answers 80.
// browseNavKey (key): Up, Down, PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn and the
// wheel (three records), each after reading again the row it starts from
// (a page: the row at the edge it leaves by; any other key: the current
// row).  The key opens a step (browsefresh.h) that its refill closes.
#pragma once

#include <cstdint>

#include "ui/data/browse/browsepanel.h"
#include "ui/engine/statline.h"

void browseRequestRefresh(BrowsePanel* browser, int level);
int browseLevel(const BrowsePanel* browser);
int browseFillRows(BrowsePanel* browser);
int browseRefresh(BrowsePanel* browser);

int browseFetchOp(BrowsePanel* browser, int op);
int browseFetchNew(BrowsePanel* browser, int op, int end, int start, int32_t* position);
int browseFetchInto(BrowsePanel* browser, int op);
int browseFetchPage(BrowsePanel* browser, int op);
int browseFillFrom(BrowsePanel* browser, int op);
int browseRereadList(BrowsePanel* browser, int tries);
int browseRereadCurrent(BrowsePanel* browser);
int browseNavKey(int key, BrowsePanel* browser);

// The row callback of the scroll panel: reads the record of list row
// current by its position and renders it.
int browseReadRow(ScrollPanel* list);
// browseRenderRow: the columns made ready for the record in the buffer at
// the file's saved position: the fields a short record lacks emptied, the
// marking colours (not for a search or filter test), the fill hook, the
// shown values.
void browseRenderRow(BrowsePanel* browser);
// Draws list row index (-1: none) in screen slot; the read status.
int browseDrawRow(BrowsePanel* browser, int slot, int index);
void browseScrollRows(BrowsePanel* browser, int firstSlot, int count, int delta);
void browseClearRows(BrowsePanel* browser);
// The list without rows (no position, the first row current).
void browseEmptyList(BrowsePanel* browser);
// The text of a display-only column made again from the record buffer.
void browseShowValue(BrowsePanel* browser, int column);

// browseSetCurrentPos (position): the row of that position becomes
// current (level 2); a position not on the screen, or a pending level 4
// or 5, restarts the list there (level 4).
int browseSetCurrentPos(BrowsePanel* browser, int32_t position);
// browseRemoveRow (code): the current row leaves the list (after a delete
// or a dropped new row) and the record after the last row comes in at the
// bottom.  While the loop runs the answer is a row command (1002 the list
// shrank, 1003 a record came in), else level 3 and code; -601 when the
// list is empty; -code after a failed fetch (level 5).
int browseRemoveRow(BrowsePanel* browser, int code);
// browseRowCommand (code): the screen follows a row command (1000 a new
// row below the current one, 1001 a new row at the bottom of a full
// screen, 1002, 1003 as above); 0, or code when it is none.
inline constexpr int kBrowseRowInserted = 1000;
inline constexpr int kBrowseRowAppended = 1001;
inline constexpr int kBrowseRowShrunk = 1002;
inline constexpr int kBrowseRowPulledIn = 1003;
int browseRowCommand(BrowsePanel* browser, int code);

// The wait text on the status line and the wait indication while records
// are fetched in bulk.
class BrowseBusy {
 public:
  BrowseBusy();
  ~BrowseBusy();
  BrowseBusy(const BrowseBusy&) = delete;
  BrowseBusy& operator=(const BrowseBusy&) = delete;

 private:
  StatLineRow* row_;
};

void browseSaveRecord(BrowsePanel* browser);
void browseRestoreRecord(BrowsePanel* browser);
bool browseRecordChanged(const BrowsePanel* browser);
