/*
 * Runs a panel modally, from opening it to the negative answer that ends it. The loop prepares the
 * scope, status line and menu bar, then repeats turns; a turn gets one answer from the current
 * field and moves the focus by it. Answers double as keys: zero and positive values keep the loop
 * going, a negative one ends it and becomes the result. What the loop changes on the panel for its
 * own time is put back in the closing steps, so a new exit from the loop must still pass through
 * them.
 */
#include "ui/run/panelrun.h"

#include "ui/app/appbreak.h"
#include "ui/app/tracehotkey.h"
#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/dialog/cwinex.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/field/droplist.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/menu/menuline.h"
#include "ui/notify/notify.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelmode.h"
#include "ui/panel/panelmut.h"
#include "ui/run/fieldturns.h"
#include "ui/run/panelfocus.h"
#include "ui/run/runstate.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr int kLoopRefused = -523;
constexpr int kSilentAnswer = -27;

bool menuPanel(const Panel* panel) { return panel->style & kStyleMenu; }

int fieldTurn(Panel* panel) {
  PanelField* f = panel->currentField;
  // These tests come before the null check, so the item turn can be entered without a current
  // field.
  if (menuPanel(panel) || ((panel->style & kStyleItemCursor) && !panelStateFlagClear(panel)) ||
      (f && (f->state & kStateTree)))
    return fieldItemTurn(panel);
  if (!f) return panelReadKey(0, panel, !menuPanel(panel));
  // A disabled field is not edited whatever its kind; it just waits for one key.
  if (f->state & kStateDisabled) return panelReadKey(0, panel, true);
  switch (f->kind & kKindMask) {
    case kFieldInput:
      return fieldEditTurn(panel, 1);
    case kFieldItem:
    case kFieldColorItem:
      return fieldItemTurn(panel);
    case kFieldButton:
      return panelPressButton(panel);
    case kFieldEditor:
    case kFieldReadOnlyText:
      return fieldEditorTurn(panel);
    case kFieldScrollText:
      return fieldScrollTurn(panel);
    case kFieldListCells:
      return fieldCellsTurn(panel);
    default:
      return panelReadKey(0, panel, true);
  }
}

int nextSelectableAfter(const Panel* panel, int index) {
  for (int i = index + 1; i < panel->fieldCount; ++i)
    if (panelFieldLinked(panel->fields[i])) return i;
  return -1;
}

int turn(Panel* panel) {
  PanelField* current = panel->currentField;
  const int n = panel->fieldCount;
  // The last field is exempt from passing the focus on, as no field follows it. For the others the
  // search does not wrap round, and finding none leaves the panel without a current field.
  if (current && !panelFieldLinked(*current) && current != &panel->fields[n - 1]) {
    const int next = nextSelectableAfter(panel, static_cast<int>(current - panel->fields));
    panel->currentField = current = next >= 0 ? &panel->fields[next] : nullptr;
  }
  if (!panelInMode(panel) && panelHasProc(panel) && !panelInEditState(panel)) {
    panelSetEditState(panel);
    panelCallProc(panel, kProcEnterEdit);
  }
  if (current && !(panel->style & kStyleNoFieldFocus)) {
    // Cleared before the event, so that navigation below acts only on a request made while this
    // event was handled.
    panel->requestedField = kNoField;
    panelPickList(nullptr, panel, nullptr, nullptr);
    const int key = panelGetEvent(panel);
    // Up and Down are not known to panelNavigate, which answers -1 for them, so they are handled
    // here with the field's vertical links.
    if (panelNavigate(panel, key) < 0) {
      if (key == kKeyUp) {
        panelMoveFocus(current->linkUp, panel, -1, true);
      } else if (key == kKeyDown) {
        panelMoveFocus(current->linkDown, panel, 1, true);
      } else if (!panelFieldLinked(*current)) {
        panelMoveFocus(current->linkNext, panel, 2, false);
      }
    }
    return key;
  }
  if (menuPanel(panel)) return cwinPopupKeys(panel);
  if (current) return panelGetKey(panel);
  return panelKeyLoop(panel);
}

// The answer to 530 is ignored here, so the procedure cannot keep the loop alive at this point.
// The leaving style, if already set, means 530 was delivered earlier and only 523 remains to be
// sent.
void leave(Panel* panel) {
  if (!(panel->style & kStyleLeaving)) {
    panel->style |= kStyleLeaving;
    if (!panelInMode(panel) && panelHasProc(panel) && panelInEditState(panel)) {
      panelClearEditState(panel);
      panelCallProc(panel, kProcLeaveEdit);
    }
  }
  panel->style &= ~kStyleLeaving;
  panelCallProc(panel, kProcLoopEnd);
}

void setShownTextsSkipped(Panel* panel, bool skipped) {
  for (int i = 0; i < panel->fieldCount; ++i) {
    PanelField& f = panel->fields[i];
    if ((f.kind & kKindMask) != kFieldShownText) continue;
    f.kind = skipped ? (f.kind | kKindSkip) : (f.kind & ~kKindSkip);
  }
}

}  // namespace

int panelGetEvent(Panel* panel) {
  // The former switch and active panel are kept and put back at the end, because a procedure may
  // run another panel inside this call.
  const bool redraw = panelSetRedrawAfterKey(true);
  panelSetClickEnter(false);
  Panel* active = panelSetActive(panel);
  const bool menu = menuPanel(panel);
  int answer = 0;
  const int supplied = menu ? 0 : panelKeyMessage(5009, panel, 0);
  if (supplied) {
    int key = supplied;
    notifyBroadcast(kNotifyKey, key);
    if (hotKeyConsumed()) key = 0;
    // A supplied key bypasses the field turn, which would have sent 512 itself, so it is sent
    // here. Its answer is not used.
    if (!panelInMode(panel)) panelCallProc(panel, kProcFieldInput);
    answer = panelKeyToProc(key, panel, true);
    if (!panel->globalKeysOff) answer = panelGlobalKeys(panel, answer);
  } else if (!hostTermAttached()) {
    int x = 0, y = 0;
    const int shape = conGetCursor(&x, &y);
    answer = fieldTurn(panel);
    conSetCursorShape(shape);
  }
  if (!menu) {
    answer = panelKeyMessage(5013, panel, answer);
    conSetModFlags(conGetModFlags() & ~kKeyUngetFlag);
  }
  panelSetActive(active);
  panelSetRedrawAfterKey(redraw);
  return answer;
}

int panelLoop(Panel* panel) {
  PanelScope scope;
  panelScopeEnter(&scope, panel, true);
  const bool defaultProc = !panel->proc;
  // Installed only while the loop runs. panelHasProc does not count it as a procedure, so such a
  // panel gets no 529 or 530.
  if (defaultProc) panel->proc = panelDefaultProc;
  setShownTextsSkipped(panel, true);
  StatLineRow* bottom = panelSavedScreen(panel);
  statLineSave(bottom);
  statLineSetText(panel->statusText);
  MenuLineKept menuLine;
  menuLineOpen(panel, &menuLine);
  int result = -1;
  if (panelCallProc(panel, kProcLoopStart) != kLoopRefused) {
    for (;;) {
      result = turn(panel);
      brkClear();
      // Example: Esc is 27, the default procedure answers -27, and the loop ends with -27 as its
      // result.
      if (result < 0) break;
    }
    leave(panel);
  }
  menuLineClose(panel, &menuLine);
  if (bottom) statLineRestore(bottom);
  setShownTextsSkipped(panel, false);
  if (defaultProc) panel->proc = nullptr;
  panelScopeLeave(&scope);
  return result;
}

int panelRun(Panel* panel) {
  // The same value as Esc gives through the default procedure, so to a caller a silent run looks
  // like one the user left with Esc.
  if (uiIsSilent() || appServerMode()) return kSilentAnswer;
  if (panelOpen(panel, 1) != 0) return 0;
  const int result = panelLoop(panel);
  panelClose(panel);
  return result;
}
