// Editing the browsed file: new rows, insert, update and delete with the
// caller's hooks, the save question on leaving a row, the offer of a new
// record and the procedures of the record panels.
//
// A new row has no position (its entry in positions and the file's saved
// position are 0).  browseNewRow (code) makes a cleared record the row
// below the current one: a row command while the loop runs (1000, or 1001
// at the bottom of a full screen), else level 3 and code; 0 when
// onNewRecord cancelled it.
// browseInsert, browseUpdate, browseDelete (code): nothing but code for an
// empty list or an unchanged record; code when done, 0 to stay on the row,
// -code after a failure that needs the whole list read again.  A hook
// answering -1 did the operation itself; another non-zero answer stays;
// after a failure the hook gets the status and decides whether the
// browser's message is shown.  Success calls the change hook (2, 3 with
// the old record, 4).  The delete asks first (the browser's own question,
// else the armed override, else "Вы действительно хотите удалить?"),
// except while mass processing runs.
// browseCommitRow (code): leaving a changed row; on Esc asks whether to
// save it ("    Да    " writes, "    Нет   " drops the edits or the new
// row, "Продолжить" stays: 0); without the question the answer is Да.  An
// unchanged new row is dropped.
// browseOfferNewRecord (code): in select mode a new row (through the
// insert panel when there is one); otherwise code.
// browseEditRecordArray (list, browser, offset, &count): the record list
// runs over the array of count records at offset in the record buffer
// (scrollArrayEdit); when the record then counts as changed its data
// length ends after the array's last record.  0, or 1 when the array
// could not be loaded.
// browseEnterRow / browseLeaveRow: the row protocol with the caller's
// procedure (531, 529 / 530, 532); browseLeaveRow answers 1 when left,
// 0 when the procedure did not answer 530, or did not confirm with 532
// while the re-enter option (browseSetReenterOption, on by default)
// hands it its row back.  browseEnterRowSoft enters without 531;
// browseLeaveRowEx answers 532 when an entered row was left and
// confirmed, else 0.  browseCallRowProc (code): the browser's row
// procedure's answer.
// browsePrint / browseExport (browser) -> code: the row committed, then
// the print or export hook (browseSetPrintHook, browseSetExportHook; the
// hook word of browseSetHookWord goes with it); -601 from a hook tells
// "В файле нет записей" and rereads the list.  Without a hook the key
// (768, 772) passes unchanged.
// browseShowFilterCaption / browseHideFilterCaption (panel): caption -1
// (" Ф ") of the panel.  browseSetMenuItem (panel, command, text, state,
// set): the state bits of the menu line's item of that command.
#pragma once

#include "ui/data/browse/browsepanel.h"
#include "ui/records/scrollarray.h"

inline constexpr int kBrowseListEmpty = -601;
inline constexpr int kBrowseFailed = -600;

void browseClearAndSave(BrowsePanel* browser);
int browseNewRow(BrowsePanel* browser, int code);
int browseInsert(BrowsePanel* browser, int code);
int browseUpdate(BrowsePanel* browser, int code);
int browseDelete(BrowsePanel* browser, int code);
int browseCommitRow(BrowsePanel* browser, int code);
int browseOfferNewRecord(int code, BrowsePanel* browser);
void browseEnterRow(BrowsePanel* browser);
void browseEnterRowSoft(BrowsePanel* browser);
int browseLeaveRowEx(BrowsePanel* browser);
bool browseSetReenterOption(bool on);
int browseCallRowProc(BrowsePanel* browser, int code);
int browseLeaveRow(BrowsePanel* browser);
bool browseOnNewRow(const BrowsePanel* browser);
int browseEditRecordArray(ScrollArray* list, BrowsePanel* browser, uint32_t offset, int32_t* count);
typedef int (*BrowseListHook)(BrowsePanel* browser, intptr_t word);
BrowseListHook browseSetPrintHook(BrowseListHook hook);
BrowseListHook browseSetExportHook(BrowseListHook hook);
void browseSetHookWord(intptr_t word);
int browsePrint(BrowsePanel* browser);
int browseExport(BrowsePanel* browser);
void browseShowFilterCaption(Panel* panel);
void browseHideFilterCaption(Panel* panel);
int browseSetMenuItem(Panel* panel, int command, const char* text, uint16_t state, bool set);
int browseEditPanelProc(Panel* panel, int key);
int browseInsertPanelProc(Panel* panel, int key);
