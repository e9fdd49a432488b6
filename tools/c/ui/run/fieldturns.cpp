/*
 * Runs one turn of a panel's current field: shows it focused, waits for a key or lets the user
 * edit, and answers what the caller should do next. Most turns end in commonTail, which turns
 * mouse events into keys and hands the key to panelTurnAnswer, where listeners, the panel's
 * procedure and the global keys see it in that order. The edit and scroll turns start over while
 * the answer is kProcEditAgain. The cells turn goes straight to the procedure, and panelReadKey
 * reads a key for the panel as a whole.
 */
#include "ui/run/fieldturns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "core/codepage.h"
#include "core/fieldtype.h"
#include "edit/front/edffield.h"
#include "money/cp866lit.h"
#include "ui/app/tracehotkey.h"
#include "ui/con/concells.h"
#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/coninputstate.h"
#include "ui/con/conoutput.h"
#include "ui/con/consleep.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/mousehit.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/treemarks.h"
#include "ui/field/fieldedit.h"
#include "ui/field/valfromtext.h"
#include "ui/field/valtotext.h"
#include "ui/hostseam.h"
#include "ui/menu/menudraw.h"
#include "ui/notify/notify.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelmode.h"
#include "ui/run/panelfocus.h"
#include "ui/run/runstate.h"
#include "ui/scroll/scrollpanel.h"

namespace {

constexpr uint32_t kPressedMs = 150;
constexpr auto kBadLength = cp866Lit("Некорректная длина буфера поля");

bool local() { return !hostTermAttached(); }

// The procedure is not told while panelInMode holds for the panel.
void sendFieldInput(Panel* panel) {
  if (!panelInMode(panel)) panelCallProc(panel, kProcFieldInput);
}

bool mouseOnCurrent(const Panel* panel) {
  return panel->currentField && panelMouseOnField(panel, panel->currentField);
}

int fieldX(const Panel* panel, const PanelField* f) { return panel->x1 + f->x; }
int fieldY(const Panel* panel, const PanelField* f) { return panel->y1 + f->y; }

// With several modifiers held Alt wins over Ctrl and Ctrl over Shift, so Alt+Shift gives Alt+F3.
int f3ByModifiers() {
  const int mods = conGetModFlags();
  if (mods & kConModAlt) return kKeyAltF3;
  if (mods & kConModCtrl) return kKeyCtrlF3;
  if (mods & kConModShift) return kKeyShiftF3;
  return kKeyF3;
}

// Rewrites mouse events as keys before anyone is asked, so the procedure and the global keys see
// Esc, Enter or F3. TurnKind::other keeps a double click as it is, and the middle button counts
// only for input and scroll fields.
int commonTail(Panel* panel, int key, TurnKind kind) {
  if (key == kMouseRightDown) key = kKeyEsc;
  if (kind != TurnKind::other && key == kMouseDouble && mouseOnCurrent(panel)) {
    key = kKeyEnter;
    panelSetClickEnter(true);
  }
  if ((kind == TurnKind::input || kind == TurnKind::scroll) && key == kMouseMiddleUp &&
      mouseOnCurrent(panel))
    key = f3ByModifiers();
  // The field of this turn: the procedure may have moved the focus.
  PanelField* field = panel->currentField;
  const int answer = panelTurnAnswer(panel, key);
  // Draws the field the key was meant for, even when the focus is on another one by now.
  if (panelRedrawAfterKey() && field) panelDrawField(panel, field);
  return answer;
}

// The value of a field in one element from an offset, in the field width.
void drawFrom(const Panel* panel, const PanelField* f, int element, int offset) {
  const char* text = f->value ? static_cast<const char*>(f->value) : "";
  // The length bounds the scan, so a value filling its buffer without a terminator is not read
  // past the end; a length of 0 or less gives empty text.
  const int length = static_cast<int>(strnlen(text, f->length > 0 ? f->length : 0));
  if (f->width <= 0) return;
  std::vector<ConCell> cells(static_cast<std::size_t>(f->width));
  // An offset at or behind the text's end gives empty text rather than a pointer past it.
  cellsFromText(cells.data(), f->width, offset < length ? text + offset : "",
                uiColor(panel->flags, element, f->color));
  conWriteRun(fieldX(panel, f), fieldY(panel, f), f->width, cells.data());
}

// The plain editor works on the value's own text: a formatter that does not
// edit is put aside while it runs, since it neither sees the keys nor would
// hand back what was typed.
class FormatterAside {
 public:
  explicit FormatterAside(PanelField* f)
      : field_(f), formatter_(f->att ? f->att->formatter : nullptr) {
    if (formatter_) f->att->formatter = nullptr;
  }
  ~FormatterAside() {
    // att is tested again because the field may have lost its attachment while the editor ran.
    if (formatter_ && field_->att) field_->att->formatter = formatter_;
  }
  FormatterAside(const FormatterAside&) = delete;
  FormatterAside& operator=(const FormatterAside&) = delete;

 private:
  PanelField* field_;
  void* formatter_;
};

// One edit of an input field in the editing colour: its value's edit text
// goes to the formatter's editor or the plain one (the text in the
// attachment meanwhile, so that the procedure sees what is being typed)
// and a changed text is stored back.  Answers the key that ended editing, 0 when no edit text could
// be had.
int editField(Panel* panel, PanelField* f, int* scroll, int* cursor, int* state) {
  const bool formatted = fieldEditsThroughFormatter(f);
  std::optional<FormatterAside> aside;
  // Set aside before the value is turned into text and put back when the function returns, so the
  // conversion back and the edit hook also run without the formatter.
  if (!formatted) aside.emplace(f);
  int size = 0;
  char* text = valToTextField(f->value, f->width, f->length, f->valueType, &size, 1, f);
  // Without edit text the field still waits for a key, and its value stays untouched.
  if (!text) return keyRead();
  // Copied before the code page changes, so the edit hook gets the old text as the value's
  // conversion gave it.
  const std::string before = text;
  const bool oem = f->state & kStateAnsi;
  // The editor works in the OEM code page; the text is turned back below before it is stored.
  if (oem) cpAnsiToOem(text, text);
  if (f->att) f->att->editText = text;
  const uint8_t attr = conSetTextAttr(uiColor(panel->flags, kElemEditing, f->color));
  int changed = 0;
  const auto editor = formatted ? fieldEditFormatted : fieldEditLine;
  int key = editor(fieldX(panel, f), fieldY(panel, f), text, scroll, cursor, f->width, size, state,
                   fieldInsertFlag(), f, 1, &changed);
  conSetTextAttr(attr);
  // Cleared before the text is freed, or the attachment would keep a dangling pointer.
  if (f->att) f->att->editText = nullptr;
  if (oem) cpOemToAnsi(text, text);
  // The formatter's text may have grown past the edit text's buffer.
  const int readSize = formatted ? std::max(size, static_cast<int>(f->length)) : size;
  if (changed) valFromTextField(text, f->value, f->length, f->valueType, readSize, f);
  // Runs whether or not the text changed, after the new value is stored; the key it answers
  // replaces the one that ended editing.
  if ((f->valueType & kFtCodeMask) == FT_SNR && panelEditHook())
    key = panelEditHook()(before.c_str(), f->value, size, key, panel);
  std::free(text);
  return key;
}

}  // namespace

// Listeners hear the key first. A key used up as a hot key becomes 0, but the procedure is still
// called with it.
int panelTurnAnswer(Panel* panel, int key) {
  notifyBroadcast(kNotifyKey, key);
  if (hotKeyConsumed()) key = 0;
  const int answer = panelKeyToProc(key, panel, !(panel->style & kStyleMenu));
  return panel->globalKeysOff ? answer : panelGlobalKeys(panel, answer);
}

int panelPressButton(Panel* panel) {
  PanelField* f = panel->currentField;
  conSetCursorShape(kCursorHidden);
  sendFieldInput(panel);
  const int x = fieldX(panel, f), y = fieldY(panel, f);
  // Drawn pressed from the start when a mouse event led here and the pointer is on the button.
  const bool pressed = conInput().lastFromMouse && panelMouseOnField(panel, f);
  fieldDrawButton(x, y, f, panel->flags, kElemButtonFocused, pressed);
  int key = keyRead();
  if (key == kKeyEnter || key == kKeySpace) {
    // From the keyboard the button is shown pressed for 150 ms, so that the press can be seen.
    if (!pressed) {
      fieldDrawButton(x, y, f, panel->flags, kElemButtonFocused, true);
      conSleep(kPressedMs);
    }
    key = kKeyEnter;
  } else if (key == kMouseLeftUp && panelMouseOnField(panel, f)) {
    // Releasing the button over the field counts as Enter; released elsewhere, the event goes on
    // unchanged and presses nothing.
    key = kKeyEnter;
  }
  return commonTail(panel, key, TurnKind::other);
}

int fieldItemTurn(Panel* panel) {
  PanelField* f = panel->currentField;
  conSetCursorShape(kCursorHidden);
  sendFieldInput(panel);
  // The tree state is looked at before the panel's menu style, so a tree field in a menu panel is
  // drawn as a tree.
  const bool tree = f->state & kStateTree;
  if (tree) {
    fieldDrawTree(panel, f, true);
  } else if (panel->style & kStyleMenu) {
    menuDrawItem(panel, f, true);
  } else {
    fieldDrawItemText(fieldX(panel, f), fieldY(panel, f), f, panel->flags, kElemItemFocused);
  }
  if ((f->valueType == FT_STRING || f->valueType == FT_SNR) && f->length <= 0)
    msgBoxf(0, "%s", kBadLength.data());
  int key = keyRead();
  // On a tree a double click counts only on the item's text. It stays a double click then, since
  // commonTail gets TurnKind::other, and is not made Enter.
  if (tree && key == kMouseDouble && !fieldMouseOnTreeText(panel, f)) key = 0;
  return commonTail(panel, key, tree ? TurnKind::other : TurnKind::item);
}

int fieldEditTurn(Panel* panel, int) {
  sendFieldInput(panel);
  // Read after the procedure was called, as it may have moved the focus.
  PanelField* f = panel->currentField;
  // Kept outside the loop, so when the procedure asks to edit again, scroll and cursor stand where
  // the user left them.
  int scroll = 0, cursor = 0, state = 0, answer = 0;
  do {
    answer = commonTail(panel, editField(panel, f, &scroll, &cursor, &state), TurnKind::input);
  } while (answer == kProcEditAgain);
  return answer;
}

int fieldScrollTurn(Panel* panel) {
  const PanelField* f = panel->currentField;
  const char* text = f->value ? static_cast<const char*>(f->value) : "";
  const int length = static_cast<int>(strnlen(text, f->length > 0 ? f->length : 0));
  int offset = 0, key = 0, answer = 0;
  do {
    for (;;) {
      drawFrom(panel, f, kElemEditing, offset);
      key = keyRead();
      // Arrows stay in this loop even when there is nothing to scroll; another key ends it. With
      // length 25 and width 10 the offset runs from 0 to 15, which shows the last 10 characters.
      if (key == kKeyLeft && length > f->width && offset > 0) {
        --offset;
      } else if (key == kKeyRight && length > f->width && offset < length - f->width) {
        ++offset;
      } else if (key != kKeyLeft && key != kKeyRight) {
        break;
      }
    }
    answer = commonTail(panel, key, TurnKind::scroll);
  } while (answer == kProcEditAgain);
  return answer;
}

int fieldEditorTurn(Panel* panel) {
  sendFieldInput(panel);
  return commonTail(panel, fieldEditorRun(panel, panel->currentField), TurnKind::other);
}

// Does not go through commonTail: listeners and global keys are not called, and a right click is
// not turned into Esc.
int fieldCellsTurn(Panel* panel) {
  int key = keyRead();
  if (key == kMouseDouble && mouseOnCurrent(panel)) key = kKeyEnter;
  return panelKeyToProc(key, panel, true);
}

// Makes the panel active while the key is handled, then restores the one before. A key passed in
// is used as it is; with 0 the message may supply one, and only then is the keyboard read, and
// just when no host terminal is attached.
int panelReadKey(int key, Panel* panel, bool withMessages) {
  PanelField* current = panel->currentField;
  Panel* active = panelSetActive(panel);
  if (key == 0 && withMessages) key = panelKeyMessage(5009, nullptr, 0);
  if (key == 0 && local()) {
    key = keyRead();
    if (key == kMouseRightDown) key = kKeyEsc;
  }
  notifyBroadcast(kNotifyKey, key);
  if (hotKeyConsumed()) key = 0;
  int answer = panelKeyToProc(key, panel, withMessages);
  if (!panel->globalKeysOff) {
    // The global keys run as if no field were current; the saved field is put back afterwards,
    // even if the procedure had moved the focus.
    panel->currentField = nullptr;
    answer = panelGlobalKeys(panel, answer);
    panel->currentField = current;
  }
  panelSetActive(active);
  // Sent after the earlier active panel is back; its result replaces the answer.
  if (withMessages) answer = panelKeyMessage(5013, nullptr, answer);
  // Drops the unget mark and leaves the other modifier flags as they are.
  conSetModFlags(conGetModFlags() & ~kKeyUngetFlag);
  return answer;
}

int panelGetKey(Panel* panel) { return panelReadKey(0, panel, true); }
