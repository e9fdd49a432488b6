// The browser's keys: the default key procedure, the mouse and the panel
// procedure of a prepared browser.
#include <cstdint>

#include "ui/con/coninput.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemacro.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsemenu.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/browsesearch.h"
#include "ui/data/browse/filterpanel.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/data/mass/markkeys.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr int kKeyCtrlR = 18;
constexpr int kKeyF4 = 318, kKeyF8 = 322, kKeyF9 = 323;
constexpr int kKeyScrollBar = 504;
constexpr int kWheelDown = 511, kWheelUp = 521;
constexpr int kQuickFilter = 765, kFilterPanel = 766, kKeyPrint = 768, kKeyExport = 772;
constexpr int kCommandUserMacro = 773, kRelayout = 774;
enum { kTextSearchPrompt = 9, kTextNotFound = 10, kTextFilterPrompt = 13, kTextNoneFiltered = 14 };

bool readOnly(const BrowsePanel* b) { return b->browse.flags & kBrowseReadOnly; }
bool hasRecord(const BrowsePanel* b) { return b->list.rowCount > 0 && !browseOnNewRow(b); }

}  // namespace

bool browseNavigationKey(int key) {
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

namespace {

bool heldCode(int key) { return key == kMouseHeld || key == kMouseRepeat; }

}  // namespace

bool browseMouseCode(int key) {
  return key == kMouseMiddleDown || key == kMouseLeftDown || key == kMouseRightDown ||
         heldCode(key);
}

namespace {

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
    browseUnmarkEntry(b, mark);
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

// The column of the current field, -1 without one.
int currentColumn(const BrowsePanel* b) {
  const Panel& row = b->list.rowPanel;
  return row.currentField && row.fields
             ? static_cast<int>(row.currentField - row.fields) + b->list.firstColumn
             : -1;
}

int searchKey(BrowsePanel* b) {
  if (!hasRecord(b) || !browseLeaveRow(b)) return 0;
  const int answer = browseSearch(b, currentColumn(b), true, browseMsgText(kTextSearchPrompt),
                                  browseMsgText(kTextNotFound));
  browseEnterRow(b);
  return answer == kKeyF4 ? 0 : answer;
}

int quickFilterKey(BrowsePanel* b) {
  if (!hasRecord(b) || !browseLeaveRow(b)) return 0;
  const int answer = browseQuickFilter(b, currentColumn(b), browseMsgText(kTextFilterPrompt),
                                       browseMsgText(kTextNoneFiltered));
  browseEnterRow(b);
  return answer == kKeyF4 ? 0 : answer;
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
    case kFilterPanel:
      if (!sfState(b) || !(p.style & kStyleListHeader)) return key;
      filterPanelRun(b, nullptr, nullptr);
      sfShowIndicator(b);
      return 0;
    case kQuickFilter:
      return sfState(b) ? quickFilterKey(b) : key;
    default:
      break;
  }
  if (browseNavigationKey(key) || browseMouseCode(key)) {
    if (!rows) return key;
    if (browseMouseCode(key)) {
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
  if (key == kKeyEsc && sfHasQuickFilter(b)) {
    // Esc first lifts the quick filter: once the row is left and
    // committed the list goes on without it.
    const int left = browseKeyProc(rowPanel, key);
    if (left >= 0) return left;
    b->panel.style &= ~kStyleRowLeft;
    return browseQuickFilterOff(b);
  }
  // The marking keys come first; what they consume goes no further.
  const int unmarked = browseMarkKeys(rowPanel, key);
  if (unmarked == 0 && key != 0) return 0;
  key = unmarked;
  const int answer = b->browse.userProc && b->browse.userProc != browseProc
                         ? b->browse.userProc(rowPanel, key)
                         : browseKeyProc(rowPanel, key);
  // A filter the procedure put on the file goes under the conditions.
  if (sfState(b)) sfInstallFilter(b);
  return answer;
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
  const int previous = l.current;
  if (row >= 0 && row != l.current) {
    l.current = l.cursorRow = row;
    browseRequestRefresh(browser, 2);
    browseFillRows(browser);
    if (browser->browse.userProc) browser->browse.userProc(&l.rowPanel, kRowMoved);
  }
  // A press with Ctrl or Shift held marks: the clicked row, or the rows
  // from the one the press left to it.
  if (row >= 0 && !heldCode(code) && (conGetModFlags() & (kConModCtrl | kConModShift))) {
    if (!(conGetModFlags() & kConModCtrl)) l.current = l.cursorRow = previous;
    browseMarkMouse(browser, row);
    browseFillRows(browser);
  }
  scrollColumnKey(list, heldCode(code) ? kMouseLeftDown : code);
  return 0;
}
