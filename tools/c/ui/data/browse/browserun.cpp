#include "ui/data/browse/browserun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/msgbox.h"
#include "core/fieldtype.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemacro.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsemenu.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browsesearch.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/hdrmodel.h"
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
#include "ui/scroll/scrollrows.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr int kKeyCtrlR = 18;
constexpr int kKeyF4 = 318, kKeyF8 = 322, kKeyF9 = 323;
constexpr int kKeyScrollBar = 504;
constexpr int kWheelDown = 511, kWheelUp = 521;
constexpr int kQuickFilter = 765, kFilterPanel = 766, kKeyPrint = 768, kKeyExport = 772;
constexpr int kCommandUserMacro = 773, kRelayout = 774;
constexpr int kOpFirst = 12, kOpNext = 6;
constexpr int kLostPosition = 82, kLostPositionTries = 3;
enum { kTextSearchPrompt = 9, kTextNotFound = 10 };

bool prepared(const BrowsePanel* b) { return b->list.columnBlock != nullptr; }
bool readOnly(const BrowsePanel* b) { return b->browse.flags & kBrowseReadOnly; }
bool hasRecord(const BrowsePanel* b) { return b->list.rowCount > 0 && !browseOnNewRow(b); }

void freeBuffers(BrowsePanel* b) {
  BrowseExt& e = b->browse;
  std::free(e.positions);
  std::free(e.recordBlock);
  e.positions = nullptr;
  e.recordBlock = e.savedRecord = e.pendingRecord = nullptr;
  if (e.marking && e.marking->owned) {
    browseMarkingFree(e.marking);
    e.marking = nullptr;
  }
}

bool navigationKey(int key) {
  switch (key) {
    case kKeyUp:
    case kKeyDown:
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyScrollBar:
    case kWheelDown:
    case kWheelUp:
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
      return true;
    default:
      return false;
  }
}

bool heldCode(int key) { return key == kMouseHeld || key == kMouseRepeat; }

bool mouseCode(int key) {
  return key == kMouseMiddleDown || key == kMouseLeftDown || key == kMouseRightDown ||
         heldCode(key);
}

// The filled row under the mouse, or -1.
int rowAtMouse(const BrowsePanel* b) {
  const ScrollExt& l = b->list;
  const int dy = conInput().mouseY - (b->panel.y1 + l.rowY);
  const int dx = conInput().mouseX - (b->panel.x1 + l.rowX);
  if (dy < 0 || dx < 0 || dx >= l.rowWidth || l.rowHeight <= 0) return -1;
  const int row = dy / l.rowHeight;
  return row < l.rowCount ? row : -1;
}

// Above (-1) or below (1) the filled rows, 0 over them.
int mouseBeside(const BrowsePanel* b) {
  const ScrollExt& l = b->list;
  const int dy = conInput().mouseY - (b->panel.y1 + l.rowY);
  if (dy < 0) return -1;
  return dy >= l.rowCount * l.rowHeight ? 1 : 0;
}

bool mouseOnCurrentRow(const BrowsePanel* b) { return rowAtMouse(b) == b->list.current; }

bool dragging = false;

// Leaving the row, then its commit with the key: the key to go on with, 0
// when the row stays.
int leaveAndCommit(BrowsePanel* b, int key) {
  if (!browseLeaveRow(b)) return 0;
  const int answer = browseCommitRow(b, key);
  if (answer == kBrowseListEmpty) {
    browseRequestRefresh(b, 3);
    return answer;
  }
  if (answer == 0) browseEnterRow(b);
  return answer;
}

int enterKey(BrowsePanel* b, int key) {
  BrowseExt& e = b->browse;
  if (!hasRecord(b) || !e.records.editPanel) return key;
  if (!browseLeaveRow(b)) return 0;
  const auto position = static_cast<uint32_t>(e.positions[b->list.current]);
  e.flags &= ~kBrowseLoop;
  const int result = panelRun(e.records.editPanel);
  e.flags |= kBrowseLoop;
  if (result == kBrowseFailed) return result;
  // A marked record the panel changed out of the list, or deleted, loses
  // its mark.
  BrowseMarkEntry* mark = e.marking ? browseMarkOf(e.marking, position) : nullptr;
  if (mark && (result == kBrowseListEmpty || browseCheckMarked(b, mark) == 1))
    browseMarkRemove(e.marking, mark);
  if (result == kBrowseListEmpty) {
    browseRequestRefresh(b, 5);
    return browseOfferNewRecord(result, b);
  }
  browseRequestRefresh(b, 2);
  return 0;
}

int deleteKey(BrowsePanel* b, int key) {
  if (readOnly(b)) return key;
  int answer = browseDelete(b, key);
  if (answer != key) return answer;
  answer = browseRemoveRow(b, key);
  if (answer != kBrowseListEmpty) return answer;
  if (b->browse.marking && b->browse.marking->massRunning) return answer;
  browseRequestRefresh(b, 5);
  return browseOfferNewRecord(answer, b);
}

int newRecordKey(BrowsePanel* b, int key) {
  BrowseExt& e = b->browse;
  if (readOnly(b)) return key;
  e.flags |= kBrowseSelect;
  if (b->list.rowCount == 0) browseMenuCheckAll(&b->panel, false);
  int answer = 0;
  if (browseLeaveRow(b)) {
    answer = browseCommitRow(b, key);
    if (answer == key || answer == kBrowseListEmpty) answer = browseOfferNewRecord(answer, b);
    if (answer == 0) browseEnterRow(b);
  }
  e.flags &= ~kBrowseSelect;
  return answer;
}

int searchKey(BrowsePanel* b) {
  if (!hasRecord(b) || !browseLeaveRow(b)) return 0;
  const Panel& row = b->list.rowPanel;
  const int at = row.currentField && row.fields
                     ? static_cast<int>(row.currentField - row.fields) + b->list.firstColumn
                     : -1;
  const int answer =
      browseSearch(b, at, true, browseMsgText(kTextSearchPrompt), browseMsgText(kTextNotFound));
  browseEnterRow(b);
  return answer == kKeyF4 ? 0 : answer;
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
  for (int i = 0; i < p.fieldCount; ++i) {
    model->keptTitles.push_back(p.fields[i].hint);
    p.fields[i].hint = hdrColumnText(model, i + 1);
  }
  b->browse.headerModel = model;
  p.style &= ~kSizeStyles;
  return height;
}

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

int browseKeyProc(Panel* rowPanel, int key) {
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  Panel& p = b->panel;
  if (key != 525 && key != kRowEnter && key != kRowLeave) p.style &= ~kStyleRowProc;
  const bool rows = b->list.rowCount > 0;
  switch (key) {
    case kKeyEnter:
      return enterKey(b, key);
    case kKeyCtrlR: {
      const int answer = leaveAndCommit(b, key);
      if (answer > 0) {
        browseRequestRefresh(b, 5);
        return answer;
      }
      if (answer == kBrowseListEmpty) return browseOfferNewRecord(answer, b);
      return 0;
    }
    case kKeyEsc: {
      // A row left for good keeps the row-left bit (the closing leave).
      if (!browseLeaveRow(b)) return key;
      p.style |= kStyleRowLeft;
      const int answer = browseCommitRow(b, key);
      if (answer > 0) return -key;
      p.style &= ~kStyleRowLeft;
      browseEnterRow(b);
      return answer;
    }
    case kKeyF4:
      return searchKey(b);
    case kKeyF8:
      return rows ? deleteKey(b, key) : key;
    case kKeyF9:
      return newRecordKey(b, key);
    case kCommandUserMacro:
      return browseRunUserMacro(b);
    case kRelayout:
      if (rows && leaveAndCommit(b, key) > 0) browseRequestRefresh(b, 3);
      return 0;
    case kBrowseListEmpty:
      browseRequestRefresh(b, 3);
      return browseOfferNewRecord(key, b);
    case kKeyPrint:
      return browsePrint(b);
    case kKeyExport:
      return browseExport(b);
    case kQuickFilter:
    case kFilterPanel:
      // Without a sort and filter state there is nothing to filter by.
      return key;
    default:
      break;
  }
  if (navigationKey(key) || mouseCode(key)) {
    if (!rows) return key;
    if (mouseCode(key)) {
      if (heldCode(key) ? !dragging : rowAtMouse(b) < 0) return key;
      if (!heldCode(key) && mouseOnCurrentRow(b)) return key;
    }
    const int answer = leaveAndCommit(b, key);
    return answer > 0 ? key : answer;
  }
  return key;
}

int browseProc(Panel* rowPanel, int key) {
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  if (b->browse.userProc && b->browse.userProc != browseProc)
    return b->browse.userProc(rowPanel, key);
  return browseKeyProc(rowPanel, key);
}

// The panel procedure of the prepared browser: its own procedure gets
// every key, the mouse codes included (the loop's mouse handler follows
// a drag), then the list's key hooks.
int browsePanelProc(Panel* rowPanel, int key) {
  ScrollPanel* list = scrollOfRow(rowPanel);
  Panel& p = list->panel;
  p.style |= kStyleRowProc;
  key = browseProc(rowPanel, key);
  p.style &= ~kStyleRowProc;
  if (key > kMouseRightDown) scrollCallKeyHook(list, key);
  return key;
}

int browseMouse(BrowsePanel* browser, int code) {
  ScrollPanel* list = browseList(browser);
  ScrollExt& l = browser->list;
  if (heldCode(code)) {
    if (!dragging) return 0;
    const int side = mouseBeside(browser);
    if (side != 0 && !(browser->panel.style & kStyleRowEntered)) {
      // Beyond the rows the list moves towards the mouse; the console
      // repeats the held button, one step each time.
      const int status = browseNavKey(side < 0 ? kKeyUp : kKeyDown, browser);
      if (status != 0 && status != 9) {
        dragging = false;
        browseRequestRefresh(browser, 5);
      }
      return 0;
    }
  } else {
    dragging = rowAtMouse(browser) >= 0;
    if (!dragging) return 0;
  }
  const int row = rowAtMouse(browser);
  if (row >= 0 && row != l.current) {
    l.current = l.cursorRow = row;
    browseRequestRefresh(browser, 2);
    browseFillRows(browser);
    if (browser->browse.userProc) browser->browse.userProc(&l.rowPanel, kRowMoved);
  }
  scrollColumnKey(list, heldCode(code) ? kMouseLeftDown : code);
  return 0;
}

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
  p.proc = browseProc;
  const int headerHeight = buildHeaderModel(browser);
  if (scrollPrepare(browseList(browser), 1) != 0) {
    dropHeaderModel(browser);
    return -1;
  }
  p.proc = l.rowPanel.proc = browsePanelProc;
  if (headerHeight >= 0) {
    e.savedRowY = l.rowY;
    e.savedVisibleRows = l.rows;
    l.rowY = static_cast<int16_t>(headerHeight + ((p.style & kStyleNoHeaderGap) ? 0 : 1));
    l.rows = std::max(1, l.rows - (l.rowY - e.savedRowY));
  }
  p.style &= ~kStyleQuickSearch;
  const uint32_t length = e.file->bufLen ? e.file->bufLen : 1;
  e.positions =
      static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(l.rows) + 1, sizeof(int32_t)));
  e.recordBlock = static_cast<uint8_t*>(std::calloc(2, length));
  if (!e.marking && browseMarkingNewDefault(&e.marking) == 0 && (e.flags & kBrowseReadOnly))
    e.marking->markFlags |= kMarkReadOnly;
  if (!e.positions || !e.recordBlock || !e.marking) {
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
  if (kept + count > 255) return nullptr;
  auto* block = static_cast<MenuItem*>(uiAlloc(sizeof(MenuItem) * (kept + count)));
  if (!block) return nullptr;
  if (kept > 0) std::memcpy(block, misc.subItems, sizeof(MenuItem) * kept);
  std::memcpy(block + kept, entries, sizeof(MenuItem) * count);
  misc.subItems = block;
  misc.subCount = static_cast<uint8_t>(kept + count);
  return block;
}

// The marks of a list whose filter changed no longer name its records.
void dropMarks(BrowsePanel* b) {
  BrowseMarking* m = b->browse.marking;
  if (!m) return;
  while (auto* entry = static_cast<BrowseMarkEntry*>(ringFirst(&m->marks)))
    browseMarkRemove(m, entry);
  m->allMarked = 0;
}

bool reentersAfter(int key) {
  return navigationKey(key) || key == kBrowseRowInserted || key == kBrowseRowAppended ||
         key == kKeyF4;
}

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
  MenuLineKept menuLine;
  menuLineOpen(&p, &menuLine);
  MenuItem* misc = addMiscEntries(browser);
  scrollShareMenuLine(browseList(browser));
  p.style &= ~(kStyleRowEntered | kStyleRowLeft | kStyleRowDeleting);
  scrollStartColumn(browseList(browser));
  browseSaveRecord(browser);
  int result = -1;
  bool greyed = false;
  if (panelCallProc(&l.rowPanel, kProcLoopStart) != kListCancel) {
    for (;;) {
      if (e.rowFlags & kBrowseFilterChanged) {
        e.rowFlags &= ~kBrowseFilterChanged;
        dropMarks(browser);
        browseRequestRefresh(browser, 3);
      }
      const int filled = browseFillRows(browser);
      if (filled != 0) {
        result = filled;
        break;
      }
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
      if (key == kBrowseListEmpty && (e.state & kBrowseStateEmptyOk)) {
        l.rowCount = l.current = l.cursorRow = 0;
        browseRequestRefresh(browser, 3);
        key = 0;
      }
      if (key >= kBrowseRowInserted && key <= kBrowseRowPulledIn) {
        if (!readOnly(browser)) {
          std::memcpy(e.pendingRecord, e.file->data, std::min(e.file->dataLen, e.file->bufLen));
          e.state |= kBrowseStatePending;
        }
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
      if (mouseCode(key)) {
        browseMouse(browser, key);
      } else if (key != 0 && key != kKeyScrollBar &&
                 scrollColumnKey(browseList(browser), key) < 0) {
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
  uiFree(misc);
  scrollShareMenuLine(browseList(browser));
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
  if (browseLevel(b) == 5) {
    e.rowFlags |= kBrowseAtFirst;
    if (browseFillFrom(b, kOpNext) != 0) btrvShowError(browseMsgText(kBrowseTextInternal));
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

void browseClose(BrowsePanel* browser) {
  if (!prepared(browser)) return;
  freeBuffers(browser);
  scrollClose(browseList(browser));
  dropHeaderModel(browser);
  browser->browse.flags &= ~kBrowseLoop;
}
