// Script dialogs (hostdialog.h).
#include "ktl/host/hostdialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/core/btstruct.h"
#include "core/fieldtype.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlops.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlrecobj.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlstruclib.h"
#include "ktl/media/ktlmedia.h"
#include "money/cp866lit.h"
#include "numeric/btrdecimal.h"
#include "res/reslib.h"
#include "ui/con/coninput.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browsecolumns.h"
#include "ui/data/browse/browsemark.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserows.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/mass/massrun.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menuload.h"
#include "ui/notify/notify.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmut.h"
#include "ui/panelres/panelres.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"
#include "ui/scroll/scrollpanel.h"

namespace {

constexpr int32_t kKeySave = 323;  // F9
constexpr int32_t kKeyRefresh = 774;
constexpr int32_t kMouseFirst = 513, kMouseLast = 521, kMouseMove = 511;
constexpr int32_t kRecordOut = 532;
constexpr int kMsgProgressLevels = 160;
constexpr int kMsgProgressTrim = 161;

// The dialog procedure: a script procedure, or a method of an object.
struct DialogProc {
  ScriptSymbol* procedure = nullptr;
  void* object = nullptr;
  int32_t member = -1;
};

struct ScriptDialog {
  ScriptValue record;  // RunDialog's argument cell (not owned)
  void* buffer = nullptr;
  DialogProc proc;
  int32_t user = 0;
  Panel* panel = nullptr;
  int32_t endKey = 0;
  bool refresh = false;
  int32_t focusAfterRefresh = -1;
  int32_t trap = 0;
  int32_t progress = 0;
  intptr_t timer = 0;  // the DLG_TIMER subscription, 0 for none
  // A scroll item: its browser over the source's record file, the dialog
  // it belongs to (null for a stand-alone scroll) and the edit flag.
  BrowsePanel* browser = nullptr;
  BtrvFile* file = nullptr;
  ScriptDialog* owner = nullptr;
  ScriptValue recordset{};  // the scroll's own reference, its events' record
  bool edit = false;
  std::vector<std::string> columnTexts;
  // A dialog's scrolls, numbered from 0, run together with it: the loop
  // that a switching key ended hands over to the item chosen (-1 the
  // dialog's panel).
  std::vector<std::unique_ptr<ScriptDialog>> scrolls;
  bool switching = false;
  int32_t switchTo = -1;
  // The picture objects fields show, held while the dialog runs.
  std::vector<ScriptValue> pictures;
};

constexpr uint32_t kTimerDefaultMs = 3000;
std::atomic<intptr_t> timerNumbers{0};

// The running dialog and the call mode of this thread.
thread_local ScriptDialog* current = nullptr;
thread_local int32_t callMode = 0;

// Sets the call mode (and the current dialog) for a scope; both come back
// on every way out.
class ModeScope {
 public:
  ModeScope(int32_t mode, ScriptDialog* d)
      : mode_(std::exchange(callMode, mode)), dialog_(std::exchange(current, d)) {}
  ~ModeScope() {
    callMode = mode_;
    current = dialog_;
  }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  int32_t mode_;
  ScriptDialog* dialog_;
};

int32_t fieldIndex(const Panel* panel) {
  return panel && panel->currentField ? int32_t(panel->currentField - panel->fields) : 0;
}

// A scroll's error closes the dialog it belongs to as well.
void closeWithError(ScriptDialog* d) {
  ktlHostMsg(kMsgProgressTrim, &(d->owner ? d->owner : d)->progress);
}

// Calls the dialog procedure; its command, or -1 after a script error
// (the dialog then holds the trap code).
int32_t callProcedure(ScriptDialog* d, int32_t event, int32_t key) {
  if (!d->proc.procedure && !d->proc.object) return CM_DEFAULT;
  int32_t field = fieldIndex(d->panel);
  // The last argument first.
  ScriptValue cells[5];
  for (ScriptValue& c : cells) ktlValInit(&c);
  ktlValSet(&cells[0], kValInteger, &d->user);
  ktlValSet(&cells[1], kValInteger, &key);
  ktlValSet(&cells[2], kValInteger, &field);
  ktlValSet(&cells[3], kValInteger, &event);
  // The call copies the cells; the record's is the caller's argument itself.
  cells[4] = d->record;
  ScriptThreadState* st = ktlThreadState();
  ScriptValue result;
  ktlValInit(&result);
  bool ran;
  if (d->proc.object) {
    // The object's method gets its own copy of the record's cell.
    ktlValInit(&cells[4]);
    ktlValCopy(&d->record, &cells[4]);
    ran = extObjCall(d->proc.object, d->proc.member, 0, 5, cells, &result) != -1;
    ktlValClear(&cells[4]);
  } else {
    ran = ktlCallProcCells(d->proc.procedure, cells, 5);
    if (ran && st) {
      result = st->spareCell;
      ktlValInit(&st->spareCell);
    }
  }
  for (int i = 0; i < 4; ++i) ktlValClear(&cells[i]);
  if (!ran) {
    ktlValClear(&result);
    d->trap = ktlTrapCode() ? ktlTrapCode() : kTrapRuntimeError;
    if (d->owner) d->owner->trap = d->trap;
    closeWithError(d);
    return -1;
  }
  const int32_t command = result.type == kValInteger ? result.i : CM_DEFAULT;
  ktlValClear(&result);
  return command;
}

// One event: the key or command to go on with.
int32_t dialogEvent(ScriptDialog* d, int32_t event, int32_t key) {
  Panel* panel = d->panel;
  PanelField* before = panel ? panel->currentField : nullptr;
  const int32_t command = callProcedure(d, event, key);
  if (d->trap) return -kProcLoopEnd;
  const bool last = !d->browser && d->scrolls.empty() && panel && panel->fieldCount > 0 &&
                    panel->currentField &&
                    panel->currentField == &panel->fields[panel->fieldCount - 1] &&
                    (panel->currentField->kind & kKindMask) == kFieldInput;
  const DialogAnswer a = dialogAnswer(event, command, key, key == kKeyEnter && last);
  if (a.refresh) {
    // A scroll's request reopens the dialog it belongs to.
    if (d->owner) {
      d->owner->refresh = true;
    } else {
      d->refresh = true;
      d->focusAfterRefresh = fieldIndex(panel);
    }
    if (event == DLG_REMFOCUS || event == DLG_SETFOCUS) keyPush(kKeyRefresh);
  }
  if (a.restoreFocus && panel && before && panel->currentField != before)
    panelGoField(panel, int(before - panel->fields));
  return a.key;
}

void scrollFree(ScriptDialog* s);

// Tab on the last field and Shift-Tab on the first of a dialog with
// scrolls, Tab and Shift-Tab anywhere in one of its scrolls, go to the next or the
// previous item when DLG_SWITCH lets them: the loop ends with the negated
// key.  0 when the procedure keeps the focus, the key when it is no
// switching key.
int32_t switchItem(ScriptDialog* item, ScriptDialog* dialog, int32_t at, bool first, bool last,
                   int32_t key) {
  if (dialog->scrolls.empty() || !((key == kKeyTab && last) || (key == kKeyShiftTab && first)))
    return key;
  const int32_t answer = dialogEvent(item, DLG_SWITCH, key);
  if (item->trap || dialog->trap) return -kProcLoopEnd;
  if (answer == 0) return 0;
  const int32_t count = int32_t(dialog->scrolls.size());
  int32_t next = key == kKeyTab ? at + 1 : at - 1;
  if (next >= count) next = -1;
  if (next < -1) next = count - 1;
  dialog->switchTo = next;
  dialog->switching = true;
  return answer;
}

int dialogPanelProc(Panel* panel, int key) {
  auto* d = reinterpret_cast<ScriptDialog*>(panel->userData);
  if (!d) return key;
  ModeScope scope(1, d);
  if (d->trap) {
    closeWithError(d);
    return -kProcLoopEnd;
  }
  if (!d->scrolls.empty() && panel->currentField) {
    // The first and the last field that can take the focus.
    int first = -1, last = -1;
    for (int i = 0; i < panel->fieldCount; ++i) {
      const uint8_t kind = panel->fields[i].kind;
      if ((kind & (kKindSkip | kKindHidden)) || (kind & kKindMask) == kFieldInert) continue;
      if (first < 0) first = i;
      last = i;
    }
    const int at = int(panel->currentField - panel->fields);
    key = switchItem(d, d, -1, at == first, at == last, key);
    if (key <= 0) return key;
  }
  if (key == kMouseMove || (key >= kMouseFirst && key <= kMouseLast)) {
    if (!panel->currentField) return key;
    return dialogEvent(d, DLG_MOUSE, key - kMouseFirst) == 0 ? 0 : key;
  }
  switch (key) {
    case kProcLoopStart: {
      // With scrolls the dialog's run sent DLG_INIT before they showed.
      if (d->scrolls.empty() && dialogEvent(d, DLG_INIT, key) == -kProcLoopEnd)
        return -kProcLoopEnd;
      if (dialogEvent(d, DLG_INLOOP, key) == -1) return -kProcLoopEnd;
      if (d->trap) return -kProcLoopEnd;
      if (d->focusAfterRefresh >= 0 && d->focusAfterRefresh < panel->fieldCount)
        panelGoField(panel, d->focusAfterRefresh);
      d->focusAfterRefresh = -1;
      return key;
    }
    case kProcFieldInput:
    case kProcFocusMove:
      return key;
    case kProcLoopEnd:
      if (d->switching) return key;
      dialogEvent(d, DLG_OUTLOOP, key);
      dialogEvent(d, DLG_DESTROY, d->endKey == kKeySave ? 1 : 0);
      return key;
    case kProcEnterEdit:
      return dialogEvent(d, DLG_SETFOCUS, key);
    case kProcLeaveEdit:
      return dialogEvent(d, DLG_REMFOCUS, key);
    default:
      break;
  }
  if (key == kKeyRefresh && d->refresh) {
    d->endKey = kKeyEsc;
    return -kKeyEsc;
  }
  const bool button = key == kKeyEnter && panel->currentField &&
                      (panel->currentField->kind & kKindMask) == kFieldButton;
  int32_t answer = dialogEvent(d, button ? DLG_BUTTON : DLG_KEY, key);
  if (d->trap) return -kProcLoopEnd;
  if (answer == kKeySave && dialogEvent(d, DLG_SAVE, key) == 0) return 0;
  if (d->trap) return -kProcLoopEnd;
  if (answer == kKeyEsc || answer == kKeySave) {
    d->endKey = answer;
    return -answer;
  }
  if (answer == -kKeySave) return 0;
  return answer;
}

// DLG_TIMER: a nonzero answer goes into the console input as a key.
void dialogTimer(intptr_t, intptr_t, intptr_t data) {
  auto* d = reinterpret_cast<ScriptDialog*>(data);
  if (!d || !d->panel || d->trap) return;
  ModeScope scope(1, d);
  const int32_t answer = dialogEvent(d, DLG_TIMER, 0);
  if (d->trap)
    conInjectKey(kKeyEsc, 0, 0);
  else if (answer != 0)
    conInjectKey(answer, 0, 0);
}

// The dialog procedure argument: a name found in the calling module, a
// procedure reference or a method reference.
DialogProc procedureOf(const ScriptValue* cell) {
  DialogProc p;
  if (cell->type == kValString && cell->s) p.procedure = ktlFindCallerProc(cell->s);
  if (cell->type == kValProcRef) p.procedure = static_cast<ScriptSymbol*>(cell->p);
  if (cell->type == kValMethodRef && cell->ref.a) {
    p.object = cell->ref.a;
    p.member = int32_t(reinterpret_cast<intptr_t>(cell->ref.b));
  }
  return p;
}

// The record of a dialog: a structure instance, or a TRecHandler object
// over a structure of a panel library.
bool recordOf(const ScriptValue* cell, StrucInstanceInfo* info) {
  if (strucInstanceInfo(cell, info)) return true;
  if (cell->type != kValObject || !cell->p || !ktlRecObjOf(cell->p)) return false;
  const BtStruct* s = ktlRecObjStruct(cell->p);
  void* buffer = ktlRecObjBuffer(cell->p);
  if (!s || !buffer) return false;
  *info = {const_cast<BtStruct*>(s), StrucRecordLength(s), buffer, s->library, s->name};
  return true;
}

// The dialog's panel and its scrolls, the focus handed between them by
// the switching keys; the key that ended the last loop.
int runWithScrolls(ScriptDialog& d) {
  Panel* panel = d.panel;
  if (panelOpen(panel, 1) != 0) return 0;
  int result = -kKeyEsc;
  bool ready = true;
  for (auto& scroll : d.scrolls) ready = ready && browsePrepare(scroll->browser, 0) == 0;
  if (ready) {
    ModeScope inDialog(1, &d);
    ready = dialogEvent(&d, DLG_INIT, kProcLoopStart) != -kProcLoopEnd && !d.trap;
  }
  if (ready) {
    panelRedrawFields(panel);
    for (auto& scroll : d.scrolls) browseFillRows(scroll->browser);
    int32_t active = -1;
    for (;;) {
      d.switching = false;
      result = active < 0 ? panelLoop(panel) : browseLoop(d.scrolls[size_t(active)]->browser);
      if (d.trap || !d.switching) break;
      active = d.switchTo;
    }
  }
  for (auto& scroll : d.scrolls) browseClose(scroll->browser);
  panelClose(panel);
  return result;
}

void biRunDialog() {
  ModeScope outer(0, nullptr);
  StrucInstanceInfo info{};
  if (!recordOf(ktlArg(0), &info)) return ktlRetBool(false);
  ScriptDialog d;
  d.record = *ktlArg(0);
  d.buffer = info.buffer;
  d.proc = procedureOf(ktlArg(1));
  const int32_t user = ktlArgWhole(2, 0);
  d.user = user > 0 ? user : 0;
  auto* lib = reinterpret_cast<ResLib*>(info.library);
  Panel* panel = lib && resLibExists(lib, info.name, kResKindPanel) == 0
                     ? panelLoadResource(lib, info.name)
                     : nullptr;
  if (!panel) return ktlRetBool(false);
  d.panel = panel;
  const BtStruct* s = info.structure;
  for (int i = 0; i < panel->fieldCount && i < s->fieldCount; ++i)
    if (!panel->fields[i].value)
      panel->fields[i].value = static_cast<char*>(info.buffer) + s->fields[i].offset;
  panel->userData = reinterpret_cast<intptr_t>(&d);
  panel->proc = dialogPanelProc;
  const std::vector<char> saved(static_cast<char*>(info.buffer),
                                static_cast<char*>(info.buffer) + info.length);
  ktlHostMsg(kMsgProgressLevels, &d.progress);
  int result = 0;
  do {
    d.refresh = false;
    {
      ModeScope inDialog(1, &d);
      callProcedure(&d, DLG_PREINIT, 0);
    }
    if (d.trap) break;
    result = d.scrolls.empty() ? panelRun(panel) : runWithScrolls(d);
    for (auto& scroll : d.scrolls) scrollFree(scroll.get());
    d.scrolls.clear();
  } while (d.refresh && !d.trap);
  if (d.timer) notifyUnsubscribe(d.timer, dialogTimer);
  const bool saved9 = result == -kKeySave && !d.trap;
  if (!saved9) std::memcpy(info.buffer, saved.data(), saved.size());
  panelFree(panel);
  for (ScriptValue& picture : d.pictures) ktlValClear(&picture);
  if (d.trap) ktlThrow(d.trap);
  ktlRetBool(saved9);
}

// The running dialog when the cell names its record, else null.
ScriptDialog* dialogOf(const ScriptValue* cell) {
  if (!current || !current->panel) return nullptr;
  const ScriptValue& record = current->record;
  if (cell->type != record.type) return nullptr;
  if (cell->type == kValObject ? cell->p != record.p : cell->ref.a != record.ref.a) return nullptr;
  return current;
}

// A field index of the dialog's panel, -1 (all) allowed when asked.
bool fieldIndexOk(const ScriptDialog* d, int32_t field, bool all) {
  return (all && field == -1) || (field >= 0 && field < d->panel->fieldCount);
}

void biSetFocus() {
  ScriptDialog* d = dialogOf(ktlArg(0));
  const int32_t field = ktlArgWhole(1, -1);
  if (!d || field < 0 || field >= d->panel->fieldCount) return ktlRetInt(0);
  ktlRetInt(panelGoField(d->panel, field) >= 0 ? 1 : 0);
}

// The disabled bit is the kind byte's skip bit: the focus passes over it.
void setDisabled(bool disabled) {
  ScriptDialog* d = dialogOf(ktlArg(0));
  if (!d) return;
  const int32_t field = ktlArgWhole(1, -1);
  for (int i = 0; i < d->panel->fieldCount; ++i) {
    if (field >= 0 && i != field) continue;
    uint8_t& kind = d->panel->fields[i].kind;
    kind = disabled ? uint8_t(kind | kKindSkip) : uint8_t(kind & ~kKindSkip);
  }
  panelRedrawFields(d->panel);
}

void biEnableFields() { setDisabled(false); }
void biDisableFields() { setDisabled(true); }

void biUpdateFields() {
  ScriptDialog* d = ktlArg(0)->type == kValUndefined ? current : dialogOf(ktlArg(0));
  if (d && d->panel) panelRedrawFields(d->panel);
}

void biSetTextColor() {
  ScriptDialog* d = dialogOf(ktlArg(0));
  const int32_t label = ktlArgWhole(1, -1);
  if (!d || callMode != 1 || label < 0 || label >= d->panel->labelCount || !ktlArgIsInt(2))
    return ktlRetBool(false);
  PanelLabel& l = d->panel->labels[label];
  // An explicit colour in the colour word's top bits; alignment and colour
  // set stay.
  const uint32_t colour = uint32_t(ktlArgWhole(2, 0)) & 0xF;
  l.attr = (l.attr & 0x0FFFFFFFu) | kColorExplicit | (colour << 28);
  panelRedrawLabels(d->panel);
  ktlRetBool(true);
}

// The scroll of a number, from its row hook: the current dialog's scroll
// of that number, or the stand-alone scroll for 0.
ScriptDialog* scrollOfNumber(const ScriptValue* cell) {
  if (!current || !current->browser || cell->type != kValInteger) return nullptr;
  if (!current->owner) return cell->i == current->user ? current : nullptr;
  const auto& scrolls = current->owner->scrolls;
  return cell->i >= 0 && size_t(cell->i) < scrolls.size() ? scrolls[size_t(cell->i)].get()
                                                          : nullptr;
}

// SetFieldColor and SetFieldIcon on a scroll's column (or -1: all) from
// its row hook.
bool setColumnLooks(bool icon) {
  ScriptDialog* s = scrollOfNumber(ktlArg(0));
  const int32_t column = ktlArgWhole(1, -2);
  if (!s || column < -1 || column >= s->browser->panel.fieldCount || !ktlArgIsInt(2) ||
      !ktlArgIsInt(3))
    return false;
  if (icon) {
    browseSetColumnUser(s->browser, column, uint32_t(ktlArgWhole(2, 0)),
                        uint32_t(ktlArgWhole(3, 0)));
    return true;
  }
  const int32_t kind = ktlArgWhole(4, -1);
  if (ktlArgIsInt(4) && (kind < 0 || kind > 7)) return false;
  browseSetColumnColor(s->browser, column, ktlArgWhole(2, 0), ktlArgWhole(3, -1));
  if (ktlArgIsInt(4)) browseSetColumnAttr(s->browser, column, kind, ktlArgWhole(5, -1));
  return true;
}

// SetFieldColor (dialog, field, colour, second, [attribute kind 0..7,
// value]) and SetFieldIcon (dialog, field, word, word) from a dialog
// procedure; a field index of -1 takes every field.
void biSetFieldColor() {
  if (callMode == 3) return ktlRetBool(setColumnLooks(false));
  ScriptDialog* d = callMode == 1 ? dialogOf(ktlArg(0)) : nullptr;
  const int32_t field = ktlArgWhole(1, -2);
  if (!d || !fieldIndexOk(d, field, true) || !ktlArgIsInt(2) || !ktlArgIsInt(3))
    return ktlRetBool(false);
  const bool attribute = ktlArgIsInt(4);
  const int32_t kind = ktlArgWhole(4, -1);
  if (attribute && (kind < 0 || kind > 7)) return ktlRetBool(false);
  panelSetFieldColor(d->panel, field, ktlArgWhole(2, 0), ktlArgWhole(3, -1));
  if (attribute) panelSetFieldAttr(d->panel, field, kind, ktlArgWhole(5, -1));
  panelRedrawFields(d->panel);
  ktlRetBool(true);
}

void biSetFieldIcon() {
  if (callMode == 3) return ktlRetBool(setColumnLooks(true));
  ScriptDialog* d = callMode == 1 ? dialogOf(ktlArg(0)) : nullptr;
  const int32_t field = ktlArgWhole(1, -2);
  if (!d || !fieldIndexOk(d, field, true) || !ktlArgIsInt(2) || !ktlArgIsInt(3))
    return ktlRetBool(false);
  const uint32_t first = uint32_t(ktlArgWhole(2, 0)), second = uint32_t(ktlArgWhole(3, 0));
  for (int i = 0; i < d->panel->fieldCount; ++i)
    if (field == -1 || i == field) panelSetFieldUser(d->panel, i, first, second);
  panelRedrawFields(d->panel);
  ktlRetBool(true);
}

// SetFieldImage (dialog, field, picture): an item field of value type 27
// shows the native picture of a TImage, else the list of a TImageList.
constexpr uint8_t kTypePicture = 27;

void biSetFieldImage() {
  ScriptDialog* d = dialogOf(ktlArg(0));
  const int32_t field = ktlArgWhole(1, -1);
  const ScriptValue* object = ktlArg(2);
  if (!d || !fieldIndexOk(d, field, false) || object->type != kValObject || !object->p)
    return ktlRetBool(false);
  PanelField& f = d->panel->fields[field];
  if ((f.kind & kKindMask) != kFieldItem || f.valueType != kTypePicture) return ktlRetBool(false);
  void* native = imageOfObject(object->p);
  if (!native) native = imageListOfObject(object->p);
  if (!native) return ktlRetBool(false);
  f.value = native;
  ScriptValue held;
  ktlValInit(&held);
  ktlValCopy(object, &held);
  d->pictures.push_back(held);
  panelRedrawFields(d->panel);
  ktlRetBool(true);
}

// DisableValidation (dialog, field): the field's text is stored without
// the field layer's check (for dates, the raw reading).
void biDisableValidation() {
  ScriptDialog* d = dialogOf(ktlArg(0));
  const int32_t field = ktlArgWhole(1, -1);
  if (d && fieldIndexOk(d, field, false)) d->panel->fields[field].state |= kStateRawDate;
}

void biSetTimer() {
  ScriptDialog* d = dialogOf(ktlArg(0));
  if (!d) return ktlRetBool(false);
  if (ktlArgIsBool(2) && !ktlArgBool(2, true)) {
    if (!d->timer) return ktlRetBool(false);
    notifyUnsubscribe(std::exchange(d->timer, 0), dialogTimer);
    return ktlRetBool(true);
  }
  if (d->timer) return ktlRetBool(false);  // one runs already
  const int32_t ms = ktlArgWhole(1, int32_t(kTimerDefaultMs));
  const intptr_t number = ++timerNumbers;
  if (notifySubscribe(ms > 0 ? uint32_t(ms) : kTimerDefaultMs, number, dialogTimer,
                      reinterpret_cast<intptr_t>(d)) != 0)
    return ktlRetBool(false);
  d->timer = number;
  ktlRetBool(true);
}

// Scrolls: a browser over the record file the scroll source makes for the
// recordset object.  Without a source of the host's the SQL kind of record
// file is asked for, which record access here cannot open.
constexpr int32_t kErrRuntime = 42;
constexpr uint8_t kBarKind = 255;
constexpr uint32_t kStyleStandAlone = 261, kStyleInDialog = 5;
constexpr int32_t kKeyMouseRelease = 512, kKeyMouseWheel = 525;

ScrollSourceFn scrollSourceFn = nullptr;

void raiseNoSource() {
  static const char* const kNoSource = cp866Stored<cp866Lit(
      "Ошибка при создании источника данных для скроллинга. Проверьте реализацию источника "
      "данных в макросе.")>.data();
  ktlRaiseError(kErrRuntime, kNoSource);
}

// The scroll's record file: null, with error 42 for an object without one.
BtrvFile* scrollSource(const ScriptValue* recordset) {
  if (recordset->type != kValObject || !recordset->p) return nullptr;
  BtrvFile* file = scrollSourceFn ? scrollSourceFn(recordset->p) : nullptr;
  if (!file) raiseNoSource();
  return file;
}

ScriptDialog* scrollOfPanel(Panel* rowPanel) {
  return reinterpret_cast<ScriptDialog*>(scrollOfRow(rowPanel)->panel.userData);
}

// The scroll of a call: the one whose procedure runs.
ScriptDialog* currentScroll() { return current && current->browser ? current : nullptr; }

// The key procedure of a script's browser (call mode 2): events for the
// messages and keys, the answers to the browser's own key handling.
int scriptScrollKeyProc(Panel* rowPanel, int key) {
  ScriptDialog* s = scrollOfPanel(rowPanel);
  if (!s) return browseKeyProc(rowPanel, key);
  ModeScope scope(2, s);
  if (s->trap) return kListCancel;
  const auto pass = [&](int answer) {
    if (s->trap) return kListCancel;
    return answer == 0 ? 0 : browseKeyProc(rowPanel, answer);
  };
  if (s->owner) {
    key = switchItem(s, s->owner, s->user, true, true, key);
    if (key <= 0) return s->trap || s->owner->trap ? kListCancel : key;
  }
  if (key == kMouseMove || (key >= kMouseFirst && key <= kMouseLast)) {
    if (dialogEvent(s, DLG_MOUSE, key - kMouseFirst) == 0) return s->trap ? kListCancel : 0;
    return pass(key);
  }
  switch (key) {
    case kKeyMouseRelease:
    case kKeyMouseWheel:
      return browseKeyProc(rowPanel, key);
    case kProcLoopStart:
      if (!s->owner && dialogEvent(s, DLG_INIT, key) == kListCancel) return kListCancel;
      if (s->trap || dialogEvent(s, DLG_INLOOP, key) == -1 || s->trap) return kListCancel;
      return browseKeyProc(rowPanel, key);
    case kProcLoopEnd: {
      dialogEvent(s, DLG_OUTLOOP, key);
      ScriptDialog* item = s->owner ? s->owner : s;
      if (!s->trap && !item->switching) {
        ModeScope owner(item == s ? 2 : 1, item);
        dialogEvent(item, DLG_DESTROY, item->endKey == kKeySave ? 1 : 0);
      }
      return browseKeyProc(rowPanel, key);
    }
    case kRowEnter:
      return pass(dialogEvent(s, DLG_SETFOCUS, key));
    case kRowLeave:
      return pass(dialogEvent(s, DLG_REMFOCUS, key));
    case kRowMoved:
      return pass(dialogEvent(s, DLG_INREC, key));
    case kRowLeft:
      return pass(dialogEvent(s, DLG_OUTREC, key));
    default:
      break;
  }
  if (key == kKeyRefresh && s->owner && s->owner->refresh) {
    s->owner->endKey = kKeyEsc;
    return -kKeyEsc;
  }
  int answer = dialogEvent(s, DLG_KEY, key);
  if (s->trap) return kListCancel;
  if (ScriptDialog* owner = s->owner) {
    if (answer == -kKeyEnter) answer = 0;
    if (answer == kKeySave) {
      ModeScope inDialog(1, owner);
      if (dialogEvent(owner, DLG_SAVE, key) == 0 || owner->trap)
        return owner->trap ? kListCancel : 0;
    }
    if (answer == kKeySave || answer == kKeyEsc) {
      owner->endKey = s->endKey = answer;
      return -answer;
    }
  } else {
    // Enter picks the row of a stand-alone scroll.
    if (answer == kKeyEnter) answer = -kKeyEnter;
    if (answer == kKeyEsc || answer == -kKeyEnter) {
      s->endKey = answer == kKeyEsc ? kKeyEsc : kKeySave;
      return answer == kKeyEsc ? -kKeyEsc : -kKeyEnter;
    }
  }
  if (answer == -kKeySave) answer = kKeySave;
  return pass(answer);
}

// The row-drawing hook (call mode 3): DLG_MAKE with the panel's field
// index; CM_CANCEL takes the hook away for the rest of the run.
void scrollMakeProc(BrowsePanel* browser) {
  auto* s = reinterpret_cast<ScriptDialog*>(browser->panel.userData);
  if (!s || s->trap) return;
  ModeScope scope(3, s);
  if (callProcedure(s, DLG_MAKE, fieldIndex(&browser->panel)) == CM_CANCEL || s->trap)
    browser->browse.records.onFillRow = nullptr;
}

// A multi-selection action of the script: its start, each marked record
// (its status as the key) and its end reach the procedure.
int scrollMassProc(Panel*, int phase, MassResult* result, void* user) {
  auto* s = static_cast<ScriptDialog*>(user);
  if (!s || s->trap) return kMassStop;
  ModeScope scope(2, s);
  const int32_t event = phase == kMassStart ? DLG_MSELSTART
                        : phase == kMassEnd ? DLG_MSELEND
                                            : DLG_MSEL;
  const int32_t answer = dialogEvent(s, event, result ? result->status : 0);
  return s->trap ? kMassStop : answer;
}

// The area of a scroll: x1, y1, x2, y2.
struct ScrollArea {
  int x = -1, y = -1, width = 0, height = 0;
};

// scrollCreate: the columns from the array (six elements a column), the
// procedure and the browser; false (nothing left open) on failure.
bool scrollCreate(ScriptDialog* s, const ScriptValue* recordset, int32_t count,
                  const ScriptValue* columns, const ScriptValue* procedure, bool readOnly,
                  const ScrollArea& area, const char* status, const char* title) {
  s->file = scrollSource(recordset);
  if (!s->file) return false;
  ktlValCopy(recordset, &s->recordset);
  s->record = s->recordset;
  std::vector<BrowseColumn> list;
  TArray* array = columns->type == kValObject && columns->p ? ktlAsArray(columns->p) : nullptr;
  if (array && count > 0) {
    const int32_t cells = ktlArraySize(columns->p);
    count = std::min(count, (cells + 5) / 6);  // missing elements take their defaults
    s->columnTexts.reserve(size_t(count) * 2);
    for (int32_t c = 0; c < count; ++c) {
      const auto cell = [&](int k) { return ktlArrayElem(columns->p, c * 6 + k); };
      const auto whole = [&](int k, int32_t fallback) {
        const ScriptValue* v = cell(k);
        return v && v->type == kValInteger ? v->i : fallback;
      };
      const ScriptValue* name = cell(0);
      const ScriptValue* caption = cell(1);
      s->columnTexts.emplace_back(name && name->type == kValString && name->s ? name->s : "");
      s->columnTexts.emplace_back(caption && caption->type == kValString && caption->s
                                      ? caption->s
                                      : s->columnTexts.back());
      int32_t kind = whole(3, 1);
      if (kind != 1 && kind != 2 && kind != 5) kind = 1;
      list.push_back({nullptr, nullptr, whole(2, -1), kind, whole(4, -1)});
    }
    for (size_t c = 0; c < list.size(); ++c) {
      list[c].fieldName = s->columnTexts[c * 2].c_str();
      list[c].title = s->columnTexts[c * 2 + 1].c_str();
    }
  }
  s->proc = procedureOf(procedure);
  s->browser = browseCreate(
      s->owner ? kStyleInDialog : kStyleStandAlone, area.x, area.y, area.width, area.height,
      scriptScrollKeyProc, reinterpret_cast<intptr_t>(s), status, title, s->file,
      list.empty() ? nullptr : list.data(), int(list.size()), readOnly, nullptr, 0);
  if (!s->browser) {
    scrollFree(s);
    return false;
  }
  s->panel = &s->browser->panel;
  s->browser->browse.records.onFillRow = scrollMakeProc;
  return true;
}

void scrollFree(ScriptDialog* s) {
  if (s->browser) {
    browseClose(s->browser);
    browseFree(s->browser);
    s->browser = nullptr;
    s->panel = nullptr;
  }
  if (s->file) btrvClose(&s->file);
  ktlValClear(&s->recordset);
}

bool isProcedure(const ScriptValue* cell) {
  if (cell->type == kValProcRef || cell->type == kValMethodRef) return true;
  return cell->type == kValString && cell->s && ktlFindCallerProc(cell->s);
}

// RunScroll (recordset, count, columns, [header], procedure, [title],
// [status], [read-only BOOL], [x1, y1, x2, y2]): true when the scroll was
// left with a chosen row.
void biRunScroll() {
  // The header is there when the argument after it is the procedure.
  const int32_t at = isProcedure(ktlArg(4)) ? 4 : 3;
  ScriptDialog s;
  ScrollArea area;
  if (ktlArgIsInt(at + 4) && ktlArgIsInt(at + 5) && ktlArgIsInt(at + 6) && ktlArgIsInt(at + 7)) {
    area.x = ktlArgWhole(at + 4, 0);
    area.y = ktlArgWhole(at + 5, 0);
    area.width = ktlArgWhole(at + 6, 0) - area.x + 1;
    area.height = ktlArgWhole(at + 7, 0) - area.y + 1;
  }
  const bool readOnly = !ktlArgIsBool(at + 3) || ktlArgBool(at + 3, true);
  {
    ModeScope inScroll(2, &s);
    if (!scrollCreate(&s, ktlArg(0), ktlArgWhole(1, 0), ktlArg(2), ktlArg(at), readOnly, area,
                      ktlArgText(at + 2), ktlArgText(at + 1)))
      return ktlRetBool(false);
  }
  ktlHostMsg(kMsgProgressLevels, &s.progress);
  const int result = browseRunCurrent(s.browser);
  scrollFree(&s);
  if (s.trap) ktlThrow(s.trap);
  ktlRetBool(result == -kKeyEnter);
}

// AddScroll (dialog, recordset, count, columns, procedure, [read-only,
// TRUE], [edit flag], [Bar number]): a scroll of the running dialog, in the
// area of its Bar or inside its frame, shown with it from its next opening.
void biAddScroll() {
  static const char* const kNoBar = cp866Stored<cp866Lit(
      "В ресурсе диалоговой панели не найден элемент типа \"Bar\", с заданным в вызове "
      "AddScroll порядковым номером.")>.data();
  ScriptDialog* d = dialogOf(ktlArg(0));
  if (!d) return ktlRetBool(false);
  const Panel* panel = d->panel;
  ScrollArea area{panel->x1 + 1, panel->y1 + 1, panel->x2 - panel->x1 - 1,
                  panel->y2 - panel->y1 - 1};
  if (ktlArgIsInt(7)) {
    const PanelField* bar = nullptr;
    for (int i = 0, n = ktlArgWhole(7, -1); i < panel->fieldCount && !bar; ++i)
      if (panel->fields[i].kind == kBarKind && n-- == 0) bar = &panel->fields[i];
    if (!bar) {
      ktlRaiseError(kErrRuntime, kNoBar);
      return ktlRetBool(false);
    }
    area = {panel->x1 + bar->x, panel->y1 + bar->y, bar->width, bar->height};
  }
  auto scroll = std::make_unique<ScriptDialog>();
  scroll->owner = d;
  scroll->user = int32_t(d->scrolls.size());
  scroll->edit = ktlArgIsBool(6) && ktlArgBool(6, false);
  const bool readOnly = !ktlArgIsBool(5) || ktlArgBool(5, true);
  if (!scrollCreate(scroll.get(), ktlArg(1), ktlArgWhole(2, 0), ktlArg(3), ktlArg(4), readOnly,
                    area, nullptr, nullptr))
    return ktlRetBool(false);
  d->scrolls.push_back(std::move(scroll));
  ktlRetBool(true);
}

// UpdateScroll ([level 0..5, default 2, others 3]): the current scroll's
// refresh level; a dialog's scroll is refreshed at once.
void biUpdateScroll() {
  ScriptDialog* s = currentScroll();
  if (!s) return;
  int32_t level = ktlArgWhole(0, 2);
  if (level < 0 || level > 5) level = 3;
  browseRequestRefresh(s->browser, level);
  if (s->owner) browseFillRows(s->browser);
}

// GotoScroll: the record at the file's position read again, its row made
// current.
void biGotoScroll() {
  ScriptDialog* s = currentScroll();
  if (!s || btrvGetPos(s->file) != 0) return;
  const int32_t position = s->file->savedPos;
  if (btrvGetDirect(s->file) != 0) return;
  browseSetCurrentPos(s->browser, position);
}

void biAddMultiAction() {
  ScriptDialog* s = currentScroll();
  const int32_t code = ktlArgWhole(0, 0);
  if (!s || code == 0) return ktlRetBool(false);
  ktlRetBool(browseAddMarkAction(s->browser, code, 0, scrollMassProc, s) == 0);
}

void biGetMultiCount() {
  ScriptDialog* s = currentScroll();
  const BrowseMarking* marking = s ? s->browser->browse.marking : nullptr;
  ktlRetInt(marking && !marking->disabled ? browseMarkCount(marking) : -1);
}

void biIsScrollEditMode() {
  ScriptDialog* s = currentScroll();
  ktlRetBool(s && s->edit);
}

// The column of the current scroll's row over its record value (a
// display-only column shows a text of its own made from that value).
bool scrollColumn(int32_t index, PanelField* out) {
  ScriptDialog* s = currentScroll();
  if (!s || index < 0 || index >= s->browser->panel.fieldCount) return false;
  *out = s->browser->panel.fields[index];
  const BrowseShownValue* shown = s->browser->browse.shown;
  if (shown && shown[index].text && out->value == shown[index].text) {
    out->value = const_cast<void*>(shown[index].value);
    out->valueType = shown[index].type;
    out->length = shown[index].length;
  }
  return true;
}

void biGetScrollFieldValue() {
  PanelField f;
  ScriptValue value;
  ktlValInit(&value);
  const bool ok =
      scrollColumn(ktlArgWhole(0, 0), &f) && scrollFieldValue(&f, &value) && ktlSetParm(1, &value);
  ktlValClear(&value);
  ktlRetBool(ok);
}

void biSetScrollFieldValue() {
  const int32_t index = ktlArgWhole(0, -1);
  PanelField f;
  if (!scrollColumn(index, &f) ||
      !scrollSetFieldValue(&f, ktlArg(1), ktlArgIsInt(2) ? ktlArgWhole(2, 0) : 0))
    return ktlRetBool(false);
  if (f.value != currentScroll()->browser->panel.fields[index].value)
    browseShowValue(currentScroll()->browser, index);
  ktlRetBool(true);
}

constexpr int32_t kMenuClosed = 256;

// RunMenu (menu, procedure, [library]): the menu until the procedure
// answers TRUE (true), the menu is closed (false) or a script error, which
// is raised again once the menu is gone.
void biRunMenu() {
  const char* name = ktlArgText(0);
  const ScriptValue* given = ktlArg(1);
  ScriptSymbol* proc = given->type == kValString && given->s ? ktlFindProc(given->s)
                       : given->type == kValProcRef          ? static_cast<ScriptSymbol*>(given->p)
                                                             : nullptr;
  if (!name || !proc) return ktlRetBool(false);
  auto* lib = reinterpret_cast<ResLib*>(lbrHandle(ktlArgFilled(2)));
  LoadedMenu* menu = lib ? menuLoad(lib, name) : nullptr;
  if (!menu) return ktlRetBool(false);
  bool chosen = false;
  int32_t trap = 0;
  ScriptThreadState* st = ktlThreadState();
  for (;;) {
    int32_t command = menuRunLoaded(menu);
    if (command <= 0) command = kMenuClosed;
    ScriptValue cell;
    ktlValInit(&cell);
    ktlValSet(&cell, kValInteger, &command);
    if (!ktlCallProcCells(proc, &cell, 1)) {
      trap = ktlTrapCode() ? ktlTrapCode() : kTrapRuntimeError;
      break;
    }
    chosen = st && st->spareCell.type == kValBool && st->spareCell.bytes[0];
    if (st) ktlValClear(&st->spareCell);
    if (chosen || command == kMenuClosed) break;
  }
  menuFree(menu);
  if (trap) ktlThrow(trap);
  ktlRetBool(chosen);
}

}  // namespace

void dialogSetScrollSource(ScrollSourceFn source) { scrollSourceFn = source; }

bool scrollFieldValue(const PanelField* field, ScriptValue* out) {
  const auto* p = static_cast<const uint8_t*>(field->value);
  if (!p) return false;
  const auto load = [&](auto v) {
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  ktlValClear(out);
  switch (field->valueType & kFtCodeMask) {
    case FT_INT16: {
      const int32_t v = load(int16_t{});
      ktlValSet(out, kValInteger, &v);
      return true;
    }
    case FT_INT32: {
      const int32_t v = load(int32_t{});
      ktlValSet(out, kValInteger, &v);
      return true;
    }
    case FT_UCHR: {
      const int32_t v = p[0];
      ktlValSet(out, kValInteger, &v);
      return true;
    }
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR: {
      const std::string text(
          reinterpret_cast<const char*>(p),
          strnlen(reinterpret_cast<const char*>(p), size_t(std::max(field->length, 0))));
      ktlValSet(out, kValString, text.c_str());
      return true;
    }
    case FT_CHR: {
      const char text[2] = {char(p[0]), 0};
      ktlValSet(out, kValString, text);
      return true;
    }
    case FT_DATE: {
      const uint32_t v = load(uint32_t{});
      ktlValSet(out, kValDate, &v);
      return true;
    }
    case FT_TIME:
    case FT_SHTM: {
      const uint32_t v = load(uint32_t{});
      ktlValSet(out, kValTime, &v);
      return true;
    }
    case FT_NUMERIC: {
      BtrDecimal packed;
      std::memcpy(packed.bytes, p, sizeof packed.bytes);
      Numeric96_t n{};
      btrDecimalToNumeric(&packed, &n, kScrollDecimals);
      ktlValSet(out, kValNumeric, &n);
      return true;
    }
    case FT_INT64: {
      const int64_t v = load(int64_t{});
      ktlValSet(out, kValBigInt, &v);
      return true;
    }
    default:
      return false;
  }
}

bool scrollSetFieldValue(PanelField* field, const ScriptValue* value, int32_t length) {
  auto* p = static_cast<uint8_t*>(field->value);
  if (!p) return false;
  const auto store = [&](auto v) { std::memcpy(p, &v, sizeof v); };
  const int type = field->valueType & kFtCodeMask;
  switch (type) {
    case FT_INT16:
    case FT_INT32:
    case FT_UCHR:
      if (value->type != kValInteger) return false;
      if (type == FT_INT16) store(int16_t(value->i));
      if (type == FT_INT32) store(int32_t(value->i));
      if (type == FT_UCHR) p[0] = uint8_t(value->i);
      return true;
    case FT_STRING:
    case FT_SNR:
    case FT_NUMSTR:
    case FT_CHR: {
      // A value that is no text is taken as its text.
      ScriptValue copy;
      ktlValInit(&copy);
      ktlValCopy(value, &copy);
      char text[256] = "";
      if (copy.type == kValString && copy.s)
        std::snprintf(text, sizeof text, "%s", copy.s);
      else
        ktlValToTextBuf(&copy, 0, -1, 0, text, sizeof text);
      ktlValClear(&copy);
      if (type == FT_CHR) {
        p[0] = uint8_t(text[0]);
        return true;
      }
      if (field->length <= 0) return false;
      const size_t room = size_t(field->length) - 1;
      const size_t n = std::min({strnlen(text, sizeof text), size_t(std::max(length, 0)), room});
      std::memcpy(p, text, n);
      p[n] = 0;
      return true;
    }
    case FT_DATE:
      if (value->type != kValDate) return false;
      store(uint32_t(value->w.a));
      return true;
    case FT_NUMERIC: {
      Numeric96_t n{};
      if (!ktlValGetAs(value, kValNumeric, &n)) return false;
      BtrDecimal packed;
      numericToBtrDecimal(&packed, &n, kScrollDecimals);
      std::memcpy(p, packed.bytes, sizeof packed.bytes);
      return true;
    }
    case FT_INT64:
      if (value->type != kValBigInt && value->type != kValInteger) return false;
      store(value->type == kValBigInt ? value->i64 : int64_t(value->i));
      return true;
    default:
      return false;
  }
}

DialogAnswer dialogAnswer(int32_t event, int32_t r, int32_t key, bool enterOnLastInput) {
  const bool refresh = r == CM_UPDATE_ADDSCROLL || r == CM_UPDATE_ADDSCROLL2;
  switch (event) {
    case DLG_INIT:
      if (r == CM_CANCEL) return {-kProcLoopEnd, false, false};
      return {key, false, r != CM_IGNORE};
    case DLG_SAVE:
      return {r == CM_CANCEL ? 0 : kKeySave, false, false};
    case DLG_REMFOCUS:
      if (r == CM_CANCEL) return {0, false, false};
      return {kProcLeaveEdit, refresh, false};
    case DLG_SETFOCUS:
      return {refresh ? kProcEnterEdit : key, refresh, false};
    case DLG_BUTTON:
    case DLG_KEY:
    case DLG_TIMER: {
      if (r == CM_SAVE) return {kKeySave, false, false};
      if (refresh) return {kKeyEsc, true, false};
      if (r == CM_CANCEL) return {kKeyEsc, false, false};
      if (r == CM_IGNORE) return {0, false, false};
      if (event == DLG_BUTTON) return {0, false, false};
      if (r == CM_SELECT) return {-kKeyEnter, false, false};
      if (r == CM_INSERT) return {-kKeySave, false, false};
      if (r == CM_DEFAULT && enterOnLastInput) return {kKeySave, false, false};
      return {key, false, false};
    }
    case DLG_MOUSE:
      return {r == CM_IGNORE ? 0 : 1, false, false};
    case DLG_OUTREC:
      return {r == CM_CANCEL ? 0 : kRecordOut, false, false};
    case DLG_MSELSTART:
    case DLG_MSEL:
    case DLG_MSELEND:
      return {r == 0 ? 1 : r, false, false};
    case DLG_INLOOP:
      return {r == CM_IGNORE ? -1 : key, false, false};
    case DLG_SWITCH:
      return {r == CM_IGNORE ? 0 : -key, false, false};
    case DLG_MAKE:
      return {r == CM_CANCEL ? 2 : key, false, false};
    default:
      return {key, false, false};
  }
}

int32_t dialogCallMode() { return callMode; }

void dialogRegister() {
  ktlAddProc(kValBool, "RunDialog", biRunDialog, 0);
  ktlAddProc(kValInteger, "SetFocus", biSetFocus, 0);
  ktlAddProc(kValUndefined, "EnableFields", biEnableFields, 0);
  ktlAddProc(kValUndefined, "DisableFields", biDisableFields, 0);
  ktlAddProc(kValUndefined, "UpdateFields", biUpdateFields, 0);
  ktlAddProc(kValBool, "SetTextColor", biSetTextColor, 0);
  ktlAddProc(kValBool, "SetTimer", biSetTimer, 0);
  ktlAddProc(kValBool, "SetFieldColor", biSetFieldColor, 0);
  ktlAddProc(kValBool, "SetFieldIcon", biSetFieldIcon, 0);
  ktlAddProc(kValBool, "SetFieldImage", biSetFieldImage, 0);
  ktlAddProc(kValUndefined, "DisableValidation", biDisableValidation, 0);
  ktlAddProc(kValBool, "RunMenu", biRunMenu, 0);
  ktlAddProc(kValBool, "RunScroll", biRunScroll, 0);
  ktlAddProc(kValBool, "AddScroll", biAddScroll, 0);
  ktlAddProc(kValBool, "UpdateScroll", biUpdateScroll, 0);
  ktlAddProc(kValBool, "GotoScroll", biGotoScroll, 0);
  ktlAddProc(kValBool, "AddMultiAction", biAddMultiAction, 0);
  ktlAddProc(kValInteger, "GetMultiCount", biGetMultiCount, 0);
  ktlAddProc(kValBool, "IsScrollEditMode", biIsScrollEditMode, 0);
  ktlAddProc(kValBool, "GetScrollFieldValue", biGetScrollFieldValue, 0);
  ktlAddProc(kValBool, "SetScrollFieldValue", biSetScrollFieldValue, 0);
  static const DialogConstant constants[] = {
      {"DLG_INIT", DLG_INIT},
      {"DLG_SAVE", DLG_SAVE},
      {"DLG_DESTROY", DLG_DESTROY},
      {"DLG_REMFOCUS", DLG_REMFOCUS},
      {"DLG_SETFOCUS", DLG_SETFOCUS},
      {"DLG_BUTTON", DLG_BUTTON},
      {"DLG_KEY", DLG_KEY},
      {"DLG_MOUSE", DLG_MOUSE},
      {"DLG_TIMER", DLG_TIMER},
      {"DLG_INREC", DLG_INREC},
      {"DLG_OUTREC", DLG_OUTREC},
      {"DLG_MSELSTART", DLG_MSELSTART},
      {"DLG_MSEL", DLG_MSEL},
      {"DLG_MSELEND", DLG_MSELEND},
      {"DLG_PREINIT", DLG_PREINIT},
      {"DLG_INLOOP", DLG_INLOOP},
      {"DLG_OUTLOOP", DLG_OUTLOOP},
      {"DLG_SWITCH", DLG_SWITCH},
      {"DLG_MAKE", DLG_MAKE},
      {"CM_DEFAULT", CM_DEFAULT},
      {"CM_SAVE", CM_SAVE},
      {"CM_CANCEL", CM_CANCEL},
      {"CM_IGNORE", CM_IGNORE},
      {"CM_SELECT", CM_SELECT},
      {"CM_INSERT", CM_INSERT},
      {"CM_UPDATE_ADDSCROLL", CM_UPDATE_ADDSCROLL},
      {"CM_UPDATE_ADDSCROLL2", CM_UPDATE_ADDSCROLL2},
      {"CM_MSEL_CONT_CLEAR", 2},
      {"CM_MSEL_STOP_KEEP", 3},
      {"CM_MSEL_STOP_CLEAR", 4},
      {"CM_MSEL_STOP_CLEARALL", 5},
  };
  dialogAddConstants(constants, int(std::size(constants)));
}

void dialogAddConstants(const DialogConstant* constants, int count) {
  for (int i = 0; i < count; ++i) {
    ScriptValue cell;
    ktlValInit(&cell);
    ktlValSet(&cell, kValInteger, &constants[i].value);
    ktlAddConst(kValInteger, constants[i].name, &cell);
  }
}
