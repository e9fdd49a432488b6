/*
 * Handles the marking of browser rows by key and mouse, the marking of all records, and the start
 * of mass actions on the marked ones. browseMarkKeys answers the key itself when it leaves it to
 * the caller, 0 when it is used up, or a different key to go on with. Toggling and mark-all read
 * records through the browser's own file, so they run under a KeptRecord that puts the row's
 * buffer back afterwards. The panel's procedure can refuse a single toggle, but is not asked by
 * mark-all.
 */
#include "ui/data/mass/markkeys.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/mass/massdelete.h"
#include "ui/data/mass/massrun.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/refresh.h"
#include "ui/engine/statline.h"
#include "ui/term/uiwalkhook.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr int kKeyUp = 328, kKeyDown = 336, kKeyAltIns = 418;
constexpr int kKeyUnmarkAll = 330, kKeyMarkAll = 334, kKeyF8 = 322;
constexpr int kOpNext = 6, kOpFirst = 12;
constexpr int kMarkAsk = 526, kMarkDone = 527;

BrowseMarkAllHook markAllHook = nullptr;

bool enabled(const BrowsePanel* b) {
  // A mass run in progress turns marking by key and mouse off, so neither changes the marks under
  // it. browseMarkAll tests just the disabled flag.
  const BrowseMarking* m = b->browse.marking;
  return m && !m->disabled && !m->massRunning;
}

bool recordsPresent(const BrowsePanel* b) {
  // Rows alone are not enough: with no saved position the browser counts as empty unless its state
  // has the empty-ok bit.
  return b->list.rowCount > 0 &&
         ((b->browse.state & kBrowseStateEmptyOk) || b->browse.file->savedPos != 0);
}

int askProc(BrowsePanel* b, int code) {
  PanelProc proc = b->browse.userProc;
  // Without a procedure the code comes back unchanged, which toggleRow takes as consent.
  return proc ? proc(&b->list.rowPanel, code) : code;
}

// The file's record buffer and saved position kept over a read that must
// not cost the row its unsaved edits.
class KeptRecord {
 public:
  // The smaller length is copied: dataLen 300 with bufLen 200 keeps 200 bytes, while dataLen
  // itself comes back as 300. The destructor restores memory fields and makes no record-manager
  // call, so the file stays positioned where the last read left it.
  explicit KeptRecord(BtrvFile* file)
      : file_(file),
        bytes_(static_cast<uint8_t*>(file->data),
               static_cast<uint8_t*>(file->data) + std::min(file->dataLen, file->bufLen)),
        dataLen_(file->dataLen),
        savedPos_(file->savedPos) {}
  ~KeptRecord() {
    if (!bytes_.empty()) std::memcpy(file_->data, bytes_.data(), bytes_.size());
    file_->dataLen = dataLen_;
    file_->savedPos = savedPos_;
  }
  KeptRecord(const KeptRecord&) = delete;
  KeptRecord& operator=(const KeptRecord&) = delete;

 private:
  BtrvFile* file_;
  std::vector<uint8_t> bytes_;
  uint32_t dataLen_;
  int32_t savedPos_;
};

// The mark of the record of a row toggled when the procedure allows it;
// the row is drawn again.  False when the procedure refused.
bool toggleRow(BrowsePanel* b, int row) {
  if (askProc(b, kMarkAsk) != kMarkAsk) return false;
  BrowseExt& e = b->browse;
  const int32_t position = e.positions[row];
  if (position != 0) {
    // The copy ends with this block, so the procedure's done call and the redraw already see the
    // row's own data again. A row without a position, or one whose record cannot be read, keeps
    // its mark state but still gets both.
    const KeptRecord kept(e.file);
    if (btrvGotoPos(e.file, position) == 0) browseToggleMark(b);
  }
  askProc(b, kMarkDone);
  browseDrawRow(b, row, row);
  browseRequestRefresh(b, 2);
  return true;
}

bool sqlRecordset(const BtrvFile* file) {
  // A nameless SQL file counts as a record set here; the one name excluded is compared without
  // regard to case.
  return file->kind == BTRV_KIND_SQL &&
         !(file->name && strcasecmp(file->name, "KTD Recordset") == 0);
}

// Every record of the file in the browser's order gets its mark.
void markWalk(BrowsePanel* b) {
  BtrvFile* file = b->browse.file;
  int status = browseFetchOp(b, kOpFirst);
  while (status == 0 && btrvGetPos(file) == 0) {
    // Running out of memory removes all marks, so no partial set is left that looks complete. A
    // confirmed break below keeps the marks made so far.
    if (!browseMarkAdd(b)) {
      uiOutOfMemory();
      statLineSetText(OEM("Ждите. Идет освобождение ресурсов..."));
      browseUnmarkAll(b);
      return;
    }
    if (brkConfirm()) return;
    status = browseFetchOp(b, kOpNext);
  }
}

int runAction(BrowsePanel* b, Panel* rowPanel, const MarkAction* action, int key) {
  if (!action->proc) return 0;
  const BrowseMarking* m = b->browse.marking;
  if (m->massBanned) {
    const char* text = m->banText ? m->banText : OEM("Массовая обработка запрещена");
    // A null banText shows the standard message, an empty one refuses silently.
    if (*text) msgBox(text);
    return 0;
  }
  if (action->keyOrder)
    massRunMarkedByKey(rowPanel, action->proc, action->user, key);
  else
    massRunMarked(rowPanel, action->proc, action->user, key);
  browseRequestRefresh(b, 5);
  return 0;
}

}  // namespace

int browseMarkKeys(Panel* rowPanel, int key) {
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  if (!enabled(b)) return key;
  const bool present = recordsPresent(b);
  switch (key) {
    case kKeyUp:
    case kKeyDown:
      // The toggle falls on the row the cursor is about to leave, and the arrow key is still
      // answered so that the caller can move.
      if (present && (conGetModFlags() & kConModShift)) toggleRow(b, b->list.current);
      return key;
    case kKeyAltIns:
      if (!present) return key;
      // A successful toggle turns the key into a cursor-down, which allows marking row after row;
      // a refusal uses the key up.
      return toggleRow(b, b->list.current) ? kKeyDown : 0;
    case kKeyUnmarkAll:
    case kKeyMarkAll:
      if (!present) return key;
      if (key == kKeyUnmarkAll)
        browseUnmarkAll(b);
      else
        browseMarkAll(b, 1);
      browseRequestRefresh(b, 5);
      return 0;
    default:
      break;
  }
  const MarkAction* action = browseFindMarkAction(b, key);
  if (!action || browseHasMarked(b) != 1) return key;
  return runAction(b, rowPanel, action, key);
}

void browseMarkMouse(BrowsePanel* browser, int row) {
  ScrollExt& l = browser->list;
  if (!enabled(browser) || row < 0 || row >= l.rowCount) return;
  const int mods = conGetModFlags();
  if (mods & kConModCtrl) {
    toggleRow(browser, l.current);
    browseRequestRefresh(browser, 2);
    return;
  }
  if (!(mods & kConModShift)) return;
  BrowseExt& e = browser->browse;
  // The walk includes both ends: from current row 2 to row 5 it toggles 2, 3, 4 and 5, from 5 to 2
  // the same rows downwards. Rows already marked lose their mark, and a refusal by the procedure
  // does not stop the walk.
  const int step = row >= l.current ? 1 : -1;
  bool failed = false;
  for (int i = l.current;; i += step) {
    l.current = l.cursorRow = i;
    const KeptRecord kept(e.file);
    if (btrvGotoPosChecked(e.file, e.positions[i]) == 0)
      toggleRow(browser, i);
    else
      failed = true;
    // Tested after the work, so a click on the current row still toggles it once.
    if (i == row) break;
  }
  browseRequestRefresh(browser, failed ? 5 : 3);
}

void browseMarkAll(BrowsePanel* browser, int individual) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->disabled) return;
  // This form sets a single flag and reads no records; the other gives each record a mark of its
  // own.
  if (!individual) {
    browseUnmarkAll(browser);
    m->allMarked = 1;
    browseMarkCaption(browser);
    return;
  }
  StatLineRow* status = statLinePush(OEM(" Идет обработка записей...  ~Ctrl-Break~ - прервать."));
  uiRefresh();
  browseUnmarkAll(browser);
  browseMarkingSuspendCaption(browser);
  {
    const KeptRecord kept(browser->browse.file);
    const int32_t position = browser->browse.file->savedPos;
    uiWalkHook(1);
    if (markAllHook && sqlRecordset(browser->browse.file))
      markAllHook(browser);
    else
      markWalk(browser);
    uiWalkHook(0);
    // Must stay inside the block: this read fills the record buffer from the file, and the
    // KeptRecord then puts unsaved edits back over it.
    if (position != 0) btrvGotoPos(browser->browse.file, position);
  }
  browseMarkingResumeCaption(browser);
  browseMarkCaption(browser);
  statLinePop(status);
}

BrowseMarkAllHook browseSetMarkAllHook(BrowseMarkAllHook hook) {
  // Answers the hook it replaces, so a caller can restore it; null brings back the plain walk.
  return std::exchange(markAllHook, hook);
}

void browseAddStdMarkActions(BrowsePanel* browser) {
  const BrowseMarking* m = browser->browse.marking;
  // An action already bound to this key is left in place.
  if (!m || (m->markFlags & kMarkReadOnly) || browseFindMarkAction(browser, kKeyF8)) return;
  browseAddMarkAction(browser, kKeyF8, 0, massDeleteProc, nullptr);
}
