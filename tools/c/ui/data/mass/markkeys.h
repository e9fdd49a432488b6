// The marking keys of a browser with an enabled marking record, taken
// before the browser's procedure sees a key, and marking by mouse.
//
// browseMarkKeys (row panel, key) -> key, 0 when consumed; every key
// passes while a mass processing runs.  With records present (rows, and
// the empty-list state or a current position): Alt-Ins (418) toggles the
// current row's mark when the procedure answers 526 to 526 (527 follows,
// the row is drawn again) and answers Down; Shift+Up and Shift+Down do the
// same and go on as themselves; Alt-Gray- (330) unmarks and Alt-Gray+
// (334) marks every record (level 5).  A key with an action (massrun.h)
// while a marked record exists runs it: an action without a procedure
// only swallows the key; with mass processing banned the ban text shows
// ("Массовая обработка запрещена" for none, nothing for an empty one);
// otherwise the action runs in key order or marking order and the list is
// read again (level 5).
// browseMarkMouse (browser, row), after a press: with Ctrl held the
// current row's mark is toggled as by Alt-Ins; with Shift held every row
// from the current one to the given one, each read by its position first
// (level 5 when one fails, else 3); the given row ends current.
// browseMarkAll (browser, individual): 0 puts the marking into all-marked
// mode; 1 marks every record of the file in the browser's order under the
// status text " Идет обработка записей...  ~Ctrl-Break~ - прервать.", the
// caption suspended meanwhile: a confirmed Ctrl-Break stops, memory
// running out drops every mark; an SQL recordset goes to the mark-all hook
// when one is set (browseSetMarkAllHook answers the one before).  The
// file's current record and buffer are put back afterwards.
// browseAddStdMarkActions (browser): F8 (322) as the mass deletion in
// marking order, unless the marking is read-only or 322 has an action.
#pragma once

#include "ui/data/browse/browsepanel.h"

typedef int (*BrowseMarkAllHook)(BrowsePanel* browser);

int browseMarkKeys(Panel* rowPanel, int key);
void browseMarkMouse(BrowsePanel* browser, int row);
void browseMarkAll(BrowsePanel* browser, int individual);
BrowseMarkAllHook browseSetMarkAllHook(BrowseMarkAllHook hook);
void browseAddStdMarkActions(BrowsePanel* browser);
