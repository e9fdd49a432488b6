/*
 * Runs a list until a negative key ends it. Each turn fills the cursor row, announces the entry to
 * it if needed, waits for a key and hands that to the mouse, column or row movement code.
 * scrollKeyProc filters a key for the row panel through search, marks, row procedure, key hook and
 * mouse, in that order. The style bits for a row entered, left or being deleted keep the row
 * messages from being sent twice.
 */
#include "core/fieldtype.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/engine/captions.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/menu/menuline.h"
#include "ui/notify/notify.h"
#include "ui/run/fieldturns.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrollcolumns.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollnav.h"
#include "ui/scroll/scrollrows.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsearch.h"
#include "ui/scroll/scrollsettings.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr int kKeyNone = 504;
constexpr int kNotifyClearSearch = kNotifyDriver7;
constexpr int kForward = 2;

bool mouseKey(int key) {
  return key == kMouseMiddleDown || key == kMouseLeftDown || key == kMouseHeld ||
         key == kMouseRepeat || key == kMouseRightDown;
}

void clearSearchOnNotify(intptr_t, intptr_t, intptr_t) { scrollClearSearch(); }

bool quickSearchOn(const ScrollPanel* list) {
  // Search needs a current item field of string type; the mask drops the high bit of valueType
  // before the comparison.
  const PanelField* f = list->list.rowPanel.currentField;
  return (list->panel.style & kStyleQuickSearch) && !(list->list.listState & kListStateNoSearch) &&
         f && (f->kind & kKindMask) == kFieldItem && (f->valueType & 0x7F) == FT_STRING;
}

// A mouse key of the list: on the rows, or 0.
int mouseOnList(ScrollPanel* list, int key) {
  const ScrollExt& s = list->list;
  if (list->panel.style & kStyleMarking) return key;
  // Repeats count only when the button went down on the rows, wherever the mouse is by now.
  if (key == kMouseHeld || key == kMouseRepeat) return scrollMouseHeld() ? key : 0;
  const Panel& row = s.rowPanel;
  const int dy = conInput().mouseY - (list->panel.y1 + s.rowY);
  const int x = conInput().mouseX - (list->panel.x1 + s.rowX);
  // With rowHeight 2, dy 5 is screen row 2; with top 10 that is list index 12, which must lie
  // below rowCount.
  if (dy < 0 || dy >= s.rows * s.rowHeight || x < 0 || x >= s.rowWidth ||
      s.top + dy / s.rowHeight >= s.rowCount)
    return 0;
  // A press within the current row's own lines changes no row, so the leave check is asked only
  // for a press outside them.
  const int y = conInput().mouseY;
  if ((y < row.y1 || y > row.y2) && !scrollLeaveRowCheck(list)) return 0;
  return key;
}

void endRow(ScrollPanel* list) {
  ScrollExt& s = list->list;
  Panel& p = list->panel;
  // A row already left or being deleted gets no second round of messages.
  if (!s.rowProc || s.rowCount <= 0 || (p.style & (kStyleRowDeleting | kStyleRowLeft))) return;
  // The columns are refilled for current so that the row procedure sees the values of the row it
  // is leaving. Its answer to kRowLeave is not looked at, as the loop has ended by now.
  scrollFillCurrent(list);
  s.rowProc(&s.rowPanel, kRowLeave);
  p.style = (p.style | kStyleRowLeft) & ~kStyleRowEntered;
  s.rowProc(&s.rowPanel, kRowLeft);
}

}  // namespace

void scrollShowIndicator(ScrollPanel* list) {
  Panel& p = list->panel;
  if (!p.ext) return;
  FrameCaption* c = captionFind(&p.ext->captions, kCaptionIndicator);
  const bool wanted = list->list.listState & kListStateIndicator;
  // The loop calls this on every turn, so nothing is done while the caption already matches the
  // state bit.
  if (!c || static_cast<bool>(c->shown) == wanted) return;
  if (wanted) {
    panelShowCaption(&p, kCaptionIndicator);
  } else {
    panelHideCaption(&p, kCaptionIndicator);
  }
}

void scrollStartColumn(ScrollPanel* list) {
  Panel& p = list->panel;
  if (!p.fieldCount) return;
  const int from = p.currentField ? static_cast<int>(p.currentField - p.fields) : 0;
  list->list.loopColumn = static_cast<int16_t>(from);
  // When no column takes the focus, the row panel is left without a current field.
  if (scrollGoColumn(list, from, kForward) < 0) list->list.rowPanel.currentField = nullptr;
}

// The row panel carries its own copy of the menu fields, so the copy is renewed both after the
// menu line is opened and after it is closed.
void scrollShareMenuLine(ScrollPanel* list) {
  const Panel& p = list->panel;
  Panel& row = list->list.rowPanel;
  row.menuItems = p.menuItems;
  row.menuItemCount = p.menuItemCount;
  row.miscItems = p.miscItems;
  row.extraCommandItems = p.extraCommandItems;
  row.extraCommandCount = p.extraCommandCount;
  row.menuBar = p.menuBar;
}

int scrollKeyProc(Panel* rowPanel, int key) {
  ScrollPanel* list = scrollOfRow(rowPanel);
  Panel& p = list->panel;
  // Search may use the key up, which ends the handling with 0, or pass on a key for the steps
  // below.
  if (quickSearchOn(list) && (key = scrollQuickSearch(list, key)) == 0) return 0;
  if ((p.style & kStyleMarking) && scrollMarkHooks().key)
    key = scrollMarkHooks().key(rowPanel, key);
  if (list->list.rowProc) {
    // The bit is set just for the length of the call, so code run from inside the row procedure
    // can tell where it is.
    p.style |= kStyleRowProc;
    key = list->list.rowProc(rowPanel, key);
    p.style &= ~kStyleRowProc;
  } else {
    if (key != 525 && key != kRowEnter && key != kRowLeave) p.style &= ~kStyleRowProc;
    // Without a row procedure Esc is settled here and does not reach the key hook: it comes back
    // negated if the row may be left, else as 0.
    if (key == kKeyEsc) {
      p.style |= kStyleRowLeft;
      return scrollLeaveRowCheck(list) ? -kKeyEsc : 0;
    }
  }
  if (key > kMouseRightDown && scrollCallKeyHook(list, key)) return key;
  if (mouseKey(key)) return mouseOnList(list, key);
  return key;
}

int scrollLoop(ScrollPanel* list) {
  Panel& p = list->panel;
  ScrollExt& s = list->list;
  PanelScope scope;
  panelScopeEnter(&scope, &p, true);
  StatLineRow* bottom = panelSavedScreen(&p);
  statLineSave(bottom);
  statLineSetText(p.statusText);
  notifySubscribeEvent(kNotifyClearSearch, reinterpret_cast<intptr_t>(list), clearSearchOnNotify,
                       0);
  MenuLineKept menuLine;
  menuLineOpen(&p, &menuLine);
  scrollShareMenuLine(list);
  // Bits kept from an earlier run would suppress the entry message of the first row.
  p.style &= ~(kStyleRowEntered | kStyleRowLeft | kStyleRowDeleting);
  scrollStartColumn(list);
  int result = -1;
  // A cancelled start answers -1 with no row entered or left and no kProcLoopEnd, but the closing
  // steps below still run.
  if (panelCallProc(&s.rowPanel, kProcLoopStart) != kListCancel) {
    int entered = -1;
    for (;;) {
      if (s.rowCount > 0) {
        scrollFillCurrent(list);
        scrollFormatRow(list);
      }
      scrollPlaceRow(list, s.cursorRow);
      scrollShowIndicator(list);
      if (s.rowCount > 0 && !(p.style & kStyleRowEntered)) {
        // A row other than the one last entered takes the first branch, as does the first row,
        // since entered starts at -1. The same row entered again takes the second.
        if (s.current != entered) {
          scrollEnterRowMsg(list);
        } else {
          scrollEnterRow(list);
        }
        entered = s.current;
      }
      // An empty list has no row values to edit, so it just waits for a key.
      int key = s.rowCount > 0 ? panelGetEvent(&s.rowPanel) : panelGetKey(&s.rowPanel);
      if (key < 0) {
        result = key;
        break;
      }
      // The order matters: scrollNavKey redraws all rows for a key it does not know, so it comes
      // last, and kKeyNone and 0 are kept from it.
      if (mouseKey(key)) {
        scrollMouse(list, key);
      } else if (key != kKeyNone && scrollColumnKey(list, key) < 0 && key != 0) {
        scrollNavKey(key, list);
      }
    }
    endRow(list);
    panelCallProc(&s.rowPanel, kProcLoopEnd);
  }
  notifyUnsubscribeFn(reinterpret_cast<intptr_t>(list), clearSearchOnNotify, 0);
  menuLineClose(&p, &menuLine);
  scrollShareMenuLine(list);
  if (bottom) statLineRestore(bottom);
  panelScopeLeave(&scope);
  return result;
}
