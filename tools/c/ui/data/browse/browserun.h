// Running a browser: preparation, the loop, the run variants and the close.
//
// browsePrepare (browser, mode) -> 0, or -1 when the panel cannot be shown
// or memory runs out: the scroll panel prepared and shown (header drawn),
// the positions and the two record copies allocated, an owned marking
// record (check mode 2) made when there is none, the list emptied and
// level 5 requested unless 4 or 5 is.
// browseLoop (browser) -> the negative key that ended it: the list filled,
// then keys read; the caller's procedure sees every key first and calls
// browseKeyProc for what it leaves.
// browseRun (browser): from the first record of the key path; an empty file
// shows "Нет записей" and answers 0.  browseRunCurrent (browser): an empty
// list is allowed; a requested level 4 starts at the file's saved position.
// browseRunSelect (browser): as a pick list (select mode); an empty file
// answers -600 when read-only (after "Нет записей"), else offers a new
// record at once (-600 when none is made).
// browseClose (browser): the buffers freed and the panel closed; the
// browser may be prepared again.
// browseProc: the browser's panel procedure (the row procedure of its
// scroll panel); browseKeyProc: the default keys, each leaving and
// committing the row first: Enter (the edit panel), Ctrl-R (reread), Esc
// (with the save question), F4 (search by scan), F8 (delete), F9 (a new
// row), navigation and the mouse on the rows, the user macro command 773,
// the re-layout 774; -601 (the list is empty) offers a new record.
// browseMouse (browser, code): a press on a row makes it current (531 to
// the caller's procedure) and picks the column; a held left button beyond
// the rows moves the list one record towards the mouse.
// The loop's menu line: a last top item " Р~а~зное " gets the browser's
// entries (browsemenu.h); the record entries are greyed while the list is
// empty.
#pragma once

#include "ui/data/browse/browsepanel.h"

int browsePrepare(BrowsePanel* browser, int mode);
int browseLoop(BrowsePanel* browser);
int browseRun(BrowsePanel* browser);
int browseRunCurrent(BrowsePanel* browser);
int browseRunSelect(BrowsePanel* browser);
int browseMouse(BrowsePanel* browser, int code);
void browseClose(BrowsePanel* browser);
int browseProc(Panel* rowPanel, int key);
int browsePanelProc(Panel* rowPanel, int key);
// The keys that move between rows (and leave the current one first), and
// the mouse codes the browser follows.
bool browseNavigationKey(int key);
bool browseMouseCode(int key);

// browseInit (setup, values, valueCount): installs the browser's own panel
// procedure with setup's user procedure and data, its texts and file (a
// null one keeps the old), its record panels and callbacks, and the first
// valueCount column value pointers (a null one keeps the old).
struct BrowseSetup {
  PanelProc userProc;
  intptr_t userData;
  const char* statusText;
  const char* title;
  BtrvFile* file;
  BrowseRecordHooks records;
};
void browseInit(BrowsePanel* browser, const BrowseSetup& setup, void* const* values,
                int valueCount);
int browseKeyProc(Panel* rowPanel, int key);
