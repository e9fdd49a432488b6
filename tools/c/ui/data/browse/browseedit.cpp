/*
 * Carries one row of a browsed Btrieve file from editing to storage. A step first leaves the row
 * through the caller's procedure, then commits it, which compares the buffer with the saved copy
 * and inserts, updates, restores or drops the row; a refused step enters the row again. The record
 * buffer, the saved copy and the positions array are shared by these steps, so the saved copy has
 * to be renewed after each successful write. Results steer the caller: the code passed in means go
 * on, 0 means stay, and a negative code ends the step or reports a failure.
 */
#include "ui/data/browse/browseedit.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "btrv/btrvmaint.h"
#include "btrv/btrvthread.h"
#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/btrverror.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/captions.h"
#include "ui/engine/paneldraw.h"
#include "ui/menu/menuline.h"
#include "ui/records/arrayrun.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrollrows.h"

namespace {

constexpr int kOpInsert = 2, kOpUpdate = 3, kOpDelete = 4;
// Btrieve status 80 reports a conflict: the record was changed after it was read here.
constexpr int kChanged = 80;
constexpr int kKeyF8 = 322, kKeyF9 = 323;
constexpr int kLoopStart = 522, kLoopEnd = 523;
// These are button indexes and follow the order of kButtons, so both have to change together.
constexpr int kAnswerYes = 0, kAnswerNo = 1, kAnswerStay = 2;
constexpr int kButtonWidth = 10;

enum BrowseQuestion {
  kTextUpdateFailed = 1,
  kTextDeleteFailed = 2,
  kTextDelete = 3,
  kTextSaveRecord = 4,
  kTextSaveNew = 5,
  kTextInsertFailed = 11
};

const char* const kButtons[] = {
    cp866Stored<cp866Lit("    Да    ")>.data(),
    cp866Stored<cp866Lit("    Нет   ")>.data(),
    cp866Stored<cp866Lit("Продолжить")>.data(),
};

bool reenterOption = true;
BrowseListHook printHook = nullptr, exportHook = nullptr;
intptr_t hookWord = 0;
constexpr int kKeyPrint = 768, kKeyExport = 772;
const char* const kNoRecordsInFile = cp866Stored<cp866Lit("В файле нет записей")>.data();

// The row committed, then the hook; without one the key passes.
int runListHook(BrowsePanel* b, BrowseListHook hook, int key) {
  if (!hook) return key;
  if (!browseLeaveRow(b)) return 0;
  // The key is not Esc, so a changed row is written without the save question; a zero or negative
  // answer keeps the hook from running on an uncommitted row.
  const int committed = browseCommitRow(b, key);
  if (committed <= 0) {
    browseEnterRow(b);
    return committed;
  }
  if (hook(b, hookWord) == kBrowseListEmpty) {
    msgBox(kNoRecordsInFile);
    browseRequestRefresh(b, 5);
  }
  browseEnterRow(b);
  return 0;
}

bool looping(const BrowsePanel* b) { return b->browse.rowFlags & kBrowseLooping; }
bool readOnly(const BrowsePanel* b) { return b->browse.flags & kBrowseReadOnly; }
int32_t& currentPosition(BrowsePanel* b) { return b->browse.positions[b->list.current]; }

// A file without a fixed length takes the browser's extent, and the buffer limits both: fixedLen
// 0, extent 120 and bufLen 100 give 100.
uint32_t recordLength(const BrowsePanel* b) {
  const BtrvFile* f = b->browse.file;
  const uint32_t length = f->fixedLen > 0 ? static_cast<uint32_t>(f->fixedLen) : b->browse.extent;
  return std::min(length, f->bufLen);
}

// The current row's record read again and kept as the saved copy.
int rereadCurrent(BrowsePanel* b, int code) {
  // A record that cannot be reached gives -code and a level 5 refresh. Otherwise the record read
  // becomes the new saved copy, so later edits are compared with it, and 0 keeps the user on the
  // row.
  const int status = btrvGotoPosChecked(b->browse.file, currentPosition(b));
  if (status != 0) {
    browseRequestRefresh(b, 5);
    return -code;
  }
  browseSaveRecord(b);
  browseRequestRefresh(b, 1);
  return 0;
}

// The row handed back to the caller's procedure after a refused step.
void reenter(BrowsePanel* b) {
  // With the row-left bit still set, the next browseLeaveRow would answer 1 at once and the
  // procedure would not be asked.
  b->panel.style &= ~(kStyleRowDeleting | kStyleRowLeft);
  browseEnterRow(b);
}

// Finds the mark through the current row's position, so it has to run before the row is taken out
// of the list.
void clearMark(BrowsePanel* b) {
  BrowseMarking* m = b->browse.marking;
  if (!m) return;
  browseUnmarkEntry(b, browseMarkOf(m, static_cast<uint32_t>(currentPosition(b))));
}

int askSave(bool newRow) {
  const char* line = browseMsgText(newRow ? kTextSaveNew : kTextSaveRecord);
  return cwinEx(&line, 1, kButtons, kButtonWidth, 3, kCwinEscAllowed, -1, -1, false, nullptr,
                nullptr, 0, 0);
}

// Esc in a record panel: the row left and committed with the question;
// the panel closes on a positive answer, else the row is entered again.
int closeOnEsc(BrowsePanel* b) {
  if (!browseLeaveRow(b)) return 0;
  if (browseCommitRow(b, kKeyEsc) > 0) return -kKeyEsc;
  browseEnterRow(b);
  return 0;
}

BrowsePanel* browserOfPanel(Panel* panel) {
  return reinterpret_cast<BrowsePanel*>(panel->userData);
}

}  // namespace

int browseCallRowProc(BrowsePanel* browser, int code) {
  // Without a procedure the code comes back unchanged, which browseLeaveRow takes as consent.
  PanelProc proc = browser->list.rowProc;
  return proc ? proc(&browser->list.rowPanel, code) : code;
}

bool browseOnNewRow(const BrowsePanel* browser) {
  return browser->list.rowCount > 0 && browser->browse.positions[browser->list.current] == 0;
}

void browseEnterRow(BrowsePanel* browser) {
  if (browser->list.rowCount <= 0 || (browser->panel.style & kStyleRowEntered)) return;
  scrollEnterRowMsg(browseList(browser));
}

// Answers the previous setting, so a caller can switch the option for a while and put it back.
bool browseSetReenterOption(bool on) { return std::exchange(reenterOption, on); }

void browseEnterRowSoft(BrowsePanel* browser) {
  if (browser->list.rowCount <= 0 || (browser->panel.style & kStyleRowEntered)) return;
  scrollEnterRow(browseList(browser));
}

int browseLeaveRowEx(BrowsePanel* browser) {
  // Noted before the call, because leaving changes both bits, and browseLeaveRow also answers 1
  // when there was nothing to leave.
  const bool entered = browser->list.rowCount > 0 && (browser->panel.style & kStyleRowEntered) &&
                       !(browser->panel.style & kStyleRowLeft);
  return browseLeaveRow(browser) && entered ? kRowLeft : 0;
}

int browseLeaveRow(BrowsePanel* browser) {
  Panel& p = browser->panel;
  if (browser->list.rowCount <= 0 || !(p.style & kStyleRowEntered) || (p.style & kStyleRowLeft))
    return 1;
  // The entered bit goes off before the procedure is called, so a nested browseLeaveRow from
  // inside it finds nothing to leave and answers 1.
  p.style &= ~kStyleRowEntered;
  if (browseCallRowProc(browser, kRowLeave) != kRowLeave) {
    p.style = (p.style | kStyleRowEntered) & ~(kStyleRowDeleting | kStyleRowLeft);
    return 0;
  }
  p.style |= kStyleRowLeft;
  // The procedure is told of the leave even with the option off; its missing confirmation is then
  // ignored and the row counts as left.
  if (browseCallRowProc(browser, kRowLeft) != kRowLeft && reenterOption) {
    // The procedure did not confirm: its row is entered again.
    p.style = (p.style | kStyleRowEntered) & ~kStyleRowLeft;
    browseCallRowProc(browser, kRowEnter);
    return 0;
  }
  return 1;
}

void browseClearAndSave(BrowsePanel* browser) {
  BtrvFile* file = browser->browse.file;
  BtrvKeyLimits cleared{file, nullptr, nullptr, -1, 0};
  btrvFillKeyLimits(&cleared);
  std::memset(file->data, 0, file->bufLen);
  file->dataLen = recordLength(browser);
  // The cleared record is also the saved copy, so the row counts as unchanged until something is
  // entered.
  browseSaveRecord(browser);
  file->savedPos = 0;
}

int browseNewRow(BrowsePanel* browser, int code) {
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  browseClearAndSave(browser);
  if (e.records.onNewRecord && e.records.onNewRecord(browser) != 0) {
    browseRequestRefresh(browser, 2);
    return 0;
  }
  // Saved a second time so that values filled in by onNewRecord are not taken for the user's
  // edits; a new row left untouched can then be dropped.
  browseSaveRecord(browser);
  int command = kBrowseRowInserted;
  // On the bottom line the rows move up and the top one scrolls out, so a full page no longer
  // starts at the first record. With five rows, 10 20 30 40 50 becomes 20 30 40 50 0.
  if (l.rowCount > 0 && l.current == l.rows - 1) {
    std::memmove(e.positions, e.positions + 1,
                 static_cast<std::size_t>(l.rows - 1) * sizeof(int32_t));
    if (l.rowCount < l.rows)
      ++l.rowCount;
    else
      e.rowFlags &= ~kBrowseAtFirst;
    command = kBrowseRowAppended;
  } else if (l.rowCount == 0) {
    l.rowCount = 1;
    l.current = 0;
  } else {
    // Counts the rows below the current one that still fit after moving down. With five full rows
    // and current 1, kept is min(5, 4) - 1 - 1 = 2, and 10 20 30 40 50 becomes 10 20 0 30 40; the
    // last row drops out, so the page no longer ends at the last record.
    const int kept = std::min(l.rowCount, l.rows - 1) - l.current - 1;
    std::memmove(e.positions + l.current + 2, e.positions + l.current + 1,
                 static_cast<std::size_t>(std::max(kept, 0)) * sizeof(int32_t));
    if (l.rowCount < l.rows)
      ++l.rowCount;
    else
      e.rowFlags &= ~kBrowseAtLast;
    ++l.current;
  }
  l.cursorRow = l.current;
  currentPosition(browser) = 0;
  e.file->savedPos = 0;
  if (looping(browser)) return command;
  browseRequestRefresh(browser, 3);
  return code;
}

int browseInsert(BrowsePanel* browser, int code) {
  BrowseExt& e = browser->browse;
  if (browser->list.rowCount == 0 || !browseRecordChanged(browser)) return code;
  BrowseStatusHook hook = e.records.onInsert;
  // The hook is asked with status 0 before the operation: 0 lets the browser insert, -1 says the
  // hook has done it, and another answer keeps the row as it is.
  const int answer = hook ? hook(browser, 0) : 0;
  if (answer != 0 && answer != -1) return 0;
  if (answer == 0) {
    const int status = btrvDoOp(e.file, kOpInsert);
    if (status != 0) {
      if (!hook || hook(browser, status) != 0) btrvShowError(browseMsgText(kTextInsertFailed));
      return 0;
    }
    browseCallChangeHook(kOpInsert, e.file, nullptr, 0);
  }
  browseRequestRefresh(browser, 2);
  // The file's position replaces the 0 in positions, which turns the new row into a stored one;
  // the next change to it goes through browseUpdate.
  if (btrvGetPos(e.file) == 0) currentPosition(browser) = e.file->savedPos;
  browseSaveRecord(browser);
  return code;
}

int browseUpdate(BrowsePanel* browser, int code) {
  BrowseExt& e = browser->browse;
  if (browser->list.rowCount == 0 || !browseRecordChanged(browser)) return code;
  BrowseStatusHook hook = e.records.onUpdate;
  const int answer = hook ? hook(browser, 0) : 0;
  if (answer == -1) {
    browseRequestRefresh(browser, 2);
    browseSaveRecord(browser);
    return code;
  }
  if (answer != 0) {
    // The edits stay for correction while the file still stands on this row's record. If the hook
    // moved the file elsewhere, the buffer may no longer belong to the row, so the record is read
    // again.
    if (btrvGetPos(e.file) == 0 && e.file->savedPos == currentPosition(browser)) return 0;
    return rereadCurrent(browser, code);
  }
  const int status = btrvDoOp(e.file, kOpUpdate);
  if (status == 0) {
    // The change hook needs the old record, so it runs before browseSaveRecord overwrites the
    // saved copy with the new one.
    browseCallChangeHook(kOpUpdate, e.file, e.savedRecord, e.savedLength);
    browseRequestRefresh(browser, 2);
    browseSaveRecord(browser);
    return code;
  }
  if (!hook || hook(browser, status) != 0) btrvShowError(browseMsgText(kTextUpdateFailed));
  // The user corrects the row, unless another program changed the record
  // meanwhile: then its new values are read and shown.
  if (status != kChanged) return 0;
  return rereadCurrent(browser, code);
}

// Deletes from the file but leaves the line on the screen: on code the caller takes it out with
// browseRemoveRow, as the F8 branch of browseEditPanelProc does.
int browseDelete(BrowsePanel* browser, int code) {
  BrowseExt& e = browser->browse;
  Panel& p = browser->panel;
  if (browser->list.rowCount == 0) return code;
  const bool mass = e.marking && e.marking->massRunning;
  // A new row is not in the file yet, so there is nothing to ask or delete; a running loop still
  // lets the procedure see the row being left.
  if (currentPosition(browser) == 0) {
    if (looping(browser) && e.userProc) {
      p.style |= kStyleRowDeleting;
      if (!browseLeaveRow(browser)) return 0;
    }
    return code;
  }
  if (!mass) {
    // The armed override is used up whether or not it is the question.
    const char* standard = browseMsgText(kTextDelete);
    const char* question = e.deleteQuestion ? e.deleteQuestion : standard;
    if (msgAsk(question, kCwinEscAllowed, -1, -1) != 1) return 0;
  }
  if (e.userProc) {
    // Set before leaving, so the procedure can tell a leave for deletion from an ordinary one.
    p.style |= kStyleRowDeleting;
    if (!mass && !browseLeaveRow(browser)) {
      p.style &= ~kStyleRowDeleting;
      return 0;
    }
  }
  BrowseStatusHook hook = e.records.onDelete;
  const int answer = hook ? hook(browser, 0) : 0;
  if (answer == -1) {
    browseRequestRefresh(browser, 2);
    return code;
  }
  if (answer != 0) {
    clearMark(browser);
    reenter(browser);
    return 0;
  }
  const int status = btrvDoOp(e.file, kOpDelete);
  if (status == 0) {
    // The mark goes while the position still names the deleted record, and unsaved edits are
    // undone before the change hook runs.
    clearMark(browser);
    browseRestoreRecord(browser);
    browseCallChangeHook(kOpDelete, e.file, nullptr, 0);
    browseRequestRefresh(browser, 2);
    return code;
  }
  if (!hook || hook(browser, status) != 0) btrvShowError(browseMsgText(kTextDeleteFailed));
  // The record is read before the row is entered again, so the procedure meets the values from the
  // file and not the rejected state.
  const int result = rereadCurrent(browser, code);
  clearMark(browser);
  reenter(browser);
  return result;
}

int browseCommitRow(BrowsePanel* browser, int code) {
  if (browser->list.rowCount == 0) return code;
  const bool newRow = browseOnNewRow(browser);
  if (!browseRecordChanged(browser)) return newRow ? browseRemoveRow(browser, code) : code;
  const int answer = code == kKeyEsc ? askSave(newRow) : kAnswerYes;
  switch (answer) {
    case kAnswerYes:
      return newRow ? browseInsert(browser, code) : browseUpdate(browser, code);
    case kAnswerNo:
      if (newRow) return browseRemoveRow(browser, code);
      browseRestoreRecord(browser);
      browseRequestRefresh(browser, 1);
      return code;
    // Esc in the question counts as staying: 0 goes back and the edits remain in the buffer.
    case kAnswerStay:
    case kKeyEsc:
      return 0;
    default:
      return code;
  }
}

int browseOfferNewRecord(int code, BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  if (!(e.flags & kBrowseSelect)) return code;
  // A row that is already new is used as it stands, so repeated requests do not stack up empty
  // rows.
  const bool make = browser->list.rowCount == 0 || !browseOnNewRow(browser);
  if (e.records.insertPanel) {
    if (!make) return 0;
    browseNewRow(browser, code);
    // browseNewRow's result is not needed here: if onNewRecord cancelled, the current row is not a
    // new one and the panel is not opened.
    if (!browseOnNewRow(browser)) return 0;
    browseRequestRefresh(browser, 3);
    // The loop flag is off while the insert panel runs and is set again whatever the panel
    // answers.
    e.flags &= ~kBrowseLoop;
    const int result = panelRun(e.records.insertPanel);
    e.flags |= kBrowseLoop;
    return result == kBrowseFailed || result == kBrowseListEmpty ? result : 0;
  }
  if (make) {
    const int result = browseNewRow(browser, code);
    if (result != 0) return result;
  }
  return code == kBrowseFailed || code == kBrowseListEmpty ? code : 0;
}

// The hooks and their word are shared by all browsers; each setter of a hook answers the previous
// one so it can be restored.
BrowseListHook browseSetPrintHook(BrowseListHook hook) { return std::exchange(printHook, hook); }
BrowseListHook browseSetExportHook(BrowseListHook hook) { return std::exchange(exportHook, hook); }
void browseSetHookWord(intptr_t word) { hookWord = word; }
int browsePrint(BrowsePanel* browser) { return runListHook(browser, printHook, kKeyPrint); }
int browseExport(BrowsePanel* browser) { return runListHook(browser, exportHook, kKeyExport); }

void browseShowFilterCaption(Panel* panel) { panelShowCaption(panel, kCaptionIndicator); }
void browseHideFilterCaption(Panel* panel) { panelHideCaption(panel, kCaptionIndicator); }

int browseSetMenuItem(Panel* panel, int command, const char* text, uint16_t state, bool set) {
  return menuSetItem(panel, command, text, state, set);
}

int browseEditRecordArray(ScrollArray* list, BrowsePanel* browser, uint32_t offset,
                          int32_t* count) {
  BtrvFile* file = browser->browse.file;
  // Room is checked for the largest size the array may reach, in 64 bits so the product cannot
  // wrap. Offset 40, 16-byte records, count 3 and maxRows 10 need 200 bytes; if four records
  // remain after a change, the data length becomes 40 + 64 = 104.
  const uint64_t end = offset + static_cast<uint64_t>(list->array.recSize) *
                                    static_cast<uint64_t>(std::max(*count, list->array.maxRows));
  if (end > file->bufLen) return 1;
  if (scrollArrayEdit(list, static_cast<char*>(file->data) + offset, count) == 1) return 1;
  if (browseRecordChanged(browser))
    file->dataLen =
        offset + static_cast<uint32_t>(list->array.recSize) * static_cast<uint32_t>(*count);
  return 0;
}

int browseEditPanelProc(Panel* panel, int key) {
  BrowsePanel* b = browserOfPanel(panel);
  if (!b) return key;
  switch (key) {
    case kKeyEsc:
      return closeOnEsc(b);
    case kKeyF8:
      if (readOnly(b)) return key;
      // Any answer but the key keeps the panel open, whether the user declined, a hook refused or
      // the file reported an error.
      if (browseDelete(b, key) != key) return 0;
      browseRemoveRow(b, key);
      browseRequestRefresh(b, 3);
      return -kKeyEsc;
    case kKeyF9:
      // F9 is consumed in a read-only browser, while F8 passes through unchanged.
      if (readOnly(b) || !browseLeaveRow(b)) return 0;
      return browseUpdate(b, key) == key ? -kKeyEsc : 0;
    case kLoopEnd:
      b->browse.state |= kBrowseStateEditClosed;
      return key;
    default:
      return key;
  }
}

int browseInsertPanelProc(Panel* panel, int key) {
  BrowsePanel* b = browserOfPanel(panel);
  if (!b) return key;
  switch (key) {
    case kKeyEsc:
      return closeOnEsc(b);
    case kKeyF9:
      if (!browseLeaveRow(b) || browseInsert(b, key) != key) return 0;
      // The next record is entered in the same panel.
      browseNewRow(b, key);
      // No new row means onNewRecord cancelled, so the panel closes; otherwise the fields are
      // redrawn to show the fresh record.
      if (!browseOnNewRow(b)) return -kKeyEsc;
      panelRedrawFields(panel);
      return 0;
    case kLoopStart:
      // The caller's procedure hears of the row as the panel's loop starts, so it can prepare for
      // it before keys are handled.
      if (b->browse.userProc) b->browse.userProc(&b->list.rowPanel, kRowMoved);
      return key;
    case kLoopEnd:
      b->browse.state |= kBrowseStateInsertClosed;
      return key;
    default:
      return key;
  }
}
