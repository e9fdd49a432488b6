/*
 * Moves the focus between a panel's fields and delivers messages to the panel procedure.
 * Navigation turns a key into a target index and direction, and every move then goes through one
 * routine that asks permission, settles on a field and changes currentField. The panel's edit bit
 * is the shared state: it is set before 529 and cleared before 530, so the two messages alternate,
 * and a refused 530 sets it again. Procedure calls pass through one wrapper that turns runtime
 * errors into answer 0.
 */
#include "ui/run/panelfocus.h"

#include <vector>

#include "console/msgbox.h"
#include "core/ktexception.h"
#include "sysexc/sysexception.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/con/coninputstate.h"
#include "ui/con/keycodes.h"
#include "ui/engine/mousehit.h"
#include "ui/menu/menuline.h"
#include "ui/menu/menumisc.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelmode.h"
#include "ui/panel/panelmut.h"
#include "ui/run/runstate.h"
#include "ui/scroll/scrollpanel.h"

namespace {

constexpr uint32_t kStyleListAny = 0xE000000;
constexpr int kMsgEventKindMouse = 2;

// The -1 for any other direction ends the walk in substitute, just as a missing link does.
int link(const PanelField& f, int direction) {
  switch (direction) {
    case -2:
      return f.linkPrev;
    case 2:
      return f.linkNext;
    case -1:
      return f.linkUp;
    case 1:
      return f.linkDown;
    default:
      return -1;
  }
}

// A runtime error raised inside a procedure is shown and the key taken (0):
// it never unwinds the panel loop.  A fault of the process still goes on to
// the main wrapper.
int callProc(PanelProc proc, Panel* panel, int key) {
  try {
    return proc(panel, key);
  } catch (const KTSystemException&) {
    // Handlers are tried in order, so this rethrow has to stand before the general KTException
    // handler.
    throw;
  } catch (const KTException& e) {
    msgBoxf(1, "%s", e.what());
    // The effect of 0 depends on the message: after 525 it lets the move go on, while after 530 it
    // counts as a refusal, because only 530 itself allows leaving.
    return 0;
  }
}

bool canTake(const PanelField& f, bool keyboard) {
  return panelFieldLinked(f) && !(keyboard && (f.state & kStateNoKeyboard));
}

// Pointer arithmetic, so f has to point into this panel's own field array.
int indexOf(const Panel* panel, const PanelField* f) {
  return f ? static_cast<int>(f - panel->fields) : -1;
}

// The field that takes the focus instead of a target that cannot: -1 none.
int substitute(Panel* panel, int target, int direction, bool keyboard) {
  const int n = panel->fieldCount, current = indexOf(panel, panel->currentField);
  // Following links works without a current field. Example: Tab aims at field 1, which cannot take
  // the focus; its next link is 2, and if 2 can take it the answer is 2.
  if ((panel->style & kStyleListAny) || (direction != -1 && direction != 1)) {
    if (direction == 0) return -1;
    int at = target;
    for (int step = 0; step < n; ++step) {
      at = link(panel->fields[at], direction);
      // Reaching the old current field means the chain has come round, so there is nothing else to
      // offer. The step limit covers rings that do not contain it.
      if (at < 0 || at >= n || at == current) return -1;
      if (canTake(panel->fields[at], keyboard)) return at;
    }
    return -1;
  }
  if (current < 0) return -1;
  // The current field goes in first without a canTake test, because it is the point the search
  // starts from and may itself have become unselectable.
  std::vector<int> candidates{current};
  for (int i = 0; i < n; ++i)
    if (i != current && canTake(panel->fields[i], keyboard)) candidates.push_back(i);
  return panelFieldBeside(panel->fields, candidates, current, direction == 1);
}

// The list whose inner panel (its row panel) this is: its field procedure
// takes the focus messages and its style word the jump flag.
ScrollPanel* owningList(Panel* panel) {
  return (panel->style & (kStyleListInner | kStyleBrowserInner)) ? scrollListOfRowPanel(panel)
                                                                 : nullptr;
}

}  // namespace

// The record lives on this stack frame and is sent by address, so it is valid only during the
// send. Changes a handler makes to it count only if the answer is 1; otherwise the reader's state
// stays as it was.
int panelKeyMessage(int code, Panel* object, int key) {
  KeyMsg record{2,
                key,
                key,
                conGetScanCode(),
                conGetModFlags(),
                0,
                conInput().lastFromMouse ? kMsgEventKindMouse : 1};
  MsgRecord message(code, object, reinterpret_cast<intptr_t>(&record));
  if (msgHandlerSend(message, 0) != 1) return key;
  conSetModFlags(record.flags);
  if (record.pushedBack) keyUnget(record.pushedBack);
  conInput().lastFromMouse = record.eventKind == kMsgEventKindMouse;
  return record.key;
}

// The order matters: 525 is asked before anything changes, then 530, then the target or its
// substitute is settled, and 529 comes last so that the procedure already sees the new current
// field.
int panelMoveFocus(int index, Panel* panel, int direction, bool keyboard) {
  if (index < 0 || index >= panel->fieldCount) return 0;
  const ScrollPanel* list = owningList(panel);
  const PanelProc focusProc = list && list->list.rowProc ? list->list.rowProc
                              : panel->proc              ? panel->proc
                                                         : panelDefaultProc;
  const bool inMode = panelInMode(panel);
  if (!inMode) {
    const int answer = callProc(focusProc, panel, kProcFocusMove);
    if (answer == kProcLoopEnd || answer == kProcEditAgain) return 0;
  }
  PanelField* target = &panel->fields[index];
  // Compared with the requested field, not the substitute, so moving to the field that is already
  // current does not ask the procedure to leave edit state.
  if (!inMode && panelInEditState(panel) && panelHasProc(panel) && target != panel->currentField) {
    // Cleared before the call, so that a panelSendLeave made from inside the procedure finds
    // nothing to leave and does not send 530 again.
    panelClearEditState(panel);
    if (callProc(panel->proc, panel, kProcLeaveEdit) != kProcLeaveEdit) {
      panelSetEditState(panel);
      return 0;
    }
  }
  if (canTake(*target, keyboard)) {
    panel->currentField = target;
  } else {
    const int other = substitute(panel, index, direction, keyboard);
    if (other < 0) return 0;
    panel->currentField = &panel->fields[other];
  }
  if (!inMode && panelHasProc(panel) && !panelInEditState(panel)) {
    panelSetEditState(panel);
    callProc(panel->proc, panel, kProcEnterEdit);
  }
  return 1;
}

int panelNavigate(Panel* panel, int key) {
  int target = -1, direction = 0;
  bool keyboard = false;
  const PanelField* current = panel->currentField;
  ScrollPanel* list = owningList(panel);
  // A reference, so the flag is set and later cleared in the same word, whether it belongs to the
  // owning list or to the panel.
  uint32_t& jumpStyle = list ? list->panel.style : panel->style;
  if (panel->requestedField != kNoField) {
    const int requested = panel->requestedField;
    // Taken off before the move, so a request is used once even if the move is refused.
    panel->requestedField = kNoField;
    if (requested >= panel->fieldCount || &panel->fields[requested] == current) return -1;
    target = requested;
    jumpStyle |= kStyleProcRunning;
  } else if (key == kKeyShiftTab || key == kKeyLeft || key == kKeyCtrlLeft) {
    target = current ? current->linkPrev : -1;
    direction = -2;
    keyboard = true;
  } else if (key == kKeyTab || key == kKeyRight || key == kKeyCtrlRight ||
             (key == kKeyEnter && !panelClickEnter())) {
    target = current ? current->linkNext : -1;
    direction = 2;
    keyboard = true;
  } else if (key == kMouseMiddleDown || key == kMouseLeftDown || key == kMouseRightDown) {
    target = panelFieldAtMouse(panel);
  } else {
    return -1;
  }
  // The move's own answer is dropped. A refused move still answers its target, and the caller then
  // treats the key as used.
  panelMoveFocus(target, panel, direction, keyboard);
  jumpStyle &= ~kStyleProcRunning;
  return target;
}

// Direction 0 allows no substitute, so an index that cannot take the focus answers 0 and leaves
// the current field as it was.
int panelGoField(Panel* panel, int index) { return panelMoveFocus(index, panel, 0, false); }

// The direction only matters when the field at index cannot take the focus. Fields closed to
// keyboard moves are accepted here.
int panelGoFieldEx(Panel* panel, int index, int direction) {
  return panelMoveFocus(index, panel, direction, false);
}

int panelCallProc(Panel* panel, int key) {
  key = menuLineKey(panel, key);
  if (!panel->proc) return key;
  brkClear();
  const bool inMode = panelInMode(panel);
  PanelField* current = panel->currentField;
  if (inMode) panel->currentField = nullptr;
  panel->style |= kStyleProcRunning;
  key = panelCommandKey(panel, key);
  // A key of 0 never reaches the procedure, whether it came in as 0 or was swallowed on the way.
  const int answer = key == 0 ? 0 : callProc(panel->proc, panel, key);
  panel->style &= ~kStyleProcRunning;
  // Put back unconditionally, so a current field the procedure sets while the panel is in mode is
  // lost.
  if (inMode) panel->currentField = current;
  return answer;
}

int panelKeyToProc(int key, Panel* panel, bool withMessages) {
  if (withMessages) {
    key = panelKeyMessage(5010, panel, key);
    // Cleared after the message, so handlers of 5010 still see the flag and the procedure does
    // not.
    conSetModFlags(conGetModFlags() & ~kKeyUngetFlag);
  }
  return panelCallProc(panel, key);
}

int panelSendEnter(Panel* panel) {
  if (panelInMode(panel) || !panelHasProc(panel) || panelInEditState(panel)) return 1;
  panelSetEditState(panel);
  panel->style &= ~kStyleLeaving;
  callProc(panel->proc, panel, kProcEnterEdit);
  return 1;
}

// Answers 1 when there was nothing to leave, 530 when the procedure agreed and 0 when it refused.
// After agreement the leaving style stays set, which tells the loop's end that 530 has already
// been delivered.
int panelSendLeave(Panel* panel) {
  if (panelInMode(panel) || !panelHasProc(panel) || !panelInEditState(panel)) return 1;
  panel->style |= kStyleLeaving;
  panelClearEditState(panel);
  if (callProc(panel->proc, panel, kProcLeaveEdit) == kProcLeaveEdit) return kProcLeaveEdit;
  panelSetEditState(panel);
  panel->style &= ~kStyleLeaving;
  return 0;
}
