// The value stack, call frames, script calls with their parameters,
// locals, typed arguments, ONERROR handlers and by-reference write-back,
// unwinding, and module bodies.
#include "ktl/ktlcall.h"

#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ktl/ktlbicall.h"
#include "ktl/ktlbind.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"

namespace {

constexpr int32_t kErrRuntime = 42;
constexpr int32_t kErrCreateObject = 56;

// The lowest native stack address a call may start from: a quarter of
// the thread's stack stays free for what runs below the deepest call
// (error reports, the host).
uintptr_t nativeLimit() {
  static thread_local uintptr_t limit = 0;
  if (limit) return limit;
  limit = 1;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr)
      limit = reinterpret_cast<uintptr_t>(addr) + size / 4;
    pthread_attr_destroy(&attr);
  }
  return limit;
}

[[noreturn]] void stackFull() {
  ktlRaiseError(kErrStackFull);
  ktlThrow(kTrapOutOfMemory);
  throw XScriptTrap{kTrapOutOfMemory};
}

bool isFrameLocal(int kind) { return kind == kSymLocalVar || ktlIsBindingKind(kind); }

// The frame that runs owner, from the current one along static links and
// callers.
ScriptFrame* frameOf(const ScriptSymbol* owner, ScriptThreadState* st) {
  for (auto* f = static_cast<ScriptFrame*>(st->currentFrame); f;
       f = f->staticLink ? f->staticLink : f->parent)
    if (f->procedure == owner) return f;
  return nullptr;
}

// The cells of a frame record that goes are UNDEFINED again.
void dropRecord(ScriptValue* record) {
  for (ptrdiff_t i = 0; i < kFrameCells; ++i) record[i].type = kValUndefined;
}

// Leaves the current frame: by-reference parameters written back when
// asked, every cell above the return cell cleared, the caller's frame
// current again.
void leaveFrame(ScriptThreadState* st, bool writeBack) {
  auto* f = static_cast<ScriptFrame*>(st->currentFrame);
  if (!f) return;
  ScriptScopePart* p = writeBack && f->procedure ? ktlScopePart(f->procedure) : nullptr;
  if (p && f->procedure->kind != kSymModule) {
    const int32_t saved = ktlTrapCode();
    const int32_t given = ringCount(&f->args);
    int32_t i = 0;
    for (auto* param = static_cast<ScriptSymbol*>(ringFirst(&p->parameters)); param;
         param = static_cast<ScriptSymbol*>(ringNext(&p->parameters, param)), ++i) {
      if (!(param->flags & kSymByReference) || i >= given) continue;
      auto* item = static_cast<ScriptArg*>(ringAt(&f->args, given - 1 - i));
      if (item && item->expr && item->expr->kind == kNodeLeaf)
        ktlAssign(item->expr, f->argTop + param->slot, false, st);
    }
    ktlSetTrapCode(saved);
  }
  ScriptFrame frame = *f;
  auto* record = reinterpret_cast<ScriptValue*>(f);
  // Temporaries above the record, the record, the locals and arguments.
  while (st->stackTop > record + kFrameCells) ktlPopIn(st);
  dropRecord(record);
  st->stackTop = record;
  while (st->stackTop > frame.returnCell + 1) ktlPopIn(st);
  st->currentFrame = st->innermostFrame = frame.parent;
  st->currentStatement = frame.parent ? frame.parent->savedStatement : nullptr;
}

// Counts the scope's frame shape.
__attribute__((noinline)) void recountFrame(ScriptScopePart* p) {
  int32_t locals = 0;
  bool bindings = false;
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&p->locals)); s;
       s = static_cast<ScriptSymbol*>(ringNext(&p->locals, s))) {
    if (isFrameLocal(s->kind)) locals = std::max(locals, s->slot + 1);
    bindings = bindings || ktlIsBindingKind(s->kind);
  }
  p->frameLocals = locals;
  p->frameBindings = bindings ? 1 : 0;
  p->frameAt = p->locals.changes;
  p->frameParams = ringCount(&p->parameters);
  p->frameParamsAt = p->parameters.changes;
  p->frameCounted = 1;
}

// Counts the scope's frame shape unless it is current.  Locals and
// parameter lists have no lock: their change counts are read directly.
inline void countFrame(ScriptScopePart* p) {
  if (!p->frameCounted || p->frameAt != p->locals.changes ||
      p->frameParamsAt != p->parameters.changes)
    recountFrame(p);
}

// The parameters of proc, whose scope part is p.
int32_t declaredParams(ScriptSymbol* proc, ScriptScopePart* p) {
  if (!p) return 0;
  if (proc->kind == kSymModule) return ringCount(&p->parameters);
  countFrame(p);
  return p->frameParams;
}

// part is proc's scope part.
__attribute__((always_inline)) inline void enterFrameOf(ScriptSymbol* proc, ScriptScopePart* part,
                                                        const RingList* args, ScriptValue* ret,
                                                        ScriptThreadState* st) {
  ScriptValue* base = st->stackTop;
  ScriptScopePart* p = proc && proc->kind != kSymModule ? part : nullptr;
  if (p) countFrame(p);
  const ptrdiff_t locals = p ? p->frameLocals : 0;
  ktlStackReserve(locals + kFrameCells, st);
  for (ptrdiff_t i = 0; i < locals; ++i) ktlValInit(base + i);
  st->stackTop += locals;
  ScriptValue* record = st->stackTop;
  st->stackTop += kFrameCells;
  RingList items;
  if (args)
    items = *args;
  else
    ringInit(&items, RING_NOT_OWNER | RING_PREPEND, 0);
  // Every field is given, so that the record is not cleared first.
  auto* f =
      new (record) ScriptFrame{static_cast<ScriptFrame*>(st->currentFrame),
                               proc && proc->owner != proc ? frameOf(proc->owner, st) : nullptr,
                               proc,
                               items,
                               base,
                               ret,
                               st->currentStatement,
                               int16_t(proc && proc->kind != kSymModule ? 1 : 0),
                               0,
                               0,
                               0};
  st->currentFrame = st->innermostFrame = f;
  // The binding locals get their instances once the frame stands, so that
  // a failure leaves it as any error does.
  if (p && p->frameBindings)
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(&p->locals)); s;
         s = static_cast<ScriptSymbol*>(ringNext(&p->locals, s)))
      if (ktlIsBindingKind(s->kind)) ktlBindings()->enterLocal(s, base + s->slot);
}

void enterFrame(ScriptSymbol* proc, const RingList* args, ScriptValue* ret, ScriptThreadState* st) {
  enterFrameOf(proc, ktlScopePart(proc), args, ret, st);
}

// Typed parameters convert their arguments (UNDEFINED ones stay).
void castParameters(ScriptScopePart* p, ScriptFrame* f) {
  for (auto* param = static_cast<ScriptSymbol*>(ringFirst(&p->parameters)); param;
       param = static_cast<ScriptSymbol*>(ringNext(&p->parameters, param))) {
    ScriptValue* cell = f->argTop + param->slot;
    if (!(param->flags & kSymTyped) || param->declaredType == 0 || cell->type == kValUndefined)
      continue;
    if (param->declaredType == kValObject && cell->type == kValObject) {
      if (!ktlObjOfClass(cell->p, param->classSymbol))
        ktlRaiseError(kErrRuntime, "Bad class type used");
      continue;
    }
    ktlValCastChecked(cell, param->declaredType, 1);
  }
}

// The body; with an ONERROR part under a trap of its own, whose error is
// handed to the ONERROR statements in the error object.
void runBodyOf(ScriptSymbol* proc, ScriptScopePart* p, ScriptThreadState* st) {
  auto* f = static_cast<ScriptFrame*>(st->currentFrame);
  // A native routine reads its arguments from the frame and sets the
  // return cell as it likes: the declared type is not forced on it.  A
  // native module's body is its function.
  if (p->native && p->nativeFn) {
    f->flags |= kFrameBodyRunning;
    reinterpret_cast<void (*)()>(p->nativeFn)();
    return;
  }
  if (proc->flags & kSymTypedParams) castParameters(p, f);
  f->flags |= kFrameBodyRunning;
  if (!(proc->flags & kSymHasOnError)) {
    ktlExecList(&p->body, st);
  } else {
    ++st->errorHandlerDepth;
    const int32_t code = ktlGuarded([&] { ktlExecList(&p->body, st); });
    --st->errorHandlerDepth;
    if (code) {
      ktlValClear(&st->spareCell);
      ktlClearTrapCode();
      st->exitKind = 0;
      ktlErrObjSetRethrow(code);
      ktlUnwindTo(f, nullptr, st);
      while (st->stackTop > reinterpret_cast<ScriptValue*>(f) + kFrameCells) ktlPopIn(st);
      if (p->onErrorVar)
        if (ScriptValue* cell = ktlVarCell(p->onErrorVar, st)) {
          ktlValClear(cell);
          if (TKtlError* e = ktlErrObj()) {
            ktlValSet(cell, kValObject, e);
            e->table->addRef(e);
          }
        }
      ktlExecList(&p->errorBody, st);
      if (code == kTrapEnd || code == kTrapExit || code == kTrapEnd2) {
        ktlThrow(code);
        throw XScriptTrap{code};
      }
      ktlErrObjReset();
    }
  }
  if (p->resultType && f->returnCell->type != kValUndefined)
    ktlValCastChecked(f->returnCell, p->resultType, 1);
}

void runBody(ScriptSymbol* proc, ScriptThreadState* st) { runBodyOf(proc, ktlScopePart(proc), st); }

// A call's return cell and the UNDEFINED cells of the parameters the
// caller leaves out; the native depth checked first.
ScriptValue* pushCallBase(ScriptSymbol* proc, int32_t given, ScriptThreadState* st) {
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeLimit()) stackFull();
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  const int32_t declared = declaredParams(proc, ktlScopePart(proc));
  for (int32_t i = given; i < declared; ++i) ktlPushCopyIn(nullptr, st);
  return ret;
}

// Runs the procedure over its pushed arguments; by-reference parameters
// are written back to the argument items when there are any.
// The procedure a call of proc runs: its newest replacement, if any.
ScriptSymbol* replaced(ScriptSymbol* proc) {
  return proc && (proc->flags & kSymReplaced) ? ktlReplacementOf(proc) : proc;
}

// Enters proc's frame over the arguments pushed above ret; the parameters
// they leave out are UNDEFINED cells below them.
__attribute__((always_inline)) inline void enterOverArgs(ScriptSymbol* proc, ScriptScopePart* p,
                                                         const RingList* args, ScriptValue* ret,
                                                         ScriptThreadState* st) {
  const ptrdiff_t given = st->stackTop - ret - 1;
  const ptrdiff_t missing = declaredParams(proc, p) - given;
  if (missing > 0) {
    ScriptValue* first = ret + 1;
    ktlStackReserve(missing, st);
    std::memmove(static_cast<void*>(first + missing), first, size_t(given) * sizeof(ScriptValue));
    for (ptrdiff_t i = 0; i < missing; ++i) ktlValInit(first + i);
    st->stackTop += missing;
  }
  enterFrameOf(proc, p, args, ret, st);
}

void runPushed(ScriptSymbol* proc, const RingList* args, ScriptValue* ret, ScriptThreadState* st) {
  ScriptScopePart* p = ktlScopePart(proc);
  enterFrameOf(proc, p, args, ret, st);
  if (p) runBodyOf(proc, p, st);
  leaveFrame(st, args != nullptr);
}

// Leaves the frames above before and clears the cells above top.
void unwindToMark(ScriptFrame* before, ScriptValue* top, ScriptThreadState* st) {
  st->currentFrame = st->innermostFrame;
  while (st->currentFrame && st->currentFrame != before) {
    ScriptValue* ret = static_cast<ScriptFrame*>(st->currentFrame)->returnCell;
    leaveFrame(st, false);
    while (st->stackTop > ret) ktlPopIn(st);
  }
  while (st->stackTop > top) ktlPopIn(st);
}

// Runs a native call: push pushes the arguments above the call base;
// back sees the frame after the body ran, before it is left.
template <class Push, class Back>
bool callGuarded(ScriptSymbol* proc, int32_t n, Push&& push, Back&& back) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !proc || !st->stackBase) return false;
  proc = replaced(proc);
  auto* before = static_cast<ScriptFrame*>(st->currentFrame);
  ScriptValue* top = st->stackTop;
  const int32_t code = ktlGuarded([&] {
    if (proc->kind == kSymClass || proc->kind == kSymExtClass)
      ktlRaiseError(kErrCreateObject, proc->displayName ? proc->displayName : proc->name);
    ktlValClear(&st->spareCell);
    if (proc->kind != kSymProcedure) return;
    KtlCallNotice notice{kCallStarting, proc, 0};
    ktlHostMsg(kMsgCallNotice, &notice);
    ScriptValue* ret = pushCallBase(proc, n, st);
    push(st);
    enterFrame(proc, nullptr, ret, st);
    if (ktlScopePart(proc)) runBody(proc, st);
    back(static_cast<ScriptFrame*>(st->currentFrame));
    leaveFrame(st, false);
    notice.event = kCallDone;
    ktlHostMsg(kMsgCallNotice, &notice);
    ktlValMoveRaw(st->stackTop - 1, &st->spareCell);
    ktlValInit(--st->stackTop);
  });
  if (code == 0) return true;
  unwindToMark(before, top, st);
  ktlValClear(&st->spareCell);
  st->exitKind = 0;
  return code == kTrapExit || code == kTrapEnd2;
}

// Pushes the (type, value) pairs of args, the first ending on top.
void pushPairs(va_list args, int32_t n, ScriptThreadState* st) {
  ScriptValue* first = st->stackTop;
  for (int32_t i = 0; i < n; ++i) {
    const int type = va_arg(args, int);
    const void* native = va_arg(args, const void*);
    ScriptValue* cell = ktlPushCopyIn(nullptr, st);
    ktlValSet(cell, type, native);
  }
  for (ScriptValue *a = first, *b = st->stackTop - 1; a < b; ++a, --b) {
    ScriptValue t;
    std::memcpy(static_cast<void*>(&t), a, sizeof t);
    std::memcpy(static_cast<void*>(a), b, sizeof t);
    std::memcpy(static_cast<void*>(b), &t, sizeof t);
  }
}

int32_t countPairs(va_list args) {
  int32_t n = 0;
  while (va_arg(args, int) != kCallArgsEnd) {
    (void)va_arg(args, const void*);
    ++n;
  }
  return n;
}

bool callPairs(ScriptSymbol* proc, va_list args) {
  va_list counting;
  va_copy(counting, args);
  const int32_t n = countPairs(counting);
  va_end(counting);
  return callGuarded(
      proc, n, [&](ScriptThreadState* st) { pushPairs(args, n, st); }, [](ScriptFrame*) {});
}

}  // namespace

bool ktlCallProcV(ScriptSymbol* proc, ...) {
  va_list args;
  va_start(args, proc);
  const bool ok = callPairs(proc, args);
  va_end(args);
  return ok;
}

bool ktlCallProcByNameV(const char* name, ...) {
  va_list args;
  va_start(args, name);
  const bool ok = callPairs(ktlFindProc(name), args);
  va_end(args);
  return ok;
}

bool ktlCallProcCells(ScriptSymbol* proc, const ScriptValue* cells, int32_t n) {
  return ktlCallProcCellsRef(proc, const_cast<ScriptValue*>(cells), n, nullptr);
}

bool ktlCallProcCellsRef(ScriptSymbol* proc, ScriptValue* cells, int32_t n, const uint8_t* byRef) {
  if (n < 0 || (n > 0 && !cells)) return false;
  return callGuarded(
      proc, n,
      [&](ScriptThreadState* st) {
        for (int32_t i = 0; i < n; ++i) ktlPushCopyIn(&cells[i], st);
      },
      [&](ScriptFrame* f) {
        // cells[i] was pushed i-th: it is argument n - 1 - i.
        for (int32_t i = 0; byRef && f && i < n; ++i)
          if (byRef[i] & 1) {
            ScriptValue* arg = f->argTop - n + i;
            if (arg == &cells[i]) continue;
            ktlValClear(&cells[i]);
            ktlValCopy(arg, &cells[i]);
          }
      });
}

namespace {

// Converts cell in place without reporting: a conversion that fails, also
// one that would raise an error, answers false.
bool castSilently(ScriptValue* cell, int type) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return false;
  bool ok = false;
  ++st->silentErrorDepth;
  const int32_t code = ktlGuarded([&] { ok = ktlValCast(cell, type); });
  --st->silentErrorDepth;
  if (code) ktlClearTrapCode();
  return ok && code == 0;
}

// Stores value into the global variable s: refused (false) for a constant
// or a value that does not convert to its declared type or class.
bool setGlobal(ScriptSymbol* s, const ScriptValue* value) {
  if (s->flags & kSymConstant) return false;
  ScriptValue v;
  ktlValInit(&v);
  ktlValCopy(value, &v);
  bool ok = true;
  if ((s->flags & kSymTyped) && s->declaredType != 0 && v.type != kValUndefined) {
    if (s->declaredType == kValObject && v.type == kValObject && s->classSymbol)
      ok = ktlObjOfClass(v.p, s->classSymbol);
    else
      ok = castSilently(&v, s->declaredType);
  }
  if (ok) {
    ScriptValue* target = ktlGlobalCell(s);
    ok = target != nullptr;
    if (ok) {
      ktlValClear(target);
      ktlValMoveRaw(&v, target);
      ktlValInit(&v);
    }
  }
  ktlValClear(&v);
  return ok;
}

}  // namespace

bool ktlSymAccess(ScriptSymbol* s, int32_t op, ScriptValue* cells, int32_t count, ScriptValue* cell,
                  const uint8_t* byRef) {
  ScriptThreadState* st = ktlThreadState();
  bool ok = true;
  if (!s) {
    ok = false;
  } else if (s->kind == kSymGlobalVar) {
    if (op == kSymGet || op == kSymGetCall) {
      ScriptValue* v = ktlGlobalCell(s);
      ok = v && cell;
      if (ok) {
        ktlValClear(cell);
        ktlValCopy(v, cell);
      }
    } else if (op == kSymPut) {
      ok = cell && setGlobal(s, cell);
    } else {
      ok = false;
    }
  } else if (s->kind == kSymProcedure || s->kind == kSymClass || s->kind == kSymExtClass) {
    ok = (op == kSymCall || op == kSymGetCall) && ktlCallProcCellsRef(s, cells, count, byRef);
    if (ok && cell && st) {
      ktlValClear(cell);
      ktlValCopy(&st->spareCell, cell);
    }
  }
  if (st) ktlValClear(&st->spareCell);
  return ok;
}

ScriptSymbol* ktlFindProc(const char* name) {
  if (!name) return nullptr;
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ScriptSymbol* s = ktlFindSymbol(upper.c_str(), nullptr);
  return s && s->kind == kSymProcedure ? s : nullptr;
}

ScriptSymbol* ktlFindCallerProc(const char* name) {
  ScriptThreadState* st = ktlThreadState();
  if (!name || !st) return nullptr;
  const auto* stmt = static_cast<const ScriptStmt*>(st->currentStatement);
  ScriptSymbol* module = stmt ? stmt->scope : nullptr;
  for (int hops = 0; module && module->kind != kSymModule && hops < 64; ++hops)
    module = module->owner;
  if (!module) module = reinterpret_cast<ScriptSymbol*>(ktlCurModule());
  ScriptSymbol* s = ktlFindSymbolEx(name, module, true, nullptr);
  return s && s->kind == kSymProcedure ? s : nullptr;
}

bool ktlObjOfClass(void* object, const ScriptSymbol* cls) {
  if (!cls || !object) return true;
  // An instance of a derived class is of its bases too.
  if (ktlClassOfInstance(object)) return ktlInstanceOfClass(object, cls);
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 11, t ? t->className : nullptr) &&
      strcasecmp(t->className(object), cls->name) == 0)
    return true;
  void* data = nullptr;
  return extObjStrucField(cls->displayName ? cls->displayName : cls->name, object, &data) !=
         nullptr;
}

int ktlRequestExit(int32_t mode) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  st->exitKind = mode;
  return ktlHostMsg(kMsgExitRequest, &st->exitKind);
}

namespace {

// File and Record variables are the interpreter's own (ktlbtvar.h).
const KtlBindingTable defaultBindings = {
    [](ScriptSymbol* s, ScriptValue* c) {
      ktlIsBtVarKind(s->kind) ? ktlBtVarEnter(s, c) : ktlBindingNotSupported(s);
    },
    [](ScriptSymbol* s, ScriptValue* c) {
      ktlIsBtVarKind(s->kind) ? ktlBtVarEnter(s, c) : ktlBindingNotSupported(s);
    },
    [](ScriptSymbol* s, ScriptValue* c, ScriptSelector* sel, ScriptValue* out) {
      ktlIsBtVarKind(s->kind) ? ktlBtVarRead(s, c, sel, out) : ktlBindingNotSupported(s);
    },
    [](ScriptSymbol* s, ScriptValue* c, ScriptSelector* sel, ScriptValue* v) {
      ktlIsBtVarKind(s->kind) ? ktlBtVarWrite(s, c, sel, v) : ktlBindingNotSupported(s);
    },
};
const KtlBindingTable* bindings = &defaultBindings;

}  // namespace

const KtlBindingTable* ktlBindings() { return bindings; }
void ktlSetBindings(const KtlBindingTable* table) { bindings = table ? table : &defaultBindings; }

bool ktlIsBindingKind(int kind) {
  return kind == kSymFile || kind == kSymRecord || kind == kSymArray || kind == kSymTxtFile ||
         kind == kSymDbfFile;
}

void ktlBindingNotSupported(const ScriptSymbol* s) {
  char text[64];
  std::snprintf(text, sizeof text, "%s variable not supported", ktlSymKindText(s->kind));
  ktlRaiseError(kErrRuntime, text);
  ktlThrow(kTrapRuntimeError);
  throw XScriptTrap{kTrapRuntimeError};
}

ScriptValue* ktlStackReserve(ptrdiff_t n, ScriptThreadState* st) {
  if (!st || !st->stackBase || n < 0 || st->stackTop + n > st->stackBase + st->stackCapacity)
    stackFull();
  return st->stackTop;
}

ScriptValue* ktlPushCopyOut(const ScriptValue* cell, ScriptThreadState* st) {
  ScriptValue* top = ktlStackReserve(1, st);
  // An OBJECT's copy is its bytes and one more reference, as the type's
  // own copy makes it.
  if (cell && (ktlValIsPlain(cell->type) || cell->type == kValObject)) {
    std::memcpy(static_cast<void*>(top), cell, sizeof *top);
    if (cell->type == kValObject && top->p) ktlObjAddRef(top->p);
  } else {
    ktlValInit(top);
    if (cell) ktlValCopy(cell, top);
  }
  st->stackTop = top + 1;
  return top;
}

ScriptValue* ktlPushCopy(const ScriptValue* cell) { return ktlPushCopyIn(cell, ktlThreadState()); }

void ktlPop() { ktlPopIn(ktlThreadState()); }

ScriptValue* ktlVarCell(const ScriptSymbol* local, ScriptThreadState* st) {
  ScriptFrame* f = local ? frameOf(local->owner, st) : nullptr;
  return f ? f->argTop + local->slot : nullptr;
}

void ktlCallScript(ScriptCallDesc* call, ScriptThreadState* st) {
  ScriptSymbol* proc = replaced(call->procedure);
  ScriptValue* ret = pushCallBase(proc, ringCount(&call->args), st);
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&call->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&call->args, a)))
    ktlEvalExpr(a->expr, st);
  runPushed(proc, &call->args, ret, st);
}

void* ktlThisObject(ScriptThreadState* st) {
  ScriptFrame* f = ktlCurFrame(st);
  auto inClass = [](const ScriptFrame* g) {
    const auto* stmt = static_cast<const ScriptStmt*>(g->savedStatement);
    return stmt && stmt->scope && stmt->scope->kind == kSymClass;
  };
  while (f && f->level > 0 && !inClass(f)) f = f->staticLink;
  if (!f || f->argTop <= f->returnCell + 1) return nullptr;
  const ScriptValue* top = f->argTop - 1;
  return top->type == kValObject ? top->p : nullptr;
}

void ktlNewObject(ScriptCallDesc* call, bool creating, ScriptThreadState* st) {
  ScriptSymbol* cls = call->procedure;
  const char* name = cls->displayName ? cls->displayName : cls->name;
  void* object = creating ? selfInfoCreate(cls) : ktlThisObject(st);
  if (!object) {
    ktlRaiseError(kErrCreateObject, name);
    ktlPushCopyIn(nullptr, st);
    return;
  }
  ScriptValue* ret = pushCallBase(cls, ringCount(&call->args) + 1, st);
  // A new object's one reference is the call's result from the start.
  if (creating) ktlValSet(ret, kValObject, object);
  for (auto* a = static_cast<ScriptArg*>(ringFirst(&call->args)); a;
       a = static_cast<ScriptArg*>(ringNext(&call->args, a)))
    ktlEvalExpr(a->expr, st);
  ScriptValue* self = ktlPushCopyIn(nullptr, st);
  ktlValSet(self, kValObject, object);
  if (const ExtObjTable* t = ktlObjTable(object); ktlObjHas(t, 1, t->addRef)) t->addRef(object);
  enterFrame(cls, &call->args, ret, st);
  auto* f = static_cast<ScriptFrame*>(st->currentFrame);
  f->flags |= kFrameObjectPassed;
  f->hiddenOffset = -1;
  if (ktlScopePart(cls)) runBody(cls, st);
  leaveFrame(st, true);
  if (!creating || ret->type != kValObject || !ret->p) return;
  if (const ExtObjTable* t = ktlObjTable(ret->p); ktlObjHas(t, 17, t->message))
    t->message(ret->p, kObjMsgFinalise2, nullptr);
}

void ktlEnterArgsFrame(ScriptValue* ret, ScriptThreadState* st) {
  enterFrame(nullptr, nullptr, ret, st);
  static_cast<ScriptFrame*>(st->currentFrame)->flags |= kFrameNativeArgs;
}

void ktlLeaveFrame(ScriptThreadState* st) { leaveFrame(st, false); }

int32_t ktlFrameArgCount(ScriptThreadState* st) {
  ScriptFrame* f = ktlCurFrame(st);
  return f ? int32_t(f->argTop - f->returnCell - 1) : 0;
}

ScriptValue* ktlFrameArg(int32_t i, ScriptThreadState* st) {
  ScriptFrame* f = ktlCurFrame(st);
  return f && i >= 0 && i < ktlFrameArgCount(st) ? f->argTop - 1 - i : nullptr;
}

void ktlCallWithCells(ScriptSymbol* proc, const ScriptValue* const* cells, int32_t n,
                      ScriptThreadState* st) {
  proc = replaced(proc);
  ScriptValue* ret = pushCallBase(proc, n, st);
  for (int32_t i = 0; i < n; ++i) ktlPushCopyIn(cells[i], st);
  runPushed(proc, nullptr, ret, st);
}

void ktlRecall(ScriptSymbol* proc, int32_t extra, ScriptThreadState* st) {
  ScriptFrame* f = ktlCurFrame(st);
  if (!f || !proc) return;
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeLimit()) stackFull();
  const ScriptFrame old = *f;
  // The frame's temporaries, its record and its locals go; so do extra
  // cells of its arguments, from the top.
  auto* record = reinterpret_cast<ScriptValue*>(f);
  while (st->stackTop > record + kFrameCells) ktlPopIn(st);
  dropRecord(record);
  st->stackTop = record;
  while (st->stackTop > old.argTop) ktlPopIn(st);
  for (int32_t i = 0; i < extra && st->stackTop > old.returnCell + 1; ++i) ktlPopIn(st);
  st->currentFrame = st->innermostFrame = old.parent;
  ScriptScopePart* p = ktlScopePart(proc);
  enterOverArgs(proc, p, &old.args, old.returnCell, st);
  auto* g = static_cast<ScriptFrame*>(st->currentFrame);
  g->flags = old.flags;
  g->droppedArgs = old.droppedArgs;
  g->hiddenOffset = old.hiddenOffset;
  if (p) runBodyOf(proc, p, st);
}

void ktlRunMember(ScriptSymbol* method, const RingList* args, ScriptValue* ret,
                  ScriptThreadState* st) {
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeLimit()) stackFull();
  ScriptScopePart* p = ktlScopePart(method);
  enterOverArgs(method, p, args, ret, st);
  static_cast<ScriptFrame*>(st->currentFrame)->flags = kFrameNativeArgs | kFrameMemberArgs;
  if (p) runBodyOf(method, p, st);
  leaveFrame(st, false);
}

bool ktlRecallGuarded(ScriptSymbol* proc, int32_t extra) {
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  if (!f || !proc) return false;
  ScriptFrame* parent = f->parent;
  ScriptValue* ret = f->returnCell;
  const int32_t code = ktlGuarded([&] { ktlRecall(proc, extra, st); });
  if (code == 0 || code == kTrapExit || code == kTrapEnd2) return true;
  // The frames the call left go; a frame without procedure over the same
  // return cell stands where the native entry's frame was, for its caller
  // to leave.
  unwindToMark(parent, ret + 1, st);
  ktlValClear(ret);
  ktlValClear(&st->spareCell);
  st->exitKind = 0;
  enterFrame(nullptr, nullptr, ret, st);
  ktlClearTrapCode();
  return false;
}

bool ktlRunProcByName(const char* name) { return ktlRecallGuarded(ktlFindProc(name), 0); }

intptr_t ktlCallWithTextArg(KtlTextArgFn function, void* value) {
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  if (!f || !function) return 0;
  const ScriptValue* text = ktlFrameArg(1, st);
  const bool given = text && text->type == kValString && text->s;
  const std::string copy = given ? text->s : "";
  // A native entry has no locals, so the record stands right above its
  // arguments and argument 0 is the top one: it goes, cleared, below the
  // record, and leaving the frame pops it with the rest.
  if (ScriptValue* first = ktlFrameArg(0, st)) {
    ktlValClear(first);
    --f->argTop;
    ++f->droppedArgs;
  }
  intptr_t answer = 0;
  const int32_t code = ktlGuarded([&] { answer = function(value, given ? copy.c_str() : nullptr); });
  if (code != 0) ktlThrow(code);
  return answer;
}

void ktlPushBaseFrame(ScriptThreadState* st) {
  ScriptValue* ret = ktlPushCopyIn(nullptr, st);
  enterFrame(nullptr, nullptr, ret, st);
}

void ktlUnwindTo(ScriptFrame* frame, ScriptValue* cell, ScriptThreadState* st) {
  if (!st) return;
  st->currentFrame = st->innermostFrame;
  if (!st->currentFrame) {
    ScriptValue* floor = cell ? cell + 1 : st->stackBase;
    while (st->stackTop > floor) ktlPopIn(st);
    return;
  }
  while (st->currentFrame && st->currentFrame != frame) {
    auto* f = static_cast<ScriptFrame*>(st->currentFrame);
    ScriptValue* ret = f->returnCell;
    leaveFrame(st, false);
    while (st->stackTop > ret) ktlPopIn(st);
  }
  if (!frame) {
    ScriptValue* floor = cell ? cell + 1 : st->stackBase;
    while (st->stackTop > floor) ktlPopIn(st);
  }
}

void ktlInitGlobals(ScriptModule* m) {
  if (!m) return;
  for (RingList* list : {&m->globals, &m->scope.locals})
    for (auto* s = static_cast<ScriptSymbol*>(ringFirst(list)); s;
         s = static_cast<ScriptSymbol*>(ringNext(list, s))) {
      if (ktlIsBindingKind(s->kind)) ktlBindings()->startGlobal(s, &s->value);
      if (KtlGlobalConverter convert = ktlGlobalConverterOf(s)) convert(s);
    }
}

int ktlRunModuleBody(ScriptModule* m, ScriptThreadState* st) {
  if (!m || !st) return 1;
  if (m->initialised) return 0;
  if (ktlHostMsg(kMsgModuleBodyStart, const_cast<char*>(m->head.name)) != 0) return 1;
  auto* before = static_cast<ScriptFrame*>(st->currentFrame);
  ScriptValue* top = st->stackTop;
  const int32_t code = ktlGuarded([&] {
    m->initialised = 1;
    ktlInitGlobals(m);
    ScriptCallDesc call{&m->head, {}};
    ringInit(&call.args, RING_NOT_OWNER | RING_PREPEND, 0);
    ktlCallScript(&call, st);
    if (st->stackTop[-1].type == kValString) ktlHostMsg(kMsgModuleResult, st->stackTop[-1].s);
    ktlPopIn(st);
  });
  const bool ended = code == 0 || code == kTrapExit || code == kTrapEnd2;
  if (code) {
    unwindToMark(before, top, st);
    ktlValClear(&st->spareCell);
    st->exitKind = 0;
    if (!ended) m->initialised = 0;
  }
  uint8_t flag = ended ? 1 : 0;
  ktlHostMsg(kMsgModuleBodyEnd, &flag);
  return code == 0 || code == kTrapExit ? 0 : 1;
}

bool ktlRunModules(bool finish, ScriptThreadState* st) {
  if (!st || !st->running) return false;
  ktlHostMsg(kMsgModulesStart, nullptr);
  bool all = true;
  for (auto* m = static_cast<ScriptModule*>(ringFirst(&st->modules)); m && all;
       m = static_cast<ScriptModule*>(ringNext(&st->modules, m)))
    all = ktlRunModuleBody(m, st) == 0;
  ktlHostMsg(kMsgModulesEnd, nullptr);
  if (finish) ktlRunFinish(all ? 1 : 0);
  return all;
}
