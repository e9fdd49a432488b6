/*
 * Runs a record browser on top of the scroll panel, from setup through the key loop to teardown.
 * The run variants share browsePrepare and browseClose and differ in how the first rows are found,
 * what an empty file means and whether select mode is on. Between keys the refresh level in the
 * low nibble of the flags carries the work: handlers raise it, and each turn of browseLoop fills
 * the rows from it before reading the next key. The file's record buffer is shared by fetching,
 * drawing and editing, so its contents are set aside whenever a refill would overwrite them.
 */
#include "ui/data/browse/browserun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsefresh.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsemenu.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/hdrmodel.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/data/mass/markkeys.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/captions.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/help/uisilent.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menuline.h"
#include "ui/menu/menumisc.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/uialloc.h"
#include "ui/run/fieldturns.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr int kKeyScrollBar = 504;
constexpr int kKeyF4 = 318;
constexpr int kOpFirst = 12, kOpNext = 6;
constexpr int kLostPosition = 82, kLostPositionTries = 3;

// The column block stands for the whole prepared state, which lets browsePrepare return at once on
// a second call and browseClose do nothing on a closed browser.
bool prepared(const BrowsePanel* b) { return b->list.columnBlock != nullptr; }
bool readOnly(const BrowsePanel* b) { return b->browse.flags & kBrowseReadOnly; }

// The two record copies lie in one allocation, so only recordBlock is freed and all three pointers
// are cleared together. A marking record the browser does not own stays attached for the next run.
void freeBuffers(BrowsePanel* b) {
  BrowseExt& e = b->browse;
  std::free(e.positions);
  std::free(e.recordBlock);
  e.positions = nullptr;
  e.recordBlock = e.savedRecord = e.pendingRecord = nullptr;
  sfFree(b);
  browseFreshFree(b);
  if (e.marking && e.marking->owned) {
    browseMarkingFree(e.marking);
    e.marking = nullptr;
  }
}

constexpr uint32_t kSizeStyles = 0x70000;
constexpr int kCaptionMarkCount = 1;
constexpr uint32_t kStyleNoHeaderGap = 0x8000;

// Without screen output a head drawn by the labels becomes a model of
// cells, the columns get the leaves' texts and the rows start below it.
// Answers the header height, or -1 when the panel keeps its drawing.
int buildHeaderModel(BrowsePanel* b) {
  Panel& p = b->panel;
  if (!uiIsSilent() || !(p.flags & kFlagDrawnHeader)) return -1;
  auto* model = new (std::nothrow) HeaderModel;
  int height = 0;
  if (!model || hdrFromLabels(model, &p, &height) != 0) {
    delete model;
    p.flags &= ~kFlagDrawnHeader;
    return -1;
  }
  // The old hint pointers are kept in field order, since dropHeaderModel puts them back by index.
  for (int i = 0; i < p.fieldCount; ++i) {
    model->keptTitles.push_back(p.fields[i].hint);
    p.fields[i].hint = hdrColumnText(model, i + 1);
  }
  b->browse.headerModel = model;
  p.style &= ~kSizeStyles;
  return height;
}

// The hints taken from the model are replaced before it is deleted. Without a model nothing
// happens, so failure paths may call this unconditionally.
void dropHeaderModel(BrowsePanel* b) {
  HeaderModel* model = b->browse.headerModel;
  if (!model) return;
  Panel& p = b->panel;
  for (int i = 0; i < p.fieldCount && i < static_cast<int>(model->keptTitles.size()); ++i)
    p.fields[i].hint = model->keptTitles[static_cast<std::size_t>(i)];
  delete model;
  b->browse.headerModel = nullptr;
}

}  // namespace

int browsePrepare(BrowsePanel* browser, int) {
  Panel& p = browser->panel;
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  if (prepared(browser)) return 0;
  // A text column without a length cannot be edited.
  for (int i = 0; i < p.fieldCount; ++i) {
    PanelField& f = p.fields[i];
    const int type = f.valueType & 0x7F;
    if ((type == FT_STRING || type == FT_SNR) && f.length <= 0)
      f.kind = static_cast<uint8_t>((f.kind & ~kKindMask) | kFieldItem);
  }
  l.rowCallback = browseReadRow;
  l.rowCount = 0;
  // Without a procedure of the caller's the panel's own one serves, or
  // the default keys.
  if (!e.userProc)
    e.userProc =
        p.proc && p.proc != browseProc && p.proc != browsePanelProc ? p.proc : browseKeyProc;
  // browseProc serves only while scrollPrepare runs; afterwards browsePanelProc takes over for
  // both the panel and its row panel. The test above excludes both, so the browser never takes its
  // own procedure for the caller's.
  p.proc = browseProc;
  // This comes before scrollPrepare because it changes the hints and size styles of the panel
  // being prepared.
  const int headerHeight = buildHeaderModel(browser);
  if (scrollPrepare(browseList(browser), 1) != 0) {
    dropHeaderModel(browser);
    return -1;
  }
  p.proc = l.rowPanel.proc = browsePanelProc;
  if (headerHeight >= 0) {
    e.savedRowY = l.rowY;
    e.savedVisibleRows = l.rows;
    // The rows give up the lines the header takes. With a header height of 3, a gap and rowY 1,
    // rowY becomes 4 and 20 rows become 17; at least one row remains.
    l.rowY = static_cast<int16_t>(headerHeight + ((p.style & kStyleNoHeaderGap) ? 0 : 1));
    l.rows = std::max(1, l.rows - (l.rowY - e.savedRowY));
  }
  p.style &= ~kStyleQuickSearch;
  // An unset buffer length counts as 1, because calloc may answer null for a zero size and that
  // would be taken for lack of memory.
  const uint32_t length = e.file->bufLen ? e.file->bufLen : 1;
  // Sized only now, after the header may have reduced the row count; there is one slot more than
  // there are visible rows.
  e.positions =
      static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(l.rows) + 1, sizeof(int32_t)));
  e.recordBlock = static_cast<uint8_t*>(std::calloc(2, length));
  if (!e.marking && browseMarkingNewDefault(&e.marking) == 0 && (e.flags & kBrowseReadOnly))
    e.marking->markFlags |= kMarkReadOnly;
  browseAddStdMarkActions(browser);
  p.style |= kStyleSettingsBrowser;
  // sfLoad stands last, so it runs only when the buffers and the marking record exist.
  if (!e.positions || !e.recordBlock || !e.marking || !sfLoad(browser)) {
    freeBuffers(browser);
    scrollClose(browseList(browser));
    dropHeaderModel(browser);
    uiOutOfMemory();
    return -1;
  }
  e.savedRecord = e.recordBlock;
  e.pendingRecord = e.recordBlock + length;
  // Beside the filter indicator, the count of marked records (shown while
  // there are any).
  if (l.columnBlock->captionAdded && !e.marking->disabled)
    panelAddCaption(&p, kCaptionMarkCount, 3, true, false);
  // The record panels find their browser through userData. A procedure set by the caller is kept.
  for (Panel* record : {e.records.editPanel, e.records.insertPanel}) {
    if (!record) continue;
    record->userData = reinterpret_cast<intptr_t>(browser);
    if (!record->proc)
      record->proc = record == e.records.editPanel ? browseEditPanelProc : browseInsertPanelProc;
  }
  e.state &= ~kBrowseStateCheck;
  browseClearMsgOnce();
  browseClearRows(browser);
  l.rowCount = l.current = l.top = l.cursorRow = 0;
  // A level 4 or 5 asked for before the run survives, so a caller can choose the starting
  // position.
  if (browseLevel(browser) < 4) browseRequestRefresh(browser, 5);
  e.flags |= kBrowseLoop;
  return 0;
}

namespace {

// The browser's entries appended to a menu line whose last top item is
// the Miscellaneous one; the block that holds them, to free afterwards.
MenuItem* addMiscEntries(BrowsePanel* b) {
  Panel& p = b->panel;
  auto* items = static_cast<MenuItem*>(p.menuItems);
  if (!items || p.menuItemCount == 0) return nullptr;
  MenuItem& misc = items[p.menuItemCount - 1];
  if (uiTextEqualNoTilde(misc.text, kMenuMiscText) != 0) return nullptr;
  MenuItem entries[kBrowseMenuMax];
  const bool marking = b->browse.marking && !b->browse.marking->disabled;
  const int count = browseMenuEntries(entries, p.style & kStyleListHeader, marking);
  const int kept = misc.subCount;
  // subCount is a uint8_t: 250 kept entries and 6 new ones would make 256 and be stored as 0. Past
  // the limit the menu stays as it was.
  if (kept + count > 255) return nullptr;
  auto* block = static_cast<MenuItem*>(uiAlloc(sizeof(MenuItem) * (kept + count)));
  if (!block) return nullptr;
  if (kept > 0) std::memcpy(block, misc.subItems, sizeof(MenuItem) * kept);
  std::memcpy(block + kept, entries, sizeof(MenuItem) * count);
  misc.subItems = block;
  misc.subCount = static_cast<uint8_t>(kept + count);
  return block;
}

bool reentersAfter(int key) {
  return browseNavigationKey(key) || key == kBrowseRowInserted || key == kBrowseRowAppended ||
         key == kKeyF4;
}

// Sends the leave pair for the current row, with the style changed between the two calls. A row
// already left, or one being deleted, gets neither, so the pair is not sent twice.
void endRow(BrowsePanel* b) {
  Panel& p = b->panel;
  if (!b->browse.userProc || b->list.rowCount <= 0 ||
      (p.style & (kStyleRowDeleting | kStyleRowLeft)))
    return;
  browseProc(&b->list.rowPanel, kRowLeave);
  p.style = (p.style | kStyleRowLeft) & ~kStyleRowEntered;
  browseProc(&b->list.rowPanel, kRowLeft);
}

}  // namespace

int browseLoop(BrowsePanel* browser) {
  Panel& p = browser->panel;
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  PanelScope scope;
  panelScopeEnter(&scope, &p, true);
  StatLineRow* bottom = panelSavedScreen(&p);
  statLineSave(bottom);
  statLineSetText(p.statusText);
  e.rowFlags |= kBrowseLooping;
  sfLoopBegin(browser);
  sfShowIndicator(browser);
  MenuLineKept menuLine;
  menuLineOpen(&p, &menuLine);
  MenuItem* misc = addMiscEntries(browser);
  scrollShareMenuLine(browseList(browser));
  p.style &= ~(kStyleRowEntered | kStyleRowLeft | kStyleRowDeleting);
  scrollStartColumn(browseList(browser));
  browseSaveRecord(browser);
  // This is the answer when the loop start hook cancels; the row and loop end calls are then
  // skipped, but the cleanup below still runs.
  int result = -1;
  bool greyed = false;
  if (panelCallProc(&l.rowPanel, kProcLoopStart) != kListCancel) {
    for (;;) {
      if (e.rowFlags & kBrowseFilterChanged) {
        e.rowFlags &= ~kBrowseFilterChanged;
        // The marks no longer name the list's records.
        browseUnmarkAll(browser);
        browseRequestRefresh(browser, 3);
      }
      const int filled = browseFillRows(browser);
      if (filled != 0) {
        result = filled;
        break;
      }
      scrollShowIndicator(browseList(browser));
      // The menu is touched only when the list turns empty or stops being empty.
      if ((l.rowCount == 0) != greyed) {
        greyed = l.rowCount == 0;
        browseMenuCheckAll(&p, greyed);
      }
      scrollPlaceRow(browseList(browser), l.cursorRow);
      if (l.rowCount > 0) scrollFormatRow(browseList(browser));
      if (e.state & kBrowseStateEditClosed) p.style &= ~kStyleRowEntered;
      e.state &= ~(kBrowseStateEditClosed | kBrowseStateInsertClosed);
      browseEnterRow(browser);
      int key = l.rowCount > 0 ? panelGetEvent(&l.rowPanel) : panelGetKey(&l.rowPanel);
      // Where an empty list is allowed, -601 must be caught before the test for negative keys,
      // which would end the loop. Key 0 passes the branches below without effect and the next turn
      // refills.
      if (key == kBrowseListEmpty && (e.state & kBrowseStateEmptyOk)) {
        l.rowCount = l.current = l.cursorRow = 0;
        browseRequestRefresh(browser, 3);
        key = 0;
      }
      if (key >= kBrowseRowInserted && key <= kBrowseRowPulledIn) {
        if (!readOnly(browser)) {
          // The refill reads other records into the file's buffer, so the current contents are
          // copied first. The copy is capped at bufLen, the size pendingRecord was allocated with.
          std::memcpy(e.pendingRecord, e.file->data, std::min(e.file->dataLen, e.file->bufLen));
          e.state |= kBrowseStatePending;
        }
        // 1002 and 1003 follow a row that has gone, so the deleting style holds during the refill
        // and keeps leave events from a row no longer there. It is cleared before the result is
        // tested, on failure too.
        if (key >= kBrowseRowShrunk) p.style |= kStyleRowDeleting;
        browseRowCommand(browser, key);
        const int refilled = browseFillRows(browser);
        e.state &= ~kBrowseStatePending;
        p.style &= ~kStyleRowDeleting;
        if (refilled != 0) {
          result = refilled;
          break;
        }
        if (reentersAfter(key)) p.style &= ~kStyleRowEntered;
        continue;
      }
      if (key < 0) {
        result = key;
        break;
      }
      if (browseMouseCode(key)) {
        browseMouse(browser, key);
      } else if (key != 0 && key != kKeyScrollBar &&
                 scrollColumnKey(browseList(browser), key) < 0) {
        // The inner braces end the wait indication as soon as the move is done, before the next
        // key is read.
        if (key == kKeyCtrlPgDn || key == kKeyCtrlPgUp) {
          BrowseBusy busy;
          browseNavKey(key, browser);
        } else {
          browseNavKey(key, browser);
        }
      }
    }
    endRow(browser);
    panelCallProc(&l.rowPanel, kProcLoopEnd);
  }
  if (greyed) browseMenuCheckAll(&p, false);
  menuLineClose(&p, &menuLine);
  // Freed only after the menu line is closed, as the open line may still use these entries.
  uiFree(misc);
  scrollShareMenuLine(browseList(browser));
  sfLoopEnd(browser);
  e.rowFlags &= ~kBrowseLooping;
  if (bottom) statLineRestore(bottom);
  panelScopeLeave(&scope);
  return result;
}

namespace {

// The list filled forwards from the first record just fetched, unless the
// caller asked for another start, then the loop.
int loopFromFirst(BrowsePanel* b) {
  BrowseExt& e = b->browse;
  // Level 5 is what browsePrepare sets by default; a caller's level 4 is left for browseLoop to
  // carry out.
  if (browseLevel(b) == 5) {
    e.rowFlags |= kBrowseAtFirst;
    if (browseFillFrom(b, kOpNext) != 0) btrvShowError(browseMsgText(kBrowseTextInternal));
    // The rows are already in place, so 5 drops to 3 and the loop rereads them instead of
    // rebuilding. The nibble is written directly because browseRequestRefresh would keep the
    // larger 5.
    e.flags = static_cast<uint8_t>((e.flags & ~kBrowseLevelMask) | 3);
  }
  return browseLoop(b);
}

}  // namespace

int browseRun(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.flags &= ~kBrowseSelect;
  if (browsePrepare(browser, 0) != 0) return -1;
  int result = 0;
  int status = browseFetchOp(browser, kOpFirst);
  // Get first is not among the operations browseFetchOp retries on 82, so the retry is made here:
  // at most four fetches in all.
  for (int i = 0; status == kLostPosition && i < kLostPositionTries; ++i) {
    btrvGetDirect(e.file);
    status = browseFetchOp(browser, kOpFirst);
  }
  if (status != 0) {
    msgBox(browseMsgText(kBrowseTextNoRecords));
  } else {
    result = loopFromFirst(browser);
  }
  browseClose(browser);
  return result;
}

// Nothing is fetched beforehand; the pending level alone decides where the list starts. The
// empty-list state must span the whole loop, which tests it on each -601.
int browseRunCurrent(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.flags &= ~kBrowseSelect;
  e.state |= kBrowseStateEmptyOk;
  const int result = browsePrepare(browser, 0) == 0 ? browseLoop(browser) : kBrowseFailed;
  e.state &= ~kBrowseStateEmptyOk;
  browseClose(browser);
  return result;
}

int browseRunSelect(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.flags |= kBrowseSelect;
  if (browsePrepare(browser, 0) != 0) {
    e.flags &= ~kBrowseSelect;
    return -1;
  }
  e.flags |= kBrowseLoop;
  int result = 0;
  if (browseFetchOp(browser, kOpFirst) != 0) {
    if (readOnly(browser)) {
      msgBox(browseMsgText(kBrowseTextNoRecords));
      result = kBrowseFailed;
    } else {
      // An empty file offers a new record at once; the list is that row.
      e.rowFlags |= kBrowseAtFirst | kBrowseAtLast;
      const int offered = browseOfferNewRecord(0, browser);
      // An answer of -600 or lower is a failure, and so is any answer that leaves the browser off
      // a new row.
      if (offered < -599 || !browseOnNewRow(browser)) {
        result = kBrowseFailed;
      } else {
        e.flags = static_cast<uint8_t>((e.flags & ~kBrowseLevelMask) | 3);
        result = browseLoop(browser);
      }
    }
  } else {
    result = loopFromFirst(browser);
  }
  e.flags &= ~kBrowseSelect;
  browseClose(browser);
  return result;
}

// Safe to call after a failed browsePrepare, as browseRunCurrent does. The order matches the
// failure path there: buffers, scroll panel, then header model.
void browseClose(BrowsePanel* browser) {
  if (!prepared(browser)) return;
  freeBuffers(browser);
  scrollClose(browseList(browser));
  dropHeaderModel(browser);
  browser->browse.flags &= ~kBrowseLoop;
}
