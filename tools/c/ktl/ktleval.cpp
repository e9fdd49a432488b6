// The evaluator: expression trees, names and their selectors, assignment,
// the statement kinds, FOR and output templates.
#include "ktl/ktleval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ktl/ktlbind.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktldebug.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlops.h"
#include "ktl/ktlservices.h"
#include "sys/sysservices.h"

namespace {

constexpr int32_t kErrUserBreak = 17;
constexpr int32_t kErrConstant = 21;
constexpr int32_t kErrRuntime = 42;
constexpr int32_t kErrMemberAccess = 40;
constexpr int32_t kErrMethodCall = 41;
constexpr int32_t kErrNotObjectVar = 44;
constexpr int32_t kErrCreateObject = 56;
constexpr int32_t kErrMethodAssign = 61;
constexpr int32_t kErrNotObjectTemp = 77;

constexpr int kMsgStatement = 16;
constexpr int kMsgLabelList = 102;
constexpr int kStatementExit = 1000;

constexpr int32_t kLineSize = 2048;
constexpr int32_t kLastColumn = 2046;
constexpr int32_t kLineCut = 2045;
constexpr int32_t kFreeField = 0x20;

// Where a leaf's selectors have led: a variable's cell or the leaf's
// temporary (the cell pushed for its value).
struct Access {
  ScriptValue* cell;
  ScriptSymbol* symbol;  // a variable's symbol, null for a temporary
  bool binding = false;  // cell is a binding variable's instance
};

const char* nameOf(const ScriptSymbol* s) { return s->displayName ? s->displayName : s->name; }

// A member selector's name ("default" for a nameless one); an argument
// selector applied to an object stands for its member "def".
const char* memberNameOf(ScriptSelector* sel) {
  if (sel->kind != kSelMember) return "def";
  const char* name = ktlSelectorName(sel);
  return *name ? name : "default";
}

// The member's value through the object's table into out, inside the
// member's call frame; a member the table reports as a method is called
// at once (and leaves its result in out, the frame's return cell).
void getMember(void* object, ScriptSelector* sel, ScriptValue* out) {
  const ExtObjTable* t = ktlObjTable(object);
  const uint32_t identity = ktlObjHas(t, 13, t ? t->identity : nullptr) ? t->identity(object) : 0;
  if (sel->identity != identity) sel->member = -1;
  sel->identity = identity;
  const bool nameless = sel->kind == kSelMember && !*ktlSelectorName(sel);
  int32_t id = nameless ? 0 : sel->member;
  int32_t answer = -1;
  ktlValClear(out);
  if (id >= 0 && ktlObjHas(t, 6, t ? t->getPropById : nullptr)) {
    answer = t->getPropById(object, id, out);
    if (answer == -1) {
      char text[32];
      std::snprintf(text, sizeof text, "Id:%d", int(id));
      ktlRaiseError(kErrMemberAccess, text);
    }
  } else if (sel->member < -1 && ktlObjHas(t, 6, t ? t->getPropById : nullptr)) {
    // A negative id of a member looked up before.
    id = sel->member;
    answer = t->getPropById(object, id, out);
  } else if (ktlObjHas(t, 5, t ? t->getPropByName : nullptr)) {
    answer = t->getPropByName(object, memberNameOf(sel), out, &id);
    if (answer == -1) ktlRaiseError(kErrMemberAccess, memberNameOf(sel));
    // A method's id is not kept: a later access by id reads properties.
    if (id != -1 && answer == 0) sel->member = id;
  } else {
    ktlRaiseError(kErrMemberAccess, memberNameOf(sel));
  }
  if (answer == 0 || answer == 2) return;
  ktlValClear(out);
  if (!ktlObjHas(t, 8, t->callById) || t->callById(object, id) == -1)
    ktlRaiseError(kErrMethodCall, memberNameOf(sel));
}

void setMember(void* object, ScriptSelector* sel, ScriptValue* value) {
  const ExtObjTable* t = ktlObjTable(object);
  int32_t id = -1;
  const int32_t answer = ktlObjHas(t, 3, t ? t->setPropByName : nullptr)
                             ? t->setPropByName(object, memberNameOf(sel), value, &id)
                             : -1;
  if (answer == -1) ktlRaiseError(kErrMemberAccess, memberNameOf(sel));
  if (answer != 0) {
    const bool named = ktlObjHas(t, 11, t->className);
    ktlRaiseError(kErrMethodAssign, named ? t->className(object) : "");
  }
}

// The argument selectors that directly follow sel (itself included when
// it is one) with consecutive numbers from 0 or from 1000: the first of
// them, or null; next is the selector after them.
ScriptArgSelector* argGroup(ScriptNode* leaf, ScriptSelector* sel, bool withSel,
                            ScriptSelector** next) {
  ScriptSelector* at =
      withSel ? sel : static_cast<ScriptSelector*>(ringNext(&leaf->selectors, sel));
  ScriptArgSelector* first = ktlArgSelector(at);
  if (!first || (first->number != 0 && first->number != kFirstIndexArg)) {
    *next = at;
    return nullptr;
  }
  int16_t n = first->number;
  while (ScriptArgSelector* a = ktlArgSelector(at)) {
    if (a->number != n) break;
    ++n;
    at = static_cast<ScriptSelector*>(ringNext(&leaf->selectors, at));
  }
  *next = at;
  return first;
}

// The member of the object sel names (with the arguments of args) read
// into out, or written with value: a call frame over the arguments, the
// object its argument 0.
void memberCall(ScriptValue* objectCell, ScriptSelector* sel, ScriptArgSelector* args,
                ScriptValue* out, ScriptValue* value, ScriptThreadState* st) {
  void* object = objectCell->p;
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  RingList ring;
  ringInit(&ring, RING_NOT_OWNER | RING_PREPEND, 0);
  if (args) {
    ktlArgRing(args, &ring);
    for (auto* a = static_cast<ScriptArg*>(ringFirst(&ring)); a;
         a = static_cast<ScriptArg*>(ringNext(&ring, a)))
      ktlEvalExpr(a->expr, st);
  }
  ScriptSymbol* method = value ? nullptr : ktlDirectMethod(object, sel, st);
  ktlPushCopyIn(objectCell, st);
  if (method) {
    ktlRunMember(method, &ring, ret, st);
  } else {
    ktlEnterArgsFrame(ret, st);
    // Native members reach the variables written as arguments.
    auto* frame = static_cast<ScriptFrame*>(st->currentFrame);
    frame->args = ring;
    frame->flags |= kFrameMemberArgs;
    if (value)
      setMember(object, sel, value);
    else
      getMember(object, sel, ret);
    ktlLeaveFrame(st);
  }
  if (out) {
    ktlValClear(out);
    std::memcpy(static_cast<void*>(out), ret, sizeof *ret);
    ret->type = kValUndefined;
  }
  ktlPopIn(st);
}

// The selectors after the call's own arguments: the argument selectors
// numbered 0, 1, 2, ... that directly follow the name.
ScriptSelector* afterCallArgs(ScriptNode* leaf, ScriptSelector* sel) {
  for (int16_t n = 0; sel; ++n) {
    ScriptArgSelector* a = ktlArgSelector(sel);
    if (!a || a->number != n) break;
    sel = static_cast<ScriptSelector*>(ringNext(&leaf->selectors, sel));
  }
  return sel;
}

// Calls the procedure of the leaf with its arguments; the result moved
// into out.
void callLeaf(ScriptNode* leaf, ScriptValue* out, ScriptThreadState* st) {
  ScriptCallDesc call{leaf->symbol, {}};
  auto* first = static_cast<ScriptSelector*>(ringFirst(&leaf->selectors));
  ScriptArgSelector* sel0 = ktlArgSelector(first);
  if (sel0 && sel0->number == 0)
    ktlArgRing(sel0, &call.args);
  else
    ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
  ktlCallScript(&call, st);
  ScriptValue* result = st->stackTop - 1;
  ktlValClear(out);
  ktlValMoveRaw(result, out);
  st->stackTop = result;
}

// Resolves the leaf's symbol and its selectors up to (not including)
// stop; out is the leaf's temporary.
Access resolve(ScriptNode* leaf, ScriptSelector* stop, ScriptValue* out, ScriptThreadState* st) {
  ScriptSymbol* s = leaf->symbol;
  Access access{nullptr, nullptr};
  auto* sel = static_cast<ScriptSelector*>(ringFirst(&leaf->selectors));
  switch (s ? s->kind : 0) {
    case kSymGlobalVar:
      access = {ktlGlobalCell(s), s};
      break;
    case kSymLocalVar:
      access = {ktlVarCell(s, st), s};
      if (!access.cell) access = {out, nullptr};
      break;
    case kSymProcedure:
      callLeaf(leaf, out, st);
      access = {out, nullptr};
      sel = afterCallArgs(leaf, sel);
      break;
    case kSymFile:
    case kSymRecord:
    case kSymArray:
    case kSymTxtFile:
    case kSymDbfFile: {
      ScriptValue* instance =
          s->owner && s->owner->kind == kSymModule ? &s->value : ktlVarCell(s, st);
      if (!instance) ktlBindingNotSupported(s);
      if (sel && sel != stop) {
        // The first selector is the field or element; the rest apply to
        // its value.
        ktlBindings()->read(s, instance, sel, out);
        access = {out, nullptr};
        ScriptSelector* next = nullptr;
        argGroup(leaf, sel, sel->kind != kSelMember, &next);
        sel = next == sel ? static_cast<ScriptSelector*>(ringNext(&leaf->selectors, sel)) : next;
      } else {
        access = {instance, s, true};
      }
      break;
    }
    case kSymClass:
    case kSymExtClass:
    case kSymMethod:
    case kSymInitClass: {
      // A class makes a new object; its initialiser runs the base class's
      // body on the current object; a method runs on it.
      ScriptSymbol* cls = s->kind == kSymInitClass ? s->classSymbol : s;
      if (!cls ||
          (cls->kind != kSymClass && cls->kind != kSymExtClass && cls->kind != kSymMethod)) {
        ktlRaiseError(kErrCreateObject, nameOf(s));
        access = {out, nullptr};
        break;
      }
      ScriptCallDesc call{cls, {}};
      ScriptArgSelector* sel0 = ktlArgSelector(sel);
      if (sel0 && sel0->number == 0)
        ktlArgRing(sel0, &call.args);
      else
        ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
      const bool creating = s->kind != kSymInitClass;
      if (cls->kind == kSymMethod)
        ktlCallThisMember(&call, st);
      else if (cls->kind == kSymExtClass)
        ktlNewExtObject(&call, creating, st);
      else
        ktlNewObject(&call, creating, st);
      ScriptValue* result = st->stackTop - 1;
      ktlValClear(out);
      ktlValMoveRaw(result, out);
      st->stackTop = result;
      access = {out, nullptr};
      sel = afterCallArgs(leaf, sel);
      break;
    }
    case kSymProperty:
      ktlThisPropertyGet(s, out, st);
      access = {out, nullptr};
      break;
    default:
      access = {out, nullptr};
      break;
  }
  while (sel && sel != stop) {
    ktlValClearIn(&st->spareCell);
    ScriptValue* cell = access.cell;
    ScriptSelector* next = nullptr;
    ScriptArgSelector* args = argGroup(leaf, sel, sel->kind != kSelMember, &next);
    if (cell->type == kValObject && cell->p) {
      // The call's argument 0 holds the object while its member is read.
      memberCall(cell, sel, args, out, nullptr, st);
      access = {out, nullptr};
    } else if (sel->kind == kSelMember) {
      if (access.symbol)
        ktlRaiseError(kErrNotObjectVar, nameOf(access.symbol));
      else
        ktlRaiseError(kErrNotObjectTemp, memberNameOf(sel));
    }
    sel = next;
  }
  return access;
}

void trace(const ScriptSymbol* s, ScriptThreadState* st) {
  if (!s || !s->name || !s->name[0]) return;
  int msg = 0, bit = 0;
  if (s->kind == kSymGlobalVar || s->kind == kSymLocalVar)
    msg = s->name[0] == '{' ? kMsgTraceSpecial : kMsgTraceVariable, bit = s->name[0] == '{' ? 2 : 3;
  else if (s->kind == kSymProcedure)
    msg = kMsgTraceProcedure, bit = 4;
  else if (s->kind == kSymInitClass)
    msg = kMsgTraceInit, bit = 7;
  if (!msg || !(st->traceOptions & (1u << bit))) return;
  ktlTraceSymbol(msg, s);
}

// The cell of a variable leaf without selectors, or null for every other
// leaf (a tree's lists have no lock, so their ends are read directly).
ScriptValue* plainVariableCell(const ScriptNode* leaf, ScriptThreadState* st) {
  const ScriptSymbol* s = leaf->symbol;
  if (!s || leaf->selectors.last) return nullptr;
  if (s->kind == kSymGlobalVar) return const_cast<ScriptValue*>(&s->value);
  return s->kind == kSymLocalVar ? ktlVarCell(s, st) : nullptr;
}

// A value that owns nothing stored in a variable leaf that takes it as it
// is; false for every other assignment.
inline bool assignPlain(const ScriptNode* leaf, const ScriptValue* value, ScriptThreadState* st) {
  if (!ktlValIsPlain(value->type)) return false;
  ScriptValue* cell = plainVariableCell(leaf, st);
  if (!cell) return false;
  const ScriptSymbol* v = leaf->symbol;
  const uint8_t type = v->declaredType;
  const bool constant = (v->flags & kSymConstant) && leaf->op != kOpNodeConstInit;
  if (constant || ((v->flags & kSymTyped) && type != 0 && type != value->type)) return false;
  ktlValClearIn(cell);
  std::memcpy(static_cast<void*>(cell), value, sizeof *cell);
  return true;
}

void evalLeaf(ScriptNode* leaf, ScriptThreadState* st) {
  if (!st->traceOptions)
    if (ScriptValue* cell = plainVariableCell(leaf, st)) {
      ktlPushCopyIn(cell, st);
      return;
    }
  ScriptValue* out = ktlPushCopyIn(nullptr, st);
  if (st->traceOptions) trace(leaf->symbol, st);
  const Access access = resolve(leaf, nullptr, out, st);
  if (access.binding)
    ktlBindings()->read(access.symbol, access.cell, nullptr, out);
  else if (access.cell != out)
    ktlValCopy(access.cell, out);
}

void swapTop(ScriptThreadState* st) {
  ScriptValue* a = st->stackTop - 2;
  ScriptValue t;
  std::memcpy(static_cast<void*>(&t), a, sizeof t);
  std::memcpy(static_cast<void*>(a), a + 1, sizeof t);
  std::memcpy(static_cast<void*>(a + 1), &t, sizeof t);
}

void popTop(ScriptThreadState* st) { ktlPopIn(st); }

// The truth of the top cell, which becomes a BOOL.
bool truth(ScriptThreadState* st) { return ktlStackIsTrue(st) != 0; }

int32_t runBody(RingList* body, ScriptThreadState* st, bool* broke) {
  const int32_t r = ktlExecList(body, st);
  *broke = r == kExecBreak;
  if (r == kExecBreak || r == kExecContinue) return 0;
  return r;
}

int32_t intOf(const ScriptNode* node, int32_t absent, ScriptThreadState* st) {
  if (!node) return absent;
  ktlEvalExpr(node, st);
  ktlValCastChecked(st->stackTop - 1, kValInteger, 1);
  const int32_t v = st->stackTop[-1].i;
  popTop(st);
  return v;
}

// Whether the object has the member (by its table's name-to-id slot; an
// object without one is asked by name when the member is used).
bool hasMember(void* object, const char* name) {
  const ExtObjTable* t = ktlObjTable(object);
  return !ktlObjHas(t, 15, t ? t->memberId : nullptr) || t->memberId(object, name) != -1;
}

// The member of the object in objectCell, read or called without
// arguments in a call frame of its own; its value into out.  False when
// the object has no such member.
bool callNamed(ScriptValue* objectCell, const char* name, ScriptValue* out, ScriptThreadState* st) {
  void* object = objectCell->p;
  const ExtObjTable* t = ktlObjTable(object);
  if (!ktlObjHas(t, 5, t ? t->getPropByName : nullptr)) return false;
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  ktlPushCopyIn(objectCell, st);
  ktlEnterArgsFrame(ret, st);
  int32_t id = -1;
  const int32_t answer = t->getPropByName(object, name, ret, &id);
  if (answer != -1 && answer != 0 && answer != 2) {
    ktlValClear(ret);
    if (!ktlObjHas(t, 8, t->callById) || t->callById(object, id) == -1)
      ktlRaiseError(kErrMethodCall, name);
  }
  ktlLeaveFrame(st);
  ktlValClear(out);
  ktlValMoveRaw(ret, out);
  ktlValInit(ret);
  ktlPopIn(st);
  return answer != -1;
}

// FOR over an object: its "createEnum" gives the enumerator, whose "next"
// answers whether there is another item and "item" gives it.  The object,
// the enumerator and the last answer stay on the stack for the loop.
int32_t enumerate(ScriptForStmt* f, ScriptValue* object, ScriptThreadState* st) {
  ScriptValue* e = ktlPushCopyIn(nullptr, st);
  ScriptValue* r = ktlPushCopyIn(nullptr, st);
  if (!hasMember(object->p, "createEnum") || !callNamed(object, "createEnum", e, st) ||
      e->type != kValObject || !e->p)
    ktlRaiseError(kErrRuntime, "createEnum not defined");
  if (!hasMember(e->p, "next") || !hasMember(e->p, "item"))
    ktlRaiseError(kErrRuntime, "Next or Item not defined");
  bool broke = false;
  int32_t result = 0;
  for (;;) {
    if (!callNamed(e, "next", r, st)) ktlRaiseError(kErrRuntime, "Next or Item not defined");
    if (r->type != kValBool || !r->bytes[0]) break;
    if (!callNamed(e, "item", r, st)) ktlRaiseError(kErrRuntime, "Next or Item not defined");
    if (f->variable) ktlAssign(f->variable, r, true, st);
    result = runBody(&f->body, st, &broke);
    if (broke || result) break;
  }
  popTop(st);
  popTop(st);
  return broke ? 0 : result;
}

int32_t execFor(ScriptForStmt* f, ScriptThreadState* st) {
  int64_t value = 0;
  if (f->first) {
    ktlEvalExpr(f->first, st);
    ScriptValue* top = st->stackTop - 1;
    if (top->type == kValObject && top->p) {
      const int32_t r = enumerate(f, top, st);
      popTop(st);
      return r;
    }
    ktlValCastChecked(top, kValInteger, 1);
    value = top->i;
    popTop(st);
  }
  const int64_t end = intOf(f->second, INT32_MAX, st);
  const int64_t step = f->third ? intOf(f->third, 1, st) : end < value ? -1 : 1;
  bool broke = false;
  if (!f->variable) {
    for (;;) {
      const int32_t r = ktlExecList(&f->body, st);
      if (r == kExecBreak) return 0;
      if (r && r != kExecContinue) return r;
    }
  }
  while (step < 1 ? value >= end : value <= end) {
    if (value < INT32_MIN || value > INT32_MAX) break;
    // An INTEGER owns nothing: the value to assign needs no stack cell.
    ScriptValue cell{};
    cell.type = kValInteger;
    cell.i = int32_t(value);
    if (f->variable->kind != kNodeLeaf || !assignPlain(f->variable, &cell, st))
      ktlAssign(f->variable, &cell, true, st);
    const int32_t r = runBody(&f->body, st, &broke);
    if (broke) return 0;
    if (r) return r;
    value += step;
  }
  return 0;
}

// Output templates.

struct Field {
  ScriptArg* arg;
  ScriptValue* cell;
};

// The argument at depth k below the template's top argument (k = 0 the
// first written), or a null field past the last.
Field fieldAt(ScriptTemplateStmt* t, ScriptValue* top, int32_t count, int32_t k) {
  if (k >= count) return {nullptr, nullptr};
  return {static_cast<ScriptArg*>(ringAt(&t->args, count - 1 - k)), top - k};
}

int32_t takeInt(ScriptTemplateStmt* t, ScriptValue* top, int32_t count, int32_t* next) {
  Field f = fieldAt(t, top, count, (*next)++);
  return f.cell && f.cell->type == kValInteger ? f.cell->i : 0;
}

// Where a text of n characters placed in the field at column at (of width,
// a free field when free) starts.
int32_t startOf(int32_t at, int32_t width, bool free, int32_t n, int32_t align) {
  if (free) {
    if (align == kTxtAlignRight) return at - n + 1;
    if (align == kTxtAlignCentre) return at - n / 2;
    return at;
  }
  if (align == kTxtAlignRight) return at + width - n;
  if (align == kTxtAlignCentre) return at + (width - n) / 2;
  return at;
}

// Places text from column start into line; answers the column past it.
int32_t place(char* line, int32_t* used, int32_t start, const char* text, int32_t flags) {
  int32_t n = int32_t(std::strlen(text));
  if (n == 0) text = " ", n = 1;
  int32_t from = 0;
  bool cut = false;
  if (start < 0) from = -start, start = 0, cut = true;
  int32_t end = start + (n - from);
  if (end > kLastColumn) end = kLastColumn, cut = true;
  const bool stars = cut && (flags & kTxtOverflowMask) == kTxtOverflowStars;
  for (int32_t c = start; c < end; ++c) line[c] = stars ? '*' : text[from + c - start];
  *used = std::max(*used, end);
  return std::max(end, start);
}

void appendProduced(ScriptTemplateStmt* t, const char* text, size_t n) {
  const size_t had = t->produced ? std::strlen(t->produced) : 0;
  auto* grown = static_cast<char*>(ktlAllocOrThrow(had + n + 1));
  if (had) std::memcpy(grown, t->produced, had);
  std::memcpy(grown + had, text, n);
  grown[had + n] = '\0';
  ktlFree(t->produced);
  t->produced = grown;
}

// A wrapped field of a template line: its ordinal among the line's
// fields and its pieces.
struct Wrap {
  int32_t ordinal;
  std::vector<std::string> pieces;
};

// What the first pass over a template line leaves for its continuation
// lines: the wrapped fields and, for each field, how far the line had
// moved right when the field began and where the field itself went.
struct LineLayout {
  std::vector<Wrap> wraps;
  std::vector<int32_t> starts;
  std::vector<int32_t> shifts;
};

// Moves the template text from index from on (now shift columns right of
// where it was written) to newShift columns right, blanking what it leaves
// from column keep on (the columns before keep hold placed texts).
void moveRest(char* line, const char* text, int32_t from, int32_t n, int32_t shift,
              int32_t newShift, int32_t keep, int32_t* used) {
  const int32_t blank = std::max(from + shift, keep);
  if (blank < kLineSize) std::memset(line + blank, ' ', size_t(kLineSize - blank));
  const int32_t to = from + newShift;
  if (to < kLineSize)
    std::memcpy(line + to, text + from, size_t(std::min(n - from, kLineSize - to)));
  *used = std::max(*used, std::min(n + newShift, kLineSize - 1));
}

// The line's fields from its template text.  Pass 0 formats the values
// (and records the wrapped ones); a continuation pass shows piece pass of
// each wrapped field and blanks every other field.  The arguments taken
// for "*" are taken again on every pass.  A field's text may cover the
// template's own text after it, but never the text of an earlier field: a
// field that would start inside one moves right, with the rest of the
// line, to one column past it; continuation lines keep those moves.
// Answers the length used.
int32_t fillLine(ScriptTemplateStmt* t, const char* text, int32_t n, ScriptValue* top,
                 int32_t count, int32_t* next, char* line, int32_t pass, LineLayout* layout,
                 ScriptThreadState* st) {
  std::memset(line, ' ', kLineSize);
  std::memcpy(line, text, size_t(n));
  int32_t used = n, shift = 0, ordinal = 0, floor = 0, lastEnd = 0;
  if (pass == 0) layout->starts.clear(), layout->shifts.clear();
  std::vector<Wrap>* wraps = &layout->wraps;
  for (int32_t c = 0; c < n; ++c) {
    if (text[c] != '#') continue;
    int32_t run = 1;
    while (c + run < n && text[c + run] == '#') ++run;
    const int32_t runStart = c;
    c += run - 1;
    // An earlier field's insertion moved the text after it: continuation
    // lines move it alike.
    const int32_t field = ordinal++;
    if (pass == 0) {
      layout->starts.push_back(shift);
    } else if (size_t(field) < layout->starts.size() && layout->starts[size_t(field)] > shift) {
      moveRest(line, text, lastEnd, n, shift, layout->starts[size_t(field)], floor, &used);
      shift = layout->starts[size_t(field)];
    }
    lastEnd = runStart + run;
    Field f = fieldAt(t, top, count, (*next)++);
    ScriptTextFormat format{0, 0, 0, 0, 0, 0};
    if (f.arg) {
      if (run >= 2)
        f.arg->width = run;
      else
        f.arg->flags |= kFreeField;
      format.width = f.arg->width;
      format.precision = f.arg->precision;
      format.flags = int32_t(f.arg->flags & ~kArgFlagsFromNext);
      if (format.width == kArgFromNext) format.width = takeInt(t, top, count, next);
      if (format.precision == kArgFromNext) format.precision = takeInt(t, top, count, next);
      if (f.arg->flags & kArgFlagsFromNext) {
        Field g = fieldAt(t, top, count, (*next)++);
        if (g.cell && g.cell->type == kValString && g.cell->s)
          format.flags = ktlFmtFlags(format.flags, g.cell->s);
      }
    }
    const int32_t fieldWidth = run >= 2 ? run : format.width;
    const bool free = run < 2;
    // The field's own '#' go first (a shorter text leaves blanks), but not
    // where an earlier field's text covers them.
    for (int32_t k = std::max(runStart + shift, floor); k < runStart + shift + run; ++k)
      line[k] = ' ';
    // Moves this field and the rest of the line right by d columns.
    auto moveBy = [&](int32_t d) {
      moveRest(line, text, runStart + run, n, shift, shift + d, floor, &used);
      shift += d;
    };
    // A text that would start at start moves right past the earlier
    // field's text; answers where it starts then.
    auto settle = [&](int32_t start) {
      if (floor > 0 && start < floor) {
        const int32_t d = floor + 1 - start;
        moveBy(d);
        start += d;
      }
      if (pass == 0) layout->shifts.push_back(shift);
      return start;
    };
    if (pass > 0) {
      const int32_t recorded =
          size_t(field) < layout->shifts.size() ? layout->shifts[size_t(field)] : shift;
      if (recorded > shift) moveBy(recorded - shift);
      const int32_t at = runStart + shift;
      const auto wrap = std::find_if(wraps->begin(), wraps->end(),
                                     [&](const Wrap& w) { return w.ordinal == field; });
      const std::string piece = wrap == wraps->end()
                                    ? std::string(size_t(std::max(fieldWidth, 1)), ' ')
                                : size_t(pass) < wrap->pieces.size() ? wrap->pieces[size_t(pass)]
                                                                     : std::string();
      floor = place(line, &used, at, piece.c_str(), kTxtAlignLeft);
      continue;
    }
    ScriptValue value;
    ktlValInit(&value);
    if (f.cell) ktlValCopy(f.cell, &value);
    if (value.type == kValString && (format.flags & kTxtWrap) && fieldWidth > 0) {
      Wrap w{field, {}};
      ktlSplitText(value.s ? value.s : "", fieldWidth, fieldWidth, &w.pieces);
      ktlValClear(&value);
      const std::string first = w.pieces.empty() ? std::string() : w.pieces[0];
      wraps->push_back(std::move(w));
      const int32_t len = std::max(int32_t(first.size()), 1);
      const int32_t start =
          settle(startOf(runStart + shift, fieldWidth, free, len, format.flags & kTxtAlignMask));
      floor = place(line, &used, start, first.c_str(), format.flags);
      continue;
    }
    st->lastTextFlags = 0;
    ktlValToText(&value, &format);
    ktlValClear(&value);
    const char* shown = st->workBuf ? st->workBuf : "";
    const int32_t flags = format.flags | st->lastTextFlags;
    const int32_t len = int32_t(std::strlen(shown));
    if (free && (flags & kTxtInsert) && !(flags & kTxtNoInsert) && len > 1 &&
        used + len - 1 < kLineSize) {
      // The text goes in at the '#': the rest of the line moves right.
      const int32_t at = settle(runStart + shift);
      if (used + len - 1 < kLineSize) {
        std::memmove(line + at + len, line + at + 1, size_t(kLineSize - at - len));
        std::memcpy(line + at, shown, size_t(len));
        used += len - 1;
        shift += len - 1;
        floor = at + len;
        continue;
      }
      floor = place(line, &used, at, shown, flags);
      continue;
    }
    const int32_t start = settle(
        startOf(runStart + shift, fieldWidth, free, std::max(len, 1), flags & kTxtAlignMask));
    floor = place(line, &used, start, shown, flags);
  }
  return used;
}

// Sends a finished line (trailing blanks dropped, cut, "\r\n" added) to
// the selected column, the produced text or the output.
void emitLine(ScriptTemplateStmt* t, char* line, int32_t used, ScriptThreadState* st) {
  while (used > 0 && line[used - 1] == ' ') --used;
  used = std::min(used, kLineCut);
  line[used] = '\0';
  if (ktlColumnAddLine(line)) return;
  line[used] = '\r';
  line[used + 1] = '\n';
  line[used + 2] = '\0';
  if (t->producesText) {
    appendProduced(t, line, size_t(used + 2));
  } else {
    if (st->output) st->output(line);
    ++st->printedLines;
  }
}

void execTemplate(ScriptTemplateStmt* t, ScriptThreadState* st) {
  ScriptValue* base = st->stackTop;
  int32_t count = 0;
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&t->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&t->args, a)), ++count)
    ktlEvalExpr(a->expr, st);
  ScriptValue* top = st->stackTop - 1;
  ktlValClear(&st->spareCell);
  if (t->producesText) {
    ktlFree(t->produced);
    t->produced = nullptr;
  }
  char line[kLineSize + 2];
  int32_t next = 0;
  LineLayout layout;
  for (auto* l = static_cast<ScriptTextLine*>(ringFirst(&t->lines)); l;
       l = static_cast<ScriptTextLine*>(ringNext(&t->lines, l))) {
    const char* text = ktlLineText(l);
    const int32_t n = std::min(int32_t(std::strlen(text)), kLineSize - 1);
    const int32_t first = next;
    layout.wraps.clear();
    emitLine(t, line, fillLine(t, text, n, top, count, &next, line, 0, &layout, st), st);
    size_t passes = 0;
    for (const Wrap& w : layout.wraps) passes = std::max(passes, w.pieces.size());
    for (size_t pass = 1; pass < passes; ++pass) {
      int32_t again = first;
      emitLine(t, line, fillLine(t, text, n, top, count, &again, line, int32_t(pass), &layout, st),
               st);
    }
  }
  while (st->stackTop > base) popTop(st);
}

void execLabels(ScriptLabelListStmt* s, ScriptThreadState* st) {
  for (auto* item = static_cast<ScriptLabelItem*>(ringFirst(&s->items)); item;
       item = static_cast<ScriptLabelItem*>(ringNext(&s->items, item))) {
    ktlEvalExpr(item->expr, st);
    ScriptValue* cell = item->label ? ktlGlobalCell(item->label) : nullptr;
    if (cell) {
      ktlValClear(cell);
      ktlValMoveRaw(st->stackTop - 1, cell);
      ktlValInit(st->stackTop - 1);
    }
    popTop(st);
  }
  ktlHostMsg(kMsgLabelList, s);
}

bool condition(ScriptBlockStmt* b, ScriptThreadState* st) {
  if (!b->condition) return true;
  ktlEvalExpr(b->condition, st);
  const bool yes = truth(st);
  popTop(st);
  return yes;
}

}  // namespace

void ktlEvalExpr(const ScriptNode* node, ScriptThreadState* st) {
  if (!node) {
    ktlPushCopyIn(nullptr, st);
    return;
  }
  switch (node->kind) {
    case kNodeLeaf:
      evalLeaf(const_cast<ScriptNode*>(node), st);
      return;
    case kNodeUnary:
      if (node->op == kOpNodeProcRef) {
        ScriptValue* cell = ktlPushCopyIn(nullptr, st);
        void* proc = node->operand ? node->operand->symbol : nullptr;
        ktlValSet(cell, kValProcRef, proc);
        return;
      }
      ktlEvalExpr(node->operand, st);
      ktlStackUnaryOp(node->op, st);
      return;
    default:
      break;
  }
  if (node->op == kOpNodeAssign) {
    ktlEvalExpr(node->right, st);
    ktlAssign(node->left, st->stackTop - 1, true, st);
    return;
  }
  if (node->op == kOpNodeAnd || node->op == kOpNodeOr) {
    ktlEvalExpr(node->left, st);
    const bool yes = truth(st);
    if (yes == (node->op == kOpNodeOr)) return;
    ktlEvalExpr(node->right, st);
    ktlStackBinaryOp(node->op, st);
    return;
  }
  const int32_t leftDepth = node->left ? node->left->depth : 0;
  const int32_t rightDepth = node->right ? node->right->depth : 0;
  if (leftDepth < rightDepth) {
    ktlEvalExpr(node->right, st);
    ktlEvalExpr(node->left, st);
    swapTop(st);
  } else {
    ktlEvalExpr(node->left, st);
    ktlEvalExpr(node->right, st);
  }
  ktlStackBinaryOp(node->op, st);
}

void ktlAssign(const ScriptNode* target, ScriptValue* value, bool strict, ScriptThreadState* st) {
  auto* leaf = const_cast<ScriptNode*>(target);
  if (!leaf || leaf->kind != kNodeLeaf) {
    if (strict) ktlRaiseError(kErrRuntime, "Lvalue needed");
    return;
  }
  if (assignPlain(leaf, value, st)) return;
  ScriptValue* scratch = ktlPushCopyIn(nullptr, st);
  // The place is the last selector group: a member with its arguments,
  // or an argument group on an object (its member "def").
  ScriptSymbol* s = leaf->symbol;
  auto* sel = static_cast<ScriptSelector*>(ringFirst(&leaf->selectors));
  if (s && s->kind == kSymProcedure) sel = afterCallArgs(leaf, sel);
  ScriptSelector* stop = nullptr;
  ScriptArgSelector* stopArgs = nullptr;
  while (sel) {
    ScriptSelector* next = nullptr;
    ScriptArgSelector* args = argGroup(leaf, sel, sel->kind != kSelMember, &next);
    stop = sel;
    stopArgs = args;
    if (next == sel) next = static_cast<ScriptSelector*>(ringNext(&leaf->selectors, sel));
    sel = next;
  }
  if (s && s->kind == kSymProperty && !stop) {
    // A property of the current method's object.
    ktlThisPropertyPut(s, value, st);
    popTop(st);
    return;
  }
  const Access access = resolve(leaf, stop, scratch, st);
  ScriptValue* cell = access.cell;
  if (access.binding) {
    ktlBindings()->write(access.symbol, cell, stop, value);
  } else if (stop && cell->type == kValObject && cell->p) {
    memberCall(cell, stop, stopArgs, nullptr, value, st);
  } else if (stop && stop->kind == kSelMember) {
    if (access.symbol)
      ktlRaiseError(kErrNotObjectVar, nameOf(access.symbol));
    else
      ktlRaiseError(kErrNotObjectTemp, memberNameOf(stop));
  } else if (!access.symbol) {
    if (strict) ktlRaiseError(kErrRuntime, "Lvalue needed");
  } else if ((access.symbol->flags & kSymConstant) && leaf->op != kOpNodeConstInit) {
    if (strict) ktlRaiseError(kErrConstant, nameOf(access.symbol));
  } else {
    ktlValClear(scratch);
    ktlValCopy(value, scratch);
    const uint8_t type = access.symbol->declaredType;
    if ((access.symbol->flags & kSymTyped) && type != 0 &&
        (scratch->type != type || (type == kValObject && access.symbol->classSymbol))) {
      if (type == kValObject && scratch->type == kValObject) {
        if (!ktlObjOfClass(scratch->p, access.symbol->classSymbol))
          ktlRaiseError(kErrRuntime, "Bad class type used");
      } else if (!(type == kValObject && scratch->type == kValSpecVal && scratch->i == 3))
        ktlValCastChecked(scratch, type, 1);
    }
    ktlValClear(cell);
    ktlValMoveRaw(scratch, cell);
    ktlValInit(scratch);
  }
  popTop(st);
}

namespace {

constexpr int kDebugLock = 3;
constexpr int32_t kTrapRerun = 10;
constexpr int kAnswerEvaluate = 9;
enum : int32_t {
  kStepOver = 1,
  kStepInto = 2,
  kStepBreak = 4,
  kStepOut = 5,
  kStepOtherModule = 6,
  kStepThisModule = 7,
};

ScriptModule* moduleOfStmt(const ScriptStmt* stmt) {
  const ScriptSymbol* s = stmt->scope;
  for (int hops = 0; s && s->kind != kSymModule && s->owner != s && hops < 64; ++hops) s = s->owner;
  return s && s->kind == kSymModule ? reinterpret_cast<ScriptModule*>(const_cast<ScriptSymbol*>(s))
                                    : nullptr;
}

// The debugger's conversation at a statement, one thread at a time: the
// host's answer to message 60 is the new step mode.
void debugStop(ScriptStmt* stmt, ScriptThreadState* st) {
  if (sysLocksReady()) sysLock(kDebugLock);
  ++st->silentErrorDepth;
  st->debuggerActive = 0;
  int answer = 0;
  // 9 asks again at the same statement, after evaluating the silent
  // error text when there is one.
  for (;;) {
    answer = ktlHostMsg(kMsgDebugStop, &stmt->runWord);
    if (answer != kAnswerEvaluate) break;
    if (st->silentErrorText) ktlEvalErrorText(st->silentErrorText);
  }
  --st->silentErrorDepth;
  st->debuggerActive = 1;
  if (sysLocksReady()) sysUnlock(kDebugLock);
  st->stepMode = answer;
  if (answer == kStepBreak) ktlRaiseError(kErrUserBreak);
  ScriptFrame* f = ktlCurFrame(st);
  if (answer == kStepOver) st->stepFrame = f;
  if (answer == kStepOut) st->stepFrame = f ? f->parent : nullptr;
  if (answer == kStepOtherModule) st->stepTargetModule = moduleOfStmt(stmt);
}

bool stopsHere(ScriptStmt* stmt, ScriptThreadState* st) {
  if (stmt->kind == kStmtWhile || stmt->kind == kStmtIf) return false;
  if (stmt->kind == kStmtBlock && !reinterpret_cast<ScriptBlockStmt*>(stmt)->condition)
    return false;
  if (stmt->runByte && stmt->kind != kStmtEnd) return true;
  switch (st->stepMode) {
    case kStepInto:
      return true;
    case kStepOtherModule:
      return moduleOfStmt(stmt) != st->stepTargetModule;
    case kStepThisModule:
      return moduleOfStmt(stmt) == st->stepTargetModule;
    case kStepOver:
    case kStepOut: {
      // Frames lie on the value stack: the remembered frame or a caller of
      // it is not above it.
      const uintptr_t f = reinterpret_cast<uintptr_t>(ktlCurFrame(st));
      return f <= reinterpret_cast<uintptr_t>(st->stepFrame);
    }
    default:
      return st->breakRequest == 2;
  }
}

int32_t runKind(ScriptStmt* stmt, ScriptThreadState* st);

}  // namespace

int32_t ktlExecStmt(ScriptStmt* stmt, ScriptThreadState* st) {
  st->currentStatement = stmt;
  if (ScriptFrame* f = ktlCurFrame(st)) f->savedStatement = stmt;
  if (st->statementMessages) {
    const int answer = ktlHostMsg(kMsgStatement, stmt);
    if (answer == kStatementExit) {
      ktlRequestExit(1);
      ktlErrObjReset();
      ktlThrow(kTrapExit);
      throw XScriptTrap{kTrapExit};
    }
    if (answer != 0) ktlRaiseError(kErrUserBreak);
  }
  if (!st->statementEvents) return runKind(stmt, st);
  // The debugger path: a stop before the statement, which a debugger may
  // run again (trap 8 after another stop, 10 at once).
  ScriptFrame* frame = ktlCurFrame(st);
  for (bool stop = st->debuggerActive && stopsHere(stmt, st);;) {
    if (stop) debugStop(stmt, st);
    int32_t result = 0;
    const int32_t code = ktlGuarded([&] { result = runKind(stmt, st); });
    if (stmt->kind == kStmtEnd) stmt->runByte = 1;
    if (code == 0) return result;
    if (code != kTrapDebuggerStop && code != kTrapRerun) {
      ktlThrow(code);
      throw XScriptTrap{code};
    }
    ktlUnwindTo(frame, nullptr, st);
    stop = code == kTrapDebuggerStop;
  }
}

namespace {

int32_t runKind(ScriptStmt* stmt, ScriptThreadState* st) {
  switch (stmt->kind) {
    case kStmtExpr:
      ktlEvalExpr(reinterpret_cast<ScriptExprStmt*>(stmt)->tree, st);
      popTop(st);
      return st->exitKind;
    case kStmtWhile: {
      ScriptBlockStmt* b = reinterpret_cast<ScriptWhileStmt*>(stmt)->block;
      for (;;) {
        if (!b || !ktlExecStmt(&b->head, st)) return 0;
        const int32_t r = ktlExecList(&b->body, st);
        if (r == kExecBreak) return 0;
        if (r && r != kExecContinue) return r;
      }
    }
    case kStmtIf: {
      auto* s = reinterpret_cast<ScriptIfStmt*>(stmt);
      for (auto* b = static_cast<ScriptBlockStmt*>(ringFirst(&s->blocks)); b;
           b = static_cast<ScriptBlockStmt*>(ringNext(&s->blocks, b)))
        if (ktlExecStmt(&b->head, st)) return ktlExecList(&b->body, st);
      return 0;
    }
    case kStmtReturn: {
      ScriptNode* tree = reinterpret_cast<ScriptExprStmt*>(stmt)->tree;
      if (tree) {
        ktlEvalExpr(tree, st);
        // The value moves into the return cell: the cell on top owns
        // nothing after it.
        if (ScriptFrame* f = ktlCurFrame(st)) {
          ktlValClear(f->returnCell);
          ScriptValue* top = st->stackTop - 1;
          std::memcpy(static_cast<void*>(f->returnCell), top, sizeof *top);
          top->type = kValUndefined;
        }
        popTop(st);
      }
      return kExecReturn;
    }
    case kStmtTemplate:
      execTemplate(reinterpret_cast<ScriptTemplateStmt*>(stmt), st);
      return 0;
    case kStmtLabelList:
      execLabels(reinterpret_cast<ScriptLabelListStmt*>(stmt), st);
      return 0;
    case kStmtBlock:
      return condition(reinterpret_cast<ScriptBlockStmt*>(stmt), st) ? 1 : 0;
    case kStmtFor:
      return execFor(reinterpret_cast<ScriptForStmt*>(stmt), st);
    case kStmtBreak:
      return kExecBreak;
    case kStmtContinue:
      return kExecContinue;
    default:
      return 0;
  }
}

struct Column {
  RingLink link;
  int32_t number;
  size_t width;
  std::vector<std::string> lines;
};

RingList* columnList(ScriptThreadState* st) { return &st->columns[0]; }

}  // namespace

int32_t ktlSplitText(const char* text, int32_t first, int32_t next,
                     std::vector<std::string>* lines) {
  lines->clear();
  if (!text) return 0;
  const size_t len = std::strlen(text);
  size_t at = 0;
  for (bool firstLine = true; at < len; firstLine = false) {
    const size_t width = size_t(std::max(firstLine ? first : next, 1));
    const size_t window = std::min(width, len - at);
    const char* w = text + at;
    const void* lf = std::memchr(w, '\n', window);
    size_t take = window, skip = 0;
    if (lf) {
      take = size_t(static_cast<const char*>(lf) - w);
      skip = 1;
    } else if (at + window < len && text[at + window] != ' ') {
      size_t blank = window;
      while (blank > 0 && w[blank - 1] != ' ') --blank;
      if (blank > 0) take = blank - 1, skip = 1;
    }
    lines->emplace_back(w, take);
    at += take + skip;
    while (at < len && text[at] == ' ') ++at;
  }
  return int32_t(lines->size());
}

void ktlSetColumn(int32_t n) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  Column* before = nullptr;
  for (auto* c = static_cast<Column*>(ringFirst(columnList(st))); c;
       c = static_cast<Column*>(ringNext(columnList(st), c))) {
    if (c->number == n) {
      st->currentColumn = c;
      return;
    }
    if (c->number > n) {
      before = c;
      break;
    }
  }
  auto* c = new (std::nothrow) Column{};
  if (!c) {
    ktlTrapOutOfMemory();
    ktlThrow(kTrapOutOfMemory);
    throw XScriptTrap{kTrapOutOfMemory};
  }
  c->number = n;
  if (before)
    ringInsertBefore(columnList(st), c, before);
  else
    ringAppend(columnList(st), c);
  st->currentColumn = c;
}

bool ktlColumnAddLine(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  auto* c = st ? static_cast<Column*>(st->currentColumn) : nullptr;
  if (!c) return false;
  c->lines.emplace_back(text);
  c->width = std::max(c->width, c->lines.back().size());
  return true;
}

void ktlClearColumns() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  st->currentColumn = nullptr;
  while (auto* c = static_cast<Column*>(ringPopFirst(columnList(st)))) delete c;
}

void ktlFlushColumns() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  size_t rows = 0;
  for (auto* c = static_cast<Column*>(ringFirst(columnList(st))); c;
       c = static_cast<Column*>(ringNext(columnList(st), c)))
    rows = std::max(rows, c->lines.size());
  std::string line;
  for (size_t r = 0; r < rows; ++r) {
    line.clear();
    for (auto* c = static_cast<Column*>(ringFirst(columnList(st))); c;
         c = static_cast<Column*>(ringNext(columnList(st), c))) {
      const std::string& text = r < c->lines.size() ? c->lines[r] : std::string();
      line += text;
      if (c != ringLast(columnList(st))) line.append(c->width - text.size(), ' ');
    }
    line += "\r\n";
    if (st->output) st->output(line.c_str());
    ++st->printedLines;
  }
  ktlClearColumns();
}

int32_t ktlExecList(RingList* list, ScriptThreadState* st) {
  if (list->lock || list->linkOffset != 0) {
    for (auto* s = static_cast<ScriptStmt*>(ringFirst(list)); s;
         s = static_cast<ScriptStmt*>(ringNext(list, s)))
      if (const int32_t r = ktlExecStmt(s, st)) return r;
    return 0;
  }
  // A statement list has no lock and links each statement at its start:
  // its ring is walked directly, the next link read after each statement.
  for (RingLink* l = list->last ? list->last->next : nullptr; l;
       l = l == list->last ? nullptr : l->next)
    if (const int32_t r = ktlExecStmt(reinterpret_cast<ScriptStmt*>(l), st)) return r;
  return 0;
}

void ktlTraceSymbol(int msg, const ScriptSymbol* s) {
  const ScriptSymbol* m = s->owner;
  for (int hops = 0; m && m->kind != kSymModule && m->owner != m && hops < 64; ++hops) m = m->owner;
  const auto* module =
      m && m->kind == kSymModule ? reinterpret_cast<const ScriptModule*>(m) : nullptr;
  ScriptTraceRec rec{s->name,
                     s->kind,
                     s->flags,
                     module ? module->head.name : nullptr,
                     module ? module->fileName : nullptr,
                     module ? int32_t(module->moduleType) : 0,
                     module ? module->head.flags : 0};
  ktlHostMsg(msg, &rec);
}
