/*
 * Serves a script debugger: it lists frames and modules, sets breakpoints on statements, evaluates
 * and assigns expressions, walks variables and object members, and reads module sources.
 * ktlGetDebugApi hands out a table of functions that take a thread state first; those that work on
 * the current state switch to the given one through InState and then call the ktl functions below.
 * Watches and views hang on rings of the thread state, so they can be freed together or cut loose
 * when the code they refer to goes away. Expressions run through inFrame, which traps script
 * errors and cleans the stack. A view is one element of a walk, and stepping on makes a new view
 * while the old one stays the caller's to free.
 */
#include "ktl/ktldebug.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <utility>

#include "ktl/ktlcall.h"
#include "ktl/ktlenum.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktleval.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"

// An expression compiled once and evaluated in any fitting frame. The ring's untyped pointers are
// cast straight to this type, so link has to stay the first member.
struct KtlWatch {
  RingLink link;
  // Null once ktlWatchesForget has dropped it; the watch itself then lives on and evaluates as
  // unloaded.
  ScriptNode* tree;
  // When set, ktlWatchEval evaluates only in frames that belong to this procedure.
  ScriptSymbol* procedure;
  uint8_t outerUsed;
  // ktlWatchEval returns the address of this member, so its result lasts only until the next
  // evaluation, ktlWatchesForget or the freeing of the watch.
  ScriptValue value;
  std::string pieces;  // a value text being written in pieces
};

// One element of a walk, with a walk of its own so that it can be stepped or refreshed
// independently. As in KtlWatch, link has to come first.
struct KtlView {
  RingLink link;
  ScriptEnum walk;
  int32_t index;
  ScriptModule* module;
  std::string name;
  std::string typeName;
  // Points to the script's own cell for variables and parameters, and into walk.cell for object
  // members. It is null when the element has no readable value, so users test it first.
  ScriptValue* cell;
  std::string pieces;
};

// A module's source file open for a debugger.
struct KtlSource {
  std::FILE* file;
  // Measured once at opening; 0 also when the end could not be determined.
  int32_t size;
};

namespace {

constexpr int kMsgDebugWord = 74, kMsgDebugAsk = 75;
constexpr const char* kNoErrorText = "Текст ошибки не определён";

ScriptThreadState* state() { return ktlThreadState(); }

ScriptModule* moduleOfSymbol(ScriptSymbol* s) {
  // The climb stops after 64 owners, so a chain that never reaches a module still ends, with null.
  // The cast below relies on a module beginning with its own symbol.
  for (int hops = 0; s && s->kind != kSymModule && hops < 64; ++hops) s = s->owner;
  return s && s->kind == kSymModule ? reinterpret_cast<ScriptModule*>(s) : nullptr;
}

ScriptStmt* firstStmt(ScriptModule* m) {
  return m ? static_cast<ScriptStmt*>(ringFirst(&m->statements)) : nullptr;
}
ScriptStmt* nextStmt(ScriptModule* m, ScriptStmt* s) {
  return static_cast<ScriptStmt*>(ringNext(&m->statements, s));
}

bool covers(const ScriptStmt* s, int32_t offset) {
  // The end is exclusive: a statement from 10 to 20 covers offsets 10 to 19, and 20 belongs to
  // whatever follows.
  return s->startOffset <= offset && offset < s->endOffset;
}

// At most size - 1 bytes of text into buffer, terminated.
void putText(char* buffer, int32_t size, const char* text) {
  if (!buffer || size <= 0) return;
  // A size of 4 and the text "abcdef" give "abc" and the terminator. A null text counts as empty
  // and is then never passed to memcpy.
  const size_t n = std::min(std::strlen(text ? text : ""), size_t(size - 1));
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The type name of a cell: an object's class name, else the type table's
// (its other name in money mode 2).
std::string typeNameOf(ScriptValue* cell) {
  if (!cell) return "";
  // An object cell without an object falls through to the type table, since there is no class to
  // ask.
  if (cell->type == kValObject && cell->p) {
    const ExtObjTable* t = ktlObjTable(cell->p);
    return ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(cell->p) : "";
  }
  // In money mode 2 the money types are NUMERIC.
  const ScriptThreadState* st = state();
  const bool numeric = st && st->moneyMode == 2 && cell->type == kValMoney;
  const ScriptTypeInfo* info = numeric ? ktlTypeInfoOf(kValNumeric) : ktlTypeInfo(cell);
  return info && info->name ? info->name : "";
}

// The text form of a value for a debugger: MONEY right-aligned, every
// other type with the thousands separator.
std::string valueText(ScriptValue* cell) {
  if (!cell) return "";
  // Bounds the displayed text; a long STRING is read in full through the piece functions instead.
  char text[512];
  // The conversion works on a copy, so displaying a value does not hand it the script's own cell.
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(cell, &copy);
  const bool money = copy.type == kValMoney;
  ktlValToTextBuf(&copy, 0, -1, money ? 2 : kTxtThousands, text, sizeof text);
  ktlValClear(&copy);
  return text;
}

// Does not unlink: the watch must already be off its ring, by ringRemove or ringPopFirst, or the
// ring would keep a dangling entry.
void freeWatch(KtlWatch* w) {
  ktlFreeTree(w->tree);
  ktlValClear(&w->value);
  delete w;
}

// Runs body with the frame innermost and current, under a trap; the
// frames the body pushed go on an error.  True when it completed.
template <class Body>
bool inFrame(ScriptFrame* frame, Body&& body) {
  ScriptThreadState* st = state();
  void* innermost = st->innermostFrame;
  // Whatever the body leaves above this mark is popped at the end. A body that wants to keep a
  // result has to move it out before it returns, as ktlWatchEval does.
  ScriptValue* top = st->stackTop;
  // Names resolve against the current frame, and calls made by the body nest on the innermost one,
  // so both have to point to the chosen frame.
  st->innermostFrame = st->currentFrame = frame;
  const int32_t code = ktlGuarded(body);
  // Frames left by a failed body are unwound before the values above the mark are popped.
  if (code) ktlUnwindTo(frame, nullptr, st);
  while (st->stackTop > top) ktlPopIn(st);
  st->innermostFrame = st->currentFrame = innermost;
  return code == 0;
}

// The value of a text evaluated in the frame, into out: false when it
// does not compile or gives no value.
bool evalText(ScriptFrame* frame, const char* text, ScriptValue* out) {
  KtlWatch* w = ktlWatchNew(ktlFrameScope(frame), text, nullptr);
  ScriptValue* value = w ? ktlWatchEval(w, frame, nullptr) : nullptr;
  // Copied before the temporary watch is freed, because value points into it.
  if (value) ktlValCopy(value, out);
  ktlWatchFree(w);
  return value != nullptr;
}

// The text pieces of a value: the length and reads of a STRING.
int32_t pieceLength(const ScriptValue* cell) {
  return cell && cell->type == kValString && cell->s ? int32_t(std::strlen(cell->s)) : 0;
}
int32_t pieceRead(const ScriptValue* cell, char* buffer, int32_t size, int32_t offset,
                  int32_t* count) {
  if (count) *count = 0;
  if (buffer && size > 0) buffer[0] = '\0';
  const int32_t length = pieceLength(cell);
  if (!buffer || size <= 0 || offset < 0 || offset >= length) return 0;
  // The terminator is added only when there is room, so callers must go by the count. A 10-byte
  // text read with size 4 gives 4 bytes at offsets 0 and 4 without a terminator, then 2 bytes and
  // a terminator at offset 8.
  const int32_t n = std::min(size, length - offset);
  std::memcpy(buffer, cell->s + offset, size_t(n));
  if (n < size) buffer[n] = '\0';
  if (count) *count = n;
  return n;
}
// Collects a piece (mode 0 or 1 starts anew); true when the text is whole
// (mode 0 or 3) and the collection is to be stored.
bool pieceWrite(std::string* pieces, int32_t mode, const char* bytes, int32_t count) {
  // Mode 0 is a whole text in one call. Longer ones start with 1 and finish with 3, other modes
  // only adding: "ab" in mode 1, "cd" in mode 2 and "e" in mode 3 give true on the last call, with
  // "abcde" collected.
  if (mode == 0 || mode == 1) pieces->clear();
  if (bytes && count > 0) pieces->append(bytes, size_t(count));
  return mode == 0 || mode == 3;
}

// An object's mode word kept over one member access: message 3 saves it
// before and restores it after.
class ModeWordKept {
 public:
  explicit ModeWordKept(void* object) : object_(object) {
    const ExtObjTable* t = ktlObjTable(object);
    // Stays null for a class without a message function, and both calls are then skipped.
    table_ = ktlObjHas(t, 17, t ? t->message : nullptr) ? t : nullptr;
    if (table_) table_->message(object_, 3, &mode_);
  }
  ~ModeWordKept() {
    if (table_) table_->message(object_, 3, &mode_);
  }
  // A copy would restore the mode word a second time, possibly after later changes.
  ModeWordKept(const ModeWordKept&) = delete;
  ModeWordKept& operator=(const ModeWordKept&) = delete;

 private:
  void* object_;
  const ExtObjTable* table_;
  int32_t mode_ = 0;
};

// Property id of an object read into out, or written from value, under
// its mode word; false when the object refuses.
bool memberRead(void* object, int32_t id, ScriptValue* out) {
  // Has to be a named local: its destructor then runs after the call in the return statement,
  // which is what puts the mode word back.
  ModeWordKept kept(object);
  return extObjCall(object, id, 5, 0, nullptr, out) != -1;
}
bool memberWrite(void* object, int32_t id, ScriptValue* value) {
  ModeWordKept kept(object);
  return extObjCall(object, id, 6, 0, nullptr, value) != -1;
}

// Stores a value into the viewed element: a frame variable's or global's
// cell takes a copy.
bool storeInView(KtlView* v, const ScriptValue* value) {
  if (v && v->walk.kind == kEnumObject) {
    ScriptEnumItem item{};
    // The object gets a copy, because the call takes a changeable value while the caller's is
    // const.
    ScriptValue copy;
    ktlValInit(&copy);
    ktlValCopy(value, &copy);
    const bool ok = ktlEnumGet(&v->walk, v->index, 102, &item) == 0 &&
                    memberWrite(v->walk.object, int32_t(item.reference), &copy);
    // The view's own cell follows only after the object has accepted the value, so a refused write
    // leaves the old value on display.
    if (ok) ktlValCopy(value, &v->walk.cell);
    ktlValClear(&copy);
    if (ok) v->typeName = typeNameOf(v->cell);
    return ok;
  }
  // Beyond object members, only frame walks can be written; elements of a sequence are refused.
  if (!v || !v->cell || v->walk.kind != kEnumFrame) return false;
  ktlValCopy(value, v->cell);
  v->typeName = typeNameOf(v->cell);
  return true;
}

// Switches to the given state for one entry and back after.
struct InState {
  // ktlSwitchState answers the state that was current before, and the destructor switches back to
  // it on every return path. Nested entries therefore unwind in reverse order.
  explicit InState(ScriptThreadState* st) : before(ktlSwitchState(st)) {}
  ~InState() { ktlSwitchState(before); }
  InState(const InState&) = delete;
  InState& operator=(const InState&) = delete;
  ScriptThreadState* before;
};

// Steps a view's walk to its index: the element's name, cell and type.
bool viewStep(KtlView* v) {
  // The outputs are emptied before the step, so a failed one leaves no cell of an earlier element
  // behind.
  v->name.clear();
  v->typeName.clear();
  v->cell = nullptr;
  ScriptEnumItem item{};
  if (ktlEnumGet(&v->walk, v->index, 102, &item) != 0) return false;
  ScriptThreadState* st = state();
  ScriptFrame* f = v->walk.frame;
  auto* sym = reinterpret_cast<ScriptSymbol*>(item.reference);
  if (v->walk.kind == kEnumObject) {
    // A refresh comes here again with the previous value still in the cell, so it is released
    // before the member is read. If the object refuses, the element keeps its name but has no
    // cell.
    ktlValClear(&v->walk.cell);
    if (memberRead(v->walk.object, int32_t(item.reference), &v->walk.cell))
      v->cell = &v->walk.cell;
  } else if (v->walk.kind == kEnumSequence) {
    // For a sequence the item's type member carries the address of the element's cell.
    v->cell = reinterpret_cast<ScriptValue*>(item.type);
  } else if (v->index < v->walk.params) {
    // Parameters lie downwards from argTop: index 0 is at argTop - 1 and index 2 at argTop - 3. A
    // position that would reach returnCell or lie below it is no parameter and gives no cell.
    if (f && f->argTop - 1 - v->index > f->returnCell) v->cell = f->argTop - 1 - v->index;
  } else if (sym && sym->kind == kSymLocalVar && f) {
    // ktlVarCell is asked with the walk's frame as the current one, so that a recursive procedure
    // shows the variables of the chosen call and not those of the running one.
    void* saved = std::exchange(st->currentFrame, f);
    v->cell = ktlVarCell(sym, st);
    st->currentFrame = saved;
  } else if (sym && sym->kind == kSymGlobalVar) {
    v->cell = &sym->value;
  }
  v->name = item.name && *item.name ? item.name : "";
  v->typeName = typeNameOf(v->cell);
  return true;
}

// Names the unnamed parameters of views made from one walk in order.
void nameParms(KtlView* v, int32_t* parms) {
  if (v && v->name.empty() && v->index < v->walk.params)
    v->name = "Parm " + std::to_string(++*parms);
}

KtlView* newView(const ScriptEnum* walk, int32_t index, ScriptModule* module) {
  auto* v = new KtlView{};
  v->walk.kind = kEnumReleased;
  // The view gets its own copy, which lets callers free theirs straight away, as ktlViewFrame
  // does.
  ktlEnumCopy(&v->walk, walk, nullptr);
  v->index = index;
  v->module = module;
  // The view joins the ring only after it has found an element; past the end of the walk the
  // answer is null and nothing stays linked.
  if (!viewStep(v)) {
    ktlEnumFree(&v->walk);
    delete v;
    return nullptr;
  }
  ringAppend(&state()->views, v);
  return v;
}

// Entry helpers: the outputs of an element description.
void describe(KtlView* v, ScriptValue** cell, int32_t* object, char* name, int32_t nameSize,
              char* value, int32_t valueSize, char* type, int32_t typeSize) {
  // A null view is accepted, so at the end of a walk the caller's outputs are emptied and keep
  // nothing of the previous element. The object flag is -1 for an object and 0 otherwise.
  if (cell) *cell = v ? v->cell : nullptr;
  if (object) *object = v && v->cell && v->cell->type == kValObject ? -1 : 0;
  putText(name, nameSize, v ? v->name.c_str() : "");
  putText(value, valueSize, v && v->cell ? valueText(v->cell).c_str() : "");
  putText(type, typeSize, v ? v->typeName.c_str() : "");
}

// The entries of the table, each with the state first.
ScriptFrame* eFrames(ScriptThreadState* st, ScriptFrame* frame, ScriptSymbol** scope,
                     ScriptModule** module, ScriptStmt** statement, int32_t* offset,
                     int32_t* length, char* name, int32_t nameSize, char* moduleName,
                     int32_t moduleNameSize) {
  InState in(st);
  // A null frame starts the listing at the innermost running procedure; passing back each result
  // walks outwards until null comes back.
  ScriptFrame* f = frame ? ktlNextProcFrame(frame) : ktlFirstProcFrame();
  ScriptStmt* s = ktlFrameStmt(f);
  if (scope) *scope = ktlFrameScope(f);
  if (module) *module = ktlFrameModule(f);
  if (statement) *statement = s;
  ktlStmtOffsets(s, offset, length);
  // The frame is tested here because ktlFrameProcName answers "NoName" for null, which would look
  // like one more frame.
  putText(name, nameSize, f ? ktlFrameProcName(f) : "");
  ScriptModule* m = ktlFrameModule(f);
  putText(moduleName, moduleNameSize, m && m->head.name ? m->head.name : "");
  return f;
}

ScriptModule* eModules(ScriptThreadState* st, ScriptModule* module, char* name, int32_t size,
                       int32_t* word) {
  InState in(st);
  ScriptModule* m = module ? ktlNextUserModule(module) : ktlFirstUserModule();
  if (name) {
    putText(name, size, m && m->head.name ? m->head.name : "");
    if (word) *word = 0;
  }
  return m;
}

ScriptStmt* eStmtAt(ScriptThreadState* st, ScriptModule* module, int32_t offset, int32_t,
                    int32_t* outOffset, int32_t* length, int32_t* line) {
  InState in(st);
  ScriptStmt* s = ktlStmtAt(module, offset, 0);
  ktlStmtSpan(s, outOffset, length, line);
  return s;
}

void eBpSet(ScriptThreadState* st, ScriptStmt* s, int32_t value) {
  InState in(st);
  ktlBpSet(s, value);
}
void eBpClear(ScriptThreadState* st, ScriptStmt* s) {
  InState in(st);
  ktlBpClear(s);
}
int32_t eBpSetAt(ScriptThreadState* st, ScriptModule* m, int32_t count, KtlBpEntry* entries) {
  InState in(st);
  return ktlBpSetAt(m, count, entries);
}
void eBpClearAt(ScriptThreadState* st, ScriptModule* m, int32_t count, KtlBpEntry* entries) {
  InState in(st);
  ktlBpClearAt(m, count, entries);
}
KtlWatch* eWatchNew(ScriptThreadState* st, ScriptSymbol* scope, const char* text,
                    int32_t* target) {
  InState in(st);
  return ktlWatchNew(scope, text, target);
}
void eWatchFree(ScriptThreadState* st, KtlWatch* w) {
  InState in(st);
  ktlWatchFree(w);
}
ScriptValue* eWatchEval(ScriptThreadState* st, KtlWatch* w, ScriptFrame* frame, int32_t* object,
                        char* type, intptr_t, char* value, int32_t size) {
  InState in(st);
  int32_t unloaded = 0;
  ScriptValue* cell = ktlWatchEval(w, frame, &unloaded);
  if (object) *object = cell && cell->type == kValObject ? -1 : 0;
  // The one size bounds both the type and the value buffer.
  putText(type, size, typeNameOf(cell).c_str());
  // "UNLOADED" needs 9 bytes with its terminator, so a smaller buffer stays empty and never shows
  // it cut. Failed evaluations also give an empty text.
  putText(value, size, cell ? valueText(cell).c_str() : unloaded && size > 8 ? "UNLOADED" : "");
  return cell;
}
KtlView* eViewFrame(ScriptThreadState* st, ScriptFrame* frame, ScriptValue** cell,
                    int32_t* object, char* name, int32_t nameSize, char* value, int32_t valueSize,
                    char* type, int32_t typeSize) {
  InState in(st);
  KtlView* v = ktlViewFrame(frame);
  describe(v, cell, object, name, nameSize, value, valueSize, type, typeSize);
  return v;
}
KtlView* eViewNext(ScriptThreadState* st, KtlView* view, ScriptValue** cell, int32_t* object,
                   char* name, int32_t nameSize, char* value, int32_t valueSize, char* type,
                   int32_t typeSize) {
  InState in(st);
  KtlView* v = ktlViewNext(view);
  describe(v, cell, object, name, nameSize, value, valueSize, type, typeSize);
  return v;
}
void eViewFree(ScriptThreadState* st, KtlView* v) {
  InState in(st);
  ktlViewFree(v);
}
int32_t eWatchAssign(ScriptThreadState* st, KtlWatch* w, ScriptFrame* frame, const char* text) {
  InState in(st);
  return ktlWatchAssignText(w, frame, text) ? 1 : 0;
}
void eViewRefresh(ScriptThreadState* st, KtlView* v, ScriptValue** cell, int32_t* object,
                  char* name, int32_t nameSize, char* value, int32_t valueSize, char* type,
                  int32_t typeSize) {
  InState in(st);
  // The result can be ignored: a failed step has already emptied name, type and cell, and describe
  // passes that on.
  if (v) viewStep(v);
  describe(v, cell, object, name, nameSize, value, valueSize, type, typeSize);
}
int32_t eVarAssign(ScriptThreadState* st, KtlView* v, ScriptFrame* frame, const char* text) {
  InState in(st);
  return ktlVarAssignText(v, frame, text) ? 1 : 0;
}
int32_t eViewTextLength(ScriptThreadState* st, KtlView* v) {
  InState in(st);
  return pieceLength(v ? v->cell : nullptr);
}
int32_t eViewTextRead(ScriptThreadState* st, KtlView* v, char* buffer, int32_t size,
                      int32_t offset, int32_t* count) {
  InState in(st);
  return pieceRead(v ? v->cell : nullptr, buffer, size, offset, count);
}
void eViewTextWrite(ScriptThreadState* st, KtlView* v, int32_t mode, const char* bytes,
                    int32_t count) {
  InState in(st);
  // Until the last piece has arrived nothing is stored, so the script never sees half a text.
  if (!v || !pieceWrite(&v->pieces, mode, bytes, count)) return;
  ScriptValue text;
  ktlValInit(&text);
  ktlValSet(&text, kValString, v->pieces.c_str());
  storeInView(v, &text);
  ktlValClear(&text);
  v->pieces.clear();
}
int32_t eWatchTextLength(ScriptThreadState* st, KtlWatch* w) {
  InState in(st);
  return pieceLength(w ? &w->value : nullptr);
}
int32_t eWatchTextRead(ScriptThreadState* st, KtlWatch* w, char* buffer, int32_t size,
                       int32_t offset, int32_t* count) {
  InState in(st);
  return pieceRead(w ? &w->value : nullptr, buffer, size, offset, count);
}
void eWatchTextWrite(ScriptThreadState* st, KtlWatch* w, int32_t mode, const char* bytes,
                     int32_t count) {
  InState in(st);
  if (!w || !pieceWrite(&w->pieces, mode, bytes, count)) return;
  // No frame is passed in, so the text is assigned as seen from the innermost running procedure;
  // without one, it is discarded.
  ScriptFrame* frame = ktlFirstProcFrame();
  ScriptValue text;
  ktlValInit(&text);
  ktlValSet(&text, kValString, w->pieces.c_str());
  if (w->tree && w->tree->kind == kNodeLeaf && frame)
    inFrame(frame, [&] { ktlAssign(w->tree, &text, false, state()); });
  ktlValClear(&text);
  w->pieces.clear();
}
// Entries 13 and 51: a view of an object's members, described.
template <KtlView* (*Make)(ScriptValue*)>
KtlView* eViewObjectBy(ScriptThreadState* st, ScriptValue* object, ScriptValue** cell,
                       int32_t* flag, char* name, int32_t nameSize, char* value,
                       int32_t valueSize, char* type, int32_t typeSize) {
  // Make is fixed at compile time, so each of the two table entries has a plain function address
  // of its own.
  InState in(st);
  KtlView* v = Make(object);
  describe(v, cell, flag, name, nameSize, value, valueSize, type, typeSize);
  return v;
}
KtlSource* eSourceOpenSized(ScriptThreadState* st, ScriptModule* m, intptr_t, intptr_t,
                            int32_t* size) {
  InState in(st);
  if (size) *size = 0;
  // Only modules loaded from source text have a file worth showing; others answer null with size
  // 0.
  if (!m || !m->fileName || m->moduleType != kModuleSource) return nullptr;
  std::FILE* f = std::fopen(m->fileName, "rb");
  if (!f) return nullptr;
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  // Measuring left the position at the end, where the first eSourceRead would get nothing.
  std::rewind(f);
  auto* src = new (std::nothrow) KtlSource{f, end > 0 ? int32_t(end) : 0};
  if (!src) {
    std::fclose(f);
    return nullptr;
  }
  if (size) *size = src->size;
  return src;
}
KtlSource* eSourceOpen(ScriptThreadState* st, ScriptModule* m, intptr_t a, intptr_t b) {
  return eSourceOpenSized(st, m, a, b, nullptr);
}
int32_t eSourceRead(ScriptThreadState*, KtlSource* src, char* buffer, int32_t length) {
  if (!src || !buffer || length <= 0) return 0;
  // Reads are sequential, each going on where the last one stopped; 0 means the end or an error.
  return int32_t(std::fread(buffer, 1, size_t(length), src->file));
}
int32_t eSourceSize(ScriptThreadState*, KtlSource* src) { return src ? src->size : 0; }
void eSourceClose(ScriptThreadState*, KtlSource* src) {
  if (!src) return;
  std::fclose(src->file);
  delete src;
}
void eHostWord(ScriptThreadState* st, intptr_t word) {
  InState in(st);
  ktlHostMsg(kMsgDebugWord, reinterpret_cast<void*>(word));
}
void eHostAsk(ScriptThreadState* st, intptr_t* word) {
  InState in(st);
  // Set before asking, so a host that does not answer leaves a defined 0.
  if (word) *word = 0;
  ktlHostMsg(kMsgDebugAsk, word);
}
void eBreak(ScriptThreadState* st) {
  if (st) st->breakRequest = 2;
}
int32_t eSwapBreak(ScriptThreadState* st, int32_t value) {
  return st ? std::exchange(st->breakRequest, value) : 0;
}
int32_t eVersion(ScriptThreadState*, uint16_t* word) {
  if (word) *word = 0;
  return kKtlDebugApiVersion;
}
intptr_t eConvert(ScriptThreadState*, intptr_t value, intptr_t) { return value; }
void eErrorText(ScriptThreadState* st, char* buffer, int32_t size) {
  putText(buffer, size, st && st->silentErrorText ? st->silentErrorText : kNoErrorText);
}
int32_t eSetErrorText(ScriptThreadState* st, const char* text) {
  if (!st) return 0;
  char* copy = nullptr;
  if (text) {
    // The copy is made before the old text is released. The new text may thus be the old one
    // itself, and a failed allocation leaves the old one in place. A null text clears it.
    copy = static_cast<char*>(ktlAlloc(std::strlen(text) + 1));
    if (!copy) return 0;
    std::strcpy(copy, text);
  }
  ktlFree(std::exchange(st->silentErrorText, copy));
  return 1;
}
int32_t eBreakReason(ScriptThreadState*) {
  ScriptThreadState* st = state();
  // Reading resets the reason to 0, so each one is reported once.
  return st ? std::exchange(st->debuggerBreakReason, uint16_t(0)) : 0;
}

template <class F>
void* entry(F* f) {
  // The signature is lost here; a caller has to cast the pointer back to exactly the function's
  // own type before calling it.
  return reinterpret_cast<void*>(f);
}

KtlDebugApi makeApi() {
  KtlDebugApi api{};
  api.version = kKtlDebugApiVersion;
  // A caller picks a function by its slot alone, so moving an entry would have it called with
  // another one's arguments.
  api.entry[0] = entry(eFrames);
  api.entry[1] = entry(eModules);
  api.entry[2] = entry(eStmtAt);
  api.entry[3] = entry(eBpSet);
  api.entry[4] = entry(eBpClear);
  api.entry[5] = entry(eBpSetAt);
  api.entry[6] = entry(eBpClearAt);
  api.entry[7] = entry(eWatchNew);
  api.entry[8] = entry(eWatchFree);
  api.entry[9] = entry(eWatchEval);
  api.entry[10] = entry(eWatchAssign);
  api.entry[11] = entry(eViewFrame);
  api.entry[12] = entry(eViewObjectBy<ktlViewObject>);
  api.entry[13] = entry(eViewNext);
  api.entry[14] = entry(eViewRefresh);
  api.entry[15] = entry(eViewFree);
  api.entry[16] = entry(eVarAssign);
  api.entry[17] = entry(eSourceOpen);
  api.entry[18] = entry(eSourceRead);
  api.entry[19] = entry(eSourceSize);
  api.entry[20] = entry(eSourceClose);
  api.entry[21] = entry(eBreak);
  api.entry[22] = entry(eHostWord);
  api.entry[23] = entry(eHostAsk);
  api.entry[24] = entry(eSwapBreak);
  api.entry[25] = entry(eVersion);
  // The loop counts entries from 1, so 27 to 43 fill the 17 slots 26 to 42 with a function that
  // returns its value unchanged.
  for (int n = 27; n <= 43; ++n) api.entry[n - 1] = entry(eConvert);
  api.entry[43] = entry(eSourceOpenSized);
  api.entry[44] = entry(eViewTextLength);
  api.entry[45] = entry(eViewTextRead);
  api.entry[46] = entry(eViewTextWrite);
  api.entry[47] = entry(eWatchTextLength);
  api.entry[48] = entry(eWatchTextRead);
  api.entry[49] = entry(eWatchTextWrite);
  api.entry[50] = entry(eViewObjectBy<ktlViewObjectEnum>);
  api.entry[51] = entry(eErrorText);
  api.entry[52] = entry(eSetErrorText);
  api.entry[53] = entry(eBreakReason);
  return api;
}

}  // namespace

int32_t ktlBpSetAt(ScriptModule* m, int32_t count, KtlBpEntry* entries) {
  if (!entries || count <= 0) return 0;
  // A null statement marks an entry as not yet placed, and it still does on return for offsets
  // that no statement covers.
  for (int32_t i = 0; i < count; ++i) entries[i].statement = nullptr;
  int32_t resolved = 0;
  // One pass over the statements serves all entries and ends early once each has found its place.
  for (ScriptStmt* s = firstStmt(m); s && resolved < count; s = nextStmt(m, s)) {
    for (int32_t i = 0; i < count; ++i) {
      KtlBpEntry& e = entries[i];
      // The first covering statement wins. This test must precede the offset update below, which
      // replaces the requested offset with that of the statement's token.
      if (e.statement || !covers(s, e.offset)) continue;
      ktlBpSet(s, e.value);
      e.statement = s;
      int32_t length = 0;
      ktlStmtOffsets(s, &e.offset, &length);
      e.length = uint16_t(length);
      e.line = uint16_t(s->line);
      ++resolved;
    }
  }
  return resolved;
}

void ktlBpClearAt(ScriptModule* m, int32_t count, KtlBpEntry* entries) {
  if (!entries || count <= 0) return;
  for (ScriptStmt* s = firstStmt(m); s; s = nextStmt(m, s)) {
    // Statements without a breakpoint are passed over quickly. Unlike ktlBpSetAt, the pass does
    // not stop at the first match but clears each covering statement.
    if (!s->runByte) continue;
    for (int32_t i = 0; i < count; ++i)
      if (covers(s, entries[i].offset)) {
        ktlBpClear(s);
        break;
      }
  }
}

ScriptStmt* ktlBpSet(ScriptStmt* s, int32_t value) {
  if (s) {
    s->runByte = 1;
    s->runWord = value;
  }
  return s;
}

ScriptStmt* ktlBpClear(ScriptStmt* s) {
  if (s) {
    s->runByte = 0;
    s->runWord = 0;
  }
  return s;
}

ScriptStmt* ktlStmtAt(ScriptModule* m, int32_t offset, int32_t) {
  for (ScriptStmt* s = firstStmt(m); s; s = nextStmt(m, s))
    if (covers(s, offset)) return s;
  return nullptr;
}

void ktlStmtOffsets(const ScriptStmt* s, int32_t* offset, int32_t* length) {
  if (offset) *offset = s ? s->tokenOffset : 0;
  // The length runs from the token to one before the end, kept to 16 bits: token 104 and end 120
  // give 15.
  if (length) *length = s ? int32_t(uint16_t(s->endOffset - s->tokenOffset - 1)) : 0;
}

void ktlStmtSpan(const ScriptStmt* s, int32_t* offset, int32_t* length, int32_t* line) {
  ktlStmtOffsets(s, offset, length);
  if (line) *line = s ? s->line : 0;
}

ScriptFrame* ktlFirstProcFrame() {
  // Frames whose body is not running are passed over, here and in ktlNextProcFrame, so the two
  // together list running procedures only.
  ScriptFrame* f = ktlCurFrame(state());
  while (f && !(f->flags & kFrameBodyRunning)) f = f->parent;
  return f;
}

ScriptFrame* ktlNextProcFrame(ScriptFrame* frame) {
  ScriptFrame* f = frame ? frame->parent : nullptr;
  while (f && !(f->flags & kFrameBodyRunning)) f = f->parent;
  return f;
}

ScriptModule* ktlFirstUserModule() {
  ScriptThreadState* st = state();
  auto* m = st ? static_cast<ScriptModule*>(ringFirst(&st->modules)) : nullptr;
  // The first module may itself be a compiled one, which the listing leaves out.
  return m && m->moduleType == kModuleCompiled ? ktlNextUserModule(m) : m;
}

ScriptModule* ktlNextUserModule(ScriptModule* m) {
  ScriptThreadState* st = state();
  if (!st || !m) return nullptr;
  // Steps before testing, so the module passed in is never returned again. It must still be linked
  // in the ring.
  do m = static_cast<ScriptModule*>(ringNext(&st->modules, m));
  while (m && m->moduleType == kModuleCompiled);
  return m;
}

ScriptStmt* ktlFrameStmt(ScriptFrame* f) {
  return f ? static_cast<ScriptStmt*>(f->savedStatement) : nullptr;
}

ScriptSymbol* ktlFrameScope(ScriptFrame* f) {
  // Scope and module both hang on the saved statement: frame, statement, scope, then module by way
  // of the owners. A frame without a saved statement has neither.
  ScriptStmt* s = ktlFrameStmt(f);
  return s ? s->scope : nullptr;
}

ScriptModule* ktlFrameModule(ScriptFrame* f) { return moduleOfSymbol(ktlFrameScope(f)); }

const char* ktlFrameProcName(ScriptFrame* f) {
  ScriptSymbol* s = ktlFrameScope(f);
  const char* name = s ? (s->displayName ? s->displayName : s->name) : nullptr;
  return name && *name ? name : "NoName";
}

KtlWatch* ktlWatchNew(ScriptSymbol* scope, const char* text, int32_t* target) {
  if (target) *target = 0;
  ScriptThreadState* st = state();
  if (!st || !text) return nullptr;
  auto* w = new (std::nothrow) KtlWatch{};
  if (!w) return nullptr;
  ktlValInit(&w->value);
  // Linked before compiling, so the failure path has to unlink the watch before freeing it.
  ringAppend(&st->watches, w);
  if (!ktlCompileExprText(scope, text, &w->tree, &w->procedure, &w->outerUsed) || !w->tree) {
    ringRemove(&st->watches, w);
    freeWatch(w);
    return nullptr;
  }
  // Tells the caller whether the expression can be assigned to; the assigning functions accept a
  // leaf only.
  if (target) *target = w->tree->kind == kNodeLeaf ? 1 : 0;
  return w;
}

KtlWatch* ktlWatchCompile(ScriptSymbol* scope, const char* text) {
  return ktlWatchNew(scope, text, nullptr);
}

ScriptValue* ktlWatchEval(KtlWatch* w, ScriptFrame* frame, int32_t* unloaded) {
  if (unloaded) *unloaded = 0;
  ScriptThreadState* st = state();
  if (!w || !st) return nullptr;
  if (!w->tree) {
    if (unloaded) *unloaded = 1;
    return nullptr;
  }
  if (w->procedure) {
    ScriptSymbol* scope = ktlFrameScope(frame);
    bool belongs = scope == w->procedure;
    // Without outerUsed, procedures declared inside the watch's own also qualify. For a watch made
    // in P and a frame in Q, which P owns, the climb from Q reaches P and the watch is evaluated;
    // with outerUsed set, only a frame of P itself will do.
    if (!w->outerUsed)
      for (ScriptSymbol* s = scope; s && !belongs && s->kind != kSymModule; s = s->owner)
        belongs = s == w->procedure;
    if (!belongs) return nullptr;
  }
  // The old value goes first, so a failed evaluation cannot leave it looking current.
  ktlValClear(&w->value);
  ScriptValue* top = st->stackTop;
  const bool done = inFrame(frame, [&] {
    ktlEvalExpr(w->tree, st);
    // Moved off the stack before inFrame pops what is left. An expression that pushed nothing
    // leaves the value cleared, and that cleared value is still the answer.
    if (st->stackTop > top) ktlValMoveRaw(st->stackTop - 1, &w->value);
  });
  return done ? &w->value : nullptr;
}

void ktlWatchFree(KtlWatch* w) {
  ScriptThreadState* st = state();
  if (!w || !st) return;
  ringRemove(&st->watches, w);
  freeWatch(w);
}

void ktlWatchesForget(ScriptSymbol* scope) {
  ScriptThreadState* st = state();
  if (!st || !scope) return;
  for (auto* w = static_cast<KtlWatch*>(ringFirst(&st->watches)); w;
       w = static_cast<KtlWatch*>(ringNext(&st->watches, w))) {
    if (!w->tree || !ktlTreeUsesOwner(w->tree, scope)) continue;
    ktlFreeTree(w->tree);
    // The watch stays on its ring because the debugger still holds its pointer. The null tree
    // makes ktlWatchEval report it as unloaded, and repeated calls here skip it.
    w->tree = nullptr;
    ktlValClear(&w->value);
  }
}

void ktlWatchesFree(ScriptThreadState* st) {
  if (!st) return;
  while (auto* w = static_cast<KtlWatch*>(ringPopFirst(&st->watches))) freeWatch(w);
}

KtlView* ktlViewFrame(ScriptFrame* frame) {
  if (!frame || !state()) return nullptr;
  ScriptEnum walk{};
  ktlEnumInitModule(&walk, frame);
  KtlView* v = newView(&walk, 0, ktlFrameModule(frame));
  ktlEnumFree(&walk);
  int32_t parms = 0;
  nameParms(v, &parms);
  return v;
}

namespace {

// A view of an object's first element: the module "KTLX" for the classes
// named "ActiveX...", else the module declaring the class's name.
KtlView* viewObjectBy(ScriptValue* cell, int32_t (*init)(ScriptEnum*, void*)) {
  if (!cell || cell->type != kValObject || !cell->p || !state()) return nullptr;
  const ExtObjTable* t = ktlObjTable(cell->p);
  const char* cls = ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(cell->p) : "";
  ScriptModule* module = nullptr;
  if (std::strncmp(cls, "ActiveX", 7) == 0) module = ktlFindModule("KTLX");
  if (!module) {
    std::string upper(cls);
    // The cast is needed because toupper is undefined for negative values, which a plain char may
    // have.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    module = moduleOfSymbol(ktlFindSymbol(upper.c_str(), nullptr));
  }
  ScriptEnum walk{};
  init(&walk, cell->p);
  // The module is kept with the view so that ktlViewsForget can find it when that module goes.
  KtlView* v = newView(&walk, 0, module);
  ktlEnumFree(&walk);
  return v;
}

}  // namespace

KtlView* ktlViewObject(ScriptValue* cell) { return viewObjectBy(cell, ktlEnumInitObject); }
KtlView* ktlViewObjectEnum(ScriptValue* cell) {
  return viewObjectBy(cell, ktlEnumInitCreateEnum);
}

KtlView* ktlViewNext(KtlView* view) {
  if (!view) return nullptr;
  // The given view stays valid and linked; the caller frees both.
  KtlView* v = newView(&view->walk, view->index + 1, view->module);
  // Unnamed parameters count up within the walk.
  if (v && v->name.empty() && v->index < v->walk.params) {
    int32_t parms = 0;
    // Each view is made alone, so its number is counted again from the start of the walk, itself
    // included. With parameters A, unnamed and unnamed, index 2 becomes "Parm 2".
    for (int32_t i = 0; i <= v->index; ++i) {
      ScriptEnumItem item{};
      if (ktlEnumGet(&v->walk, i, 102, &item) == 0 && (!item.name || !*item.name)) ++parms;
    }
    v->name = "Parm " + std::to_string(parms);
  }
  return v;
}

void ktlViewFree(KtlView* v) {
  ScriptThreadState* st = state();
  if (!v || !st) return;
  ringRemove(&st->views, v);
  ktlEnumFree(&v->walk);
  delete v;
}

// Each ktlViewFree unlinks the view it is given, which is what moves the loop on to the next one.
void ktlViewsFree() {
  ScriptThreadState* st = state();
  if (!st) return;
  while (auto* v = static_cast<KtlView*>(ringFirst(&st->views))) ktlViewFree(v);
}

void ktlViewsForget(ScriptModule* m) {
  ScriptThreadState* st = state();
  if (!st || !m) return;
  for (auto* v = static_cast<KtlView*>(ringFirst(&st->views)); v;
       v = static_cast<KtlView*>(ringNext(&st->views, v))) {
    if (v->module != m) continue;
    // The view stays linked for its holder but loses its walk and cell, which may refer to data of
    // the module. With module null, a second call does not release the walk again.
    ktlEnumFree(&v->walk);
    v->module = nullptr;
    v->cell = nullptr;
  }
}

// The text belongs to the view and lasts until the view is refreshed, assigned or freed.
const char* ktlViewName(const KtlView* v) { return v ? v->name.c_str() : ""; }
ScriptValue* ktlViewCell(const KtlView* v) { return v ? v->cell : nullptr; }
const char* ktlViewTypeName(const KtlView* v) { return v ? v->typeName.c_str() : ""; }

bool ktlAssignTarget(const ScriptNode* tree, ScriptValue* value) {
  ScriptThreadState* st = state();
  if (!st || !tree || !value) return false;
  // Assigns in whatever frame is current, while ktlWatchAssignText enters a given one first.
  return ktlGuarded([&] { ktlAssign(tree, value, false, st); }) == 0;
}

bool ktlWatchAssignText(KtlWatch* w, ScriptFrame* frame, const char* text) {
  if (!w || !w->tree || w->tree->kind != kNodeLeaf || !frame) return false;
  ScriptValue value;
  ktlValInit(&value);
  // The new value is computed completely before the assignment starts, so a text that fails to
  // compile or run leaves the target as it was.
  bool ok = evalText(frame, text, &value);
  if (ok) ok = inFrame(frame, [&] { ktlAssign(w->tree, &value, false, state()); });
  ktlValClear(&value);
  return ok;
}

bool ktlVarAssignText(KtlView* v, ScriptFrame* frame, const char* text) {
  if (!v || !ktlFrameScope(frame)) return false;
  ScriptValue value;
  ktlValInit(&value);
  const bool ok = evalText(frame, text, &value) && storeInView(v, &value);
  ktlValClear(&value);
  return ok;
}

bool ktlEvalErrorText(const char* text) {
  ScriptThreadState* st = state();
  ScriptFrame* frame = ktlFirstProcFrame();
  if (!st || !frame) return false;
  // The reason tells how far this got: 1 while evaluating, 2 when that failed, 3 for an undefined
  // result and 4 when a new text was stored. Both 3 and 4 answer true.
  st->debuggerBreakReason = 1;
  // The text may be the silent error text itself, which is replaced.
  const std::string expr = text ? text : "";
  KtlWatch* w = ktlWatchNew(ktlFrameScope(frame), expr.c_str(), nullptr);
  ScriptValue* value = w ? ktlWatchEval(w, frame, nullptr) : nullptr;
  bool ok = false;
  if (!value) {
    st->debuggerBreakReason = 2;
  } else if (value->type == kValUndefined) {
    st->debuggerBreakReason = 3;
    ok = true;
  } else {
    eSetErrorText(st, valueText(value).c_str());
    st->debuggerBreakReason = 4;
    ok = true;
  }
  // Freed last, because value points into the watch.
  ktlWatchFree(w);
  return ok;
}

int32_t ktlSetStepMode(int32_t mode) {
  ScriptThreadState* st = state();
  // The previous mode is returned, so a caller can put it back later.
  return st ? std::exchange(st->stepMode, mode) : 0;
}

int32_t ktlSwapBreakRequest(int32_t value) { return eSwapBreak(state(), value); }

uint8_t ktlSetDebugActive(ScriptThreadState* st, uint8_t flag) {
  return st ? std::exchange(st->debuggerActive, flag) : 0;
}

ScriptThreadState* ktlDebugRunTo(ScriptModule* target) {
  ScriptThreadState* st = state();
  if (!st) return nullptr;
  st->stepMode = 7;
  st->stepTargetModule = target;
  return st;
}

const KtlDebugApi* ktlGetDebugApi(int32_t) {
  // Built once, at the first call, and valid for the life of the process. The argument is ignored,
  // so a caller has to check the table's version itself.
  static const KtlDebugApi api = makeApi();
  return &api;
}
