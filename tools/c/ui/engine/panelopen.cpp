/*
 * Takes a panel from closed to drawn and back. Opening settles formatters and focus before
 * anything is drawn, saves the cells beneath when asked, then paints box, frame, shadow, labels
 * and fields in that order; closing puts the cells back and releases what the panel holds. Menu
 * panels take a path without messages, and both paths meet in panelShow. The saved cells hang on
 * the panel, so overlapping panels have to be closed in the reverse order of opening.
 */
#include "ui/engine/panelopen.h"

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/refresh.h"
#include "ui/engine/savedscreen.h"
#include "ui/format/fieldformat.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelmode.h"

namespace {

constexpr auto kTooLarge =
    cp866Lit("Размеры консольного окна недостаточны для отображения панели %s");
constexpr int32_t kMsgOpening = 5001, kMsgOpened = 5002, kMsgClosing = 5003, kMsgClosed = 5004;
constexpr uint8_t kTypeNotShown = 27;
constexpr uint32_t kStyleAnyList = 0xF000000;
constexpr uint32_t kStateNotFocused = kStateDisabled | kStateNoKeyboard;

bool selectable(const PanelField& f) {
  return !(f.kind & (kKindSkip | kKindHidden)) && !(f.state & kStateNotFocused);
}

void drawContents(Panel* panel) {
  panelRedrawLabels(panel);
  panelRedrawFields(panel);
}

}  // namespace

void panelInitFocus(Panel* panel) {
  const int n = panel->fieldCount;
  PanelField* f = panel->fields;
  int first = -1;
  // These panels go by array order: the first is the lowest selectable index, the last is simply
  // the final index, selectable or not.
  if ((panel->style & kStyleFixedLinks) ||
      ((panel->style & 0xE000000) && !(panel->style & kStyleListAutoColumns))) {
    for (int i = 0; i < n && first < 0; ++i)
      if (selectable(f[i])) first = i;
    if (first >= 0) {
      panel->firstSelectable = static_cast<uint8_t>(first);
      panel->lastSelectable = static_cast<uint8_t>(n - 1);
    }
  } else {
    first = panelFirstField(f, n);
    panel->firstSelectable = static_cast<uint8_t>(first);
    int last = n - 1, at = first;
    // The last field is the one whose linkNext leads back to the first: links 0 to 2, 2 to 1 and 1
    // to 0 give first 0 and last 1. A chain that breaks off, or has not returned after n steps,
    // leaves n - 1. The step limit also ends a loop that bypasses the first field.
    for (int step = 0; first >= 0 && step < n; ++step) {
      const int next = f[at].linkNext;
      if (next == first) {
        last = at;
        break;
      }
      if (next < 0 || next >= n) break;
      at = next;
    }
    panel->lastSelectable = static_cast<uint8_t>(last);
  }
  const int initial = panel->initialField;
  int current = first;
  if (initial != kNoField && initial < n) {
    if (selectable(f[initial])) {
      current = initial;
    } else if (first >= 0 && first < initial && initial != n - 1) {
      // An initial field that cannot take the focus passes it to the next selectable one: with 3
      // disabled and 4 selectable, 4 becomes current. If none follows, the first selectable field
      // stays current.
      for (int i = initial + 1; i < n; ++i)
        if (selectable(f[i])) {
          current = i;
          break;
        }
    }
  }
  panel->currentField = current >= 0 ? &f[current] : nullptr;
}

int panelShow(Panel* panel, int mode) {
  bool madeExt = false;
  if (!panel->ext) {
    if (!panelAllocExt(panel)) return -1;
    madeExt = true;
  }
  // Pending redraws of other panels must reach the screen before it is saved and covered; drawn
  // later, they would paint over this panel and be missing from the saved cells.
  uiFlushDeferred();
  if (mode == 0) {
    panel->savedScreen = nullptr;
  } else if (panelSaveScreen(panel, true) != 0) {
    // Only an extension made in this call is undone; one the panel came with stays.
    if (madeExt) panelFreeExt(panel);
    return -1;
  }
  panelDrawBox(mode < 0, panel->x1, panel->y1, panel->x2, panel->y2,
               uiColor(panel->flags, kElemBackground, 0), uiFrameKind(panel->flags));
  cwinDrawBox(panel, panel->title);
  // With mode 0 no shadow appears whatever the style, because panelDrawShadow needs a saved
  // screen.
  if (!(panel->style & kStyleNoShadow)) panelDrawShadow(panel);
  return 0;
}

void panelShowNoMsg(Panel* panel, int mode) {
  if (panel->fieldCount) panelInitFocus(panel);
  if (panelShow(panel, mode) == 0) panelRedrawLabels(panel);
}

void panelSetTitle(Panel* panel, const char* title) {
  cwinDrawBox(panel, title);
  panel->title = title;
}

int panelShowMenu(Panel* panel) {
  const bool madeExt = !panel->ext;
  // The extension is made before panelShow, which therefore does not count it as its own, so the
  // failure path below has to free it.
  if (madeExt && !panelAllocExt(panel)) return -1;
  panelInitFocus(panel);
  if (panelShow(panel, 1) != 0) {
    if (madeExt) panelFreeExt(panel);
    return -1;
  }
  drawContents(panel);
  return 0;
}

int panelCheckSize(Panel* panel) {
  // An upside-down rectangle shows nothing and has no screen to save.
  const bool upright = panel->x1 <= panel->x2 && panel->y1 <= panel->y2;
  // Coordinates count from 0, so on 80 columns an x2 of 79 fits and 80 is refused.
  if (upright && panel->x2 < conState().cols && panel->y2 < conState().rows) return 0;
  msgBoxf(1, kTooLarge.data(), panel->resourceName ? panel->resourceName : "");
  return -1;
}

int panelOpen(Panel* panel, int mode) {
  if (panelCheckSize(panel) != 0) return -1;
  if (panel->style & kStyleMenu) return panelShowMenu(panel);
  if (!(panel->style & kStyleAnyList)) {
    for (int i = 0; i < panel->fieldCount; ++i) {
      PanelField& f = panel->fields[i];
      // Set before panelInitFocus runs, which passes over hidden fields.
      if ((f.kind & kKindMask) == kFieldItem && f.valueType == kTypeNotShown) f.kind |= kKindHidden;
    }
  }
  if (panel->fieldCount) fieldPrepareFormatters(panel);
  msgSend(kMsgOpening, panel, 0);
  if (panel->fieldCount) panelInitFocus(panel);
  if (panelShow(panel, mode) != 0) {
    msgSend(kMsgOpened, panel, -1);
    return -1;
  }
  drawContents(panel);
  msgSend(kMsgOpened, panel, 0);
  return 0;
}

void panelCloseMenu(Panel* panel) {
  panelRestoreScreen(panel);
  panelResetMode(panel);
  fieldReleaseFormatters(panel);
  panelFreeFieldAtt(panel);
  if (panel->ext && panel->ext->separate) panelFreeExt(panel);
}

int panelClose(Panel* panel) {
  if (panel->style & kStyleMenu) {
    panelCloseMenu(panel);
    return 0;
  }
  msgSend(kMsgClosing, panel, 0);
  panelRestoreScreen(panel);
  // Pending redraws are dropped, not drawn: the screen beneath is already back, and drawing now
  // would paint the closed panel over it.
  deferUnregister(panel, false);
  if (panel->fieldCount) {
    fieldReleaseFormatters(panel);
    panelFreeFieldAtt(panel);
  }
  panelFreeCaptions(panel);
  if (panel->ext && panel->ext->separate) {
    panelFreeExt(panel);
  }
  return msgSend(kMsgClosed, panel, 0);
}

int panelCloseFree(Panel* panel) {
  // The closing messages carry the panel pointer, so the panel is freed only after the last of
  // them has been answered.
  const int answer = panelClose(panel);
  panelFree(panel);
  return answer;
}
