#include "ui/data/browse/browserun.h"

#include <cstdlib>
#include <cstring>

#include "console/msgbox.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/data/browse/browsemacro.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/filterpanel.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/dialog/msgboxes.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/uialloc.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr int kKeyCtrlR = 18;
constexpr int kCommandUserMacro = 773, kCommandFilterPanel = 766;
constexpr int kOpFirst = 12, kOpNext = 6;
constexpr int kFailed = -600;

bool prepared(const BrowsePanel* b) { return b->list.columnBlock != nullptr; }

void freeBuffers(BrowsePanel* b) {
  BrowseExt& e = b->browse;
  std::free(e.positions);
  std::free(e.recordBlock);
  e.positions = nullptr;
  e.recordBlock = e.savedRecord = e.pendingRecord = nullptr;
  sfFree(b);
  if (e.marking && e.marking->owned) {
    browseMarkingFree(e.marking);
    e.marking = nullptr;
  }
}

// The mouse on a filled row makes it current.
bool mouseOnRow(BrowsePanel* b) {
  ScrollExt& l = b->list;
  const int dy = conInput().mouseY - (b->panel.y1 + l.rowY);
  const int dx = conInput().mouseX - (b->panel.x1 + l.rowX);
  if (dy < 0 || dx < 0 || dx >= l.rowWidth || l.rowHeight <= 0) return false;
  const int row = dy / l.rowHeight;
  if (row >= l.rowCount) return false;
  if (row != l.current) {
    l.current = l.cursorRow = row;
    browseRequestRefresh(b, 2);
  }
  return true;
}

}  // namespace

int browseKeyProc(Panel* rowPanel, int key) {
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  switch (key) {
    case kKeyUp:
    case kKeyDown:
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyCtrlPgDn:
    case kKeyCtrlPgUp:
    case 511:
    case 521:
      browseNavKey(key, b);
      browseFillRows(b);
      return 0;
    case kCommandUserMacro:
      browseRunUserMacro(b);
      return 0;
    case kKeyCtrlR:
      browseRequestRefresh(b, 5);
      browseFillRows(b);
      return 0;
    case kMouseLeftDown:
    case kMouseRightDown:
    case kMouseMiddleDown:
      if (!mouseOnRow(b)) return 0;
      browseFillRows(b);
      return key;
    case kCommandFilterPanel:
      if (!sfState(b) || !(b->panel.style & kStyleListHeader)) return key;
      filterPanelRun(b, nullptr, nullptr);
      sfShowIndicator(b);
      browseFillRows(b);
      return 0;
    case kKeyEsc:
      return -kKeyEsc;
    default:
      return key;
  }
}

int browseProc(Panel* rowPanel, int key) {
  BrowsePanel* b = browseOf(&scrollOfRow(rowPanel)->panel);
  const int answer = b->browse.userProc && b->browse.userProc != browseProc
                         ? b->browse.userProc(rowPanel, key)
                         : browseKeyProc(rowPanel, key);
  // A filter the procedure put on the file goes under the conditions.
  if (sfState(b)) sfInstallFilter(b);
  return answer;
}

int browsePrepare(BrowsePanel* browser, int) {
  Panel& p = browser->panel;
  ScrollExt& l = browser->list;
  BrowseExt& e = browser->browse;
  if (prepared(browser)) return 0;
  l.rowCallback = browseReadRow;
  l.rowCount = 0;
  p.proc = browseProc;
  if (scrollPrepare(browseList(browser), 1) != 0) return -1;
  p.style &= ~kStyleQuickSearch;
  const uint32_t length = e.file->bufLen ? e.file->bufLen : 1;
  e.positions =
      static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(l.rows) + 1, sizeof(int32_t)));
  e.recordBlock = static_cast<uint8_t*>(std::calloc(2, length));
  if (!e.marking && browseMarkingNewDefault(&e.marking) == 0 && (e.flags & kBrowseReadOnly))
    e.marking->markFlags |= kMarkReadOnly;
  p.style |= kStyleSettingsBrowser;
  if (!e.positions || !e.recordBlock || !e.marking || !sfLoad(browser)) {
    freeBuffers(browser);
    scrollClose(browseList(browser));
    uiOutOfMemory();
    return -1;
  }
  e.savedRecord = e.recordBlock;
  e.pendingRecord = e.recordBlock + length;
  e.state &= ~kBrowseStateCheck;
  browseClearMsgOnce();
  browseClearRows(browser);
  l.rowCount = l.current = l.top = l.cursorRow = 0;
  if (browseLevel(browser) < 4) browseRequestRefresh(browser, 5);
  e.flags |= kBrowseLoop;
  return 0;
}

int browseLoop(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.rowFlags |= kBrowseLooping;
  sfLoopBegin(browser);
  sfShowIndicator(browser);
  browseFillRows(browser);
  const int result = scrollLoop(browseList(browser));
  sfLoopEnd(browser);
  e.rowFlags &= ~kBrowseLooping;
  return result;
}

int browseRun(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.flags &= ~kBrowseSelect;
  if (browsePrepare(browser, 0) != 0) return -1;
  int result = 0;
  if (browseFetchOp(browser, kOpFirst) != 0) {
    msgBox(browseMsgText(kBrowseTextNoRecords));
  } else {
    if (browseLevel(browser) == 5) {
      e.rowFlags |= kBrowseAtFirst;
      if (browseFillFrom(browser, kOpNext) != 0) btrvShowError(browseMsgText(kBrowseTextInternal));
      e.flags = static_cast<uint8_t>((e.flags & ~kBrowseLevelMask) | 3);
    }
    result = browseLoop(browser);
  }
  browseClose(browser);
  return result;
}

int browseRunCurrent(BrowsePanel* browser) {
  BrowseExt& e = browser->browse;
  e.flags &= ~kBrowseSelect;
  e.state |= kBrowseStateEmptyOk;
  const int result = browsePrepare(browser, 0) == 0 ? browseLoop(browser) : kFailed;
  e.state &= ~kBrowseStateEmptyOk;
  browseClose(browser);
  return result;
}

void browseClose(BrowsePanel* browser) {
  if (!prepared(browser)) return;
  freeBuffers(browser);
  scrollClose(browseList(browser));
  browser->browse.flags &= ~kBrowseLoop;
}
