/*
 * Carries out script built-ins that read the caller's parameters, run macros, expressions and
 * modules, and reach an object's members by name. A built-in takes its arguments through the
 * ktlArg helpers and leaves its answer in the return cell. It runs in a frame of its own, so
 * caller scope and caller parameters are looked up from the parent frame on. Calls that can fail
 * midway run guarded: frames, stack cells and trees are put back first, and the trap is thrown
 * again last. Macro replacements live in one locked table keyed by thread state, which
 * ktlBiReplaceMacro changes and ktlReplacementOf reads.
 */
#include "ktl/ktlbicall.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsysservice.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlweakref.h"

namespace {

// Runtime error numbers raised here. kErrRuntime carries a free text, either a built-in's name or
// the script's own message; the property, method and object errors carry the name that failed.
constexpr int32_t kErrRuntime = 42;
constexpr int32_t kErrRethrow = 63;
constexpr int32_t kErrSetProp = 57;
constexpr int32_t kErrGetProp = 58;
constexpr int32_t kErrMethod = 59;
constexpr int32_t kErrCreateObject = 56;
// The object's own initialisation member.
constexpr int32_t kMemberInit = -3;
constexpr int32_t kStepInto = 2;
// The member every enumerable object answers with its enumerator.
constexpr int32_t kMemberCreateEnum = -4;
constexpr int kMsgExitText = 19;
// Either bit is enough for ktlBiIsOutParm to answer true.
constexpr int32_t kOutFlags = 1024 | 8192;

ScriptThreadState* st() { return ktlThreadState(); }

// Counts the built-in's own frame too: a built-in called from a procedure that another procedure
// called gives 3.
int32_t frameDepth() {
  int32_t n = 0;
  for (ScriptFrame* f = ktlCurFrame(st()); f; f = f->parent) ++n;
  return n;
}

// The frame level of the arguments asked for: the caller's (1), or with
// outer given and a caller's caller present, that one's (2).
int32_t callerLevel(int32_t outerArg) {
  // Three frames are the built-in, its caller and the caller's caller, the least for which level 2
  // exists. The outer argument counts by being present, whatever its value; with only two frames
  // the level falls back to 1.
  return ktlParmCount() > outerArg && frameDepth() >= 3 ? 2 : 1;
}

// The module of the script code that called the built-in.
ScriptSymbol* callerScope() {
  // The search starts at the parent because the current frame is the built-in's own. Frames
  // without a procedure are passed over, and null comes back when none has one.
  ScriptFrame* f = ktlCurFrame(st());
  for (f = f ? f->parent : nullptr; f; f = f->parent)
    if (f->procedure) return f->procedure;
  return nullptr;
}

// Climbs the owner links. A module answers itself; null, or a chain that ends without a module,
// gives null.
ScriptSymbol* moduleOf(ScriptSymbol* s) {
  while (s && s->kind != kSymModule) s = s->owner;
  return s;
}

// Exit kinds of the script codes 0 (or none), 1 and 2; 0 for others.
int32_t exitKind(int32_t argument) {
  const ScriptValue* cell = ktlArg(argument);
  if (cell->type == kValUndefined) return 1;
  // An argument that is not a whole number becomes -1 and so kind 0. Codes map 0 to 1, 1 to 2 and
  // 2 to 4, while 3 gives 0.
  const int32_t code = ktlArgWhole(argument, -1);
  return code == 0 ? 1 : code == 1 ? 2 : code == 2 ? 4 : 0;
}

// Argument 0 as an object. A null result means error 42 has already been raised with the
// built-in's name, so callers must not raise a second one.
void* objectArg(const char* builtin) {
  const ScriptValue* cell = ktlArg(0);
  if (cell->type != kValObject || !cell->p) {
    ktlRaiseError(kErrRuntime, builtin);
    return nullptr;
  }
  return cell->p;
}

// The call's arguments from first on, last first, as the call helpers
// take them.
std::vector<ScriptValue> argsFrom(int32_t first) {
  // With four arguments and first = 1 the cells hold arguments 3, 2, 1 in that order. They are
  // copies owned by the caller, who must pass them to clearAll; the vector's destructor does not
  // release script values. A first at or past the count gives an empty vector.
  std::vector<ScriptValue> cells;
  for (int32_t i = ktlParmCount() - 1; i >= first; --i) {
    ScriptValue c;
    ktlValInit(&c);
    ktlValCopy(ktlArg(i), &c);
    cells.push_back(c);
  }
  return cells;
}

void clearAll(std::vector<ScriptValue>& cells) {
  for (ScriptValue& c : cells) ktlValClear(&c);
}

// Calls the member by id with the arguments from first on: the object's
// answer; the result goes to the return cell.
int32_t callMember(void* object, int32_t id, int32_t first) {
  // An answer of -1 is what the callers take as "no such member". The return cell is set even
  // then, so a caller that goes on to answer something else must do so afterwards. The argument
  // copies and the local result are released on both outcomes.
  std::vector<ScriptValue> cells = argsFrom(first);
  ScriptValue result;
  ktlValInit(&result);
  const int32_t answer = extObjInvoke(object, id, 0, int32_t(cells.size()), cells.data(), &result,
                                      nullptr);
  ktlSetRetCell(&result);
  ktlValClear(&result);
  clearAll(cells);
  return answer;
}

// A null name becomes the empty string. The cast to unsigned char is needed because std::toupper
// is undefined for negative char values.
std::string upperOf(const char* name) {
  std::string upper(name ? name : "");
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return upper;
}

// ExecMacro's target: true when a call was made; its result in the return
// cell when keep is set.
bool execTarget(bool keep) {
  // The target may be a procedure name, a procedure reference or a method reference. A method
  // reference goes through callMember, which fills the return cell whatever keep says;
  // ktlBiExecMacro then puts its boolean there.
  const ScriptValue* target = ktlArg(0);
  ScriptSymbol* proc = nullptr;
  if (target->type == kValString && target->s) {
    proc = ktlFindSymbol(upperOf(target->s).c_str(), callerScope());
  } else if (target->type == kValProcRef) {
    proc = static_cast<ScriptSymbol*>(target->p);
  } else if (target->type == kValMethodRef) {
    void* object = target->ref.a;
    // The member id travels inside the pointer field, so this cast must mirror the one in
    // ktlBiR2M.
    const int32_t id = int32_t(reinterpret_cast<intptr_t>(target->ref.b));
    return object && callMember(object, id, 1) != -1;
  }
  // A name can resolve to a symbol of another kind, and an unknown name gives null; both end as
  // "no call made" without an error.
  if (!proc || proc->kind != kSymProcedure) return false;
  std::vector<ScriptValue> cells = argsFrom(1);
  const bool ran = ktlCallProcCells(proc, cells.data(), int32_t(cells.size()));
  clearAll(cells);
  // The procedure's result arrives in the state's spare cell. It must be handed on before the
  // clear below, which runs in either case so that no value lingers there.
  if (ran && keep) ktlSetRetCell(&st()->spareCell);
  ktlValClear(&st()->spareCell);
  return ran;
}

// The error a load group's run ended with, held while the group unloads
// what it brought in (which clears the error object) and put back after.
struct HeldError {
  // The host procedure and handle that were in place before; holdError forwards to them and
  // loadPassingErrors puts them back.
  ScriptHostProc proc;
  void* handle;
  // 0 while nothing is held; once set, later messages no longer change it.
  int32_t trap;
  TKtlError error;
  // A separate copy of the error's value, since the plain structure assignment to error does not
  // give the held record a value of its own.
  ScriptValue err;
};

// Stands between the group and the host: the trap code of message 21, or
// a module body that ended with a runtime error (message 106 with 0), is
// held with the error object as it is then.
int holdError(int code, void* data, void* handle) {
  auto* held = static_cast<HeldError*>(handle);
  const TKtlError* e = ktlErrObj();
  // Message 21 brings the trap code itself. Message 106 brings only a byte, and 0 there counts as
  // a runtime error only if the error object has a code.
  int32_t trap = 0;
  if (code == kMsgUnhandledExit && data) trap = *static_cast<int32_t*>(data);
  if (code == kMsgModuleBodyEnd && data && !*static_cast<uint8_t*>(data) && e && e->code)
    trap = kTrapRuntimeError;
  // Only the first trap is kept, together with the error object at that moment, so later messages
  // during unloading cannot overwrite it.
  if (trap && !held->trap) {
    held->trap = trap;
    if (e) {
      held->error = *e;
      ktlValCopy(&e->err, &held->err);
    }
  }
  // The message is passed on whether or not something was held, so the outer host still hears
  // everything; without one the answer is 0.
  return held->proc ? held->proc(code, data, held->handle) : 0;
}

// Runs load with the host filter in place; a runtime error of the run is
// made the current error again and passed on to the next outer trap.
template <class Load>
uint8_t loadPassingErrors(Load&& load) {
  ScriptThreadState* s = st();
  // Remembers the current host so that the filter can forward to it. Nested runs chain this way,
  // each filter calling the one outside it.
  HeldError held{s->hostProc, s->hostHandle, 0, {}, {}};
  ktlValInit(&held.err);
  s->hostProc = holdError;
  s->hostHandle = &held;
  const uint8_t loaded = load();
  // The host must be put back before this function ends, because the handle points at the local
  // held record.
  s->hostProc = held.proc;
  s->hostHandle = held.handle;
  // Traps other than a runtime error, such as an exit, are not thrown again from here; the caller
  // just gets load's answer.
  if (held.trap != kTrapRuntimeError) {
    ktlValClear(&held.err);
    return loaded;
  }
  // The fields are copied one by one so that err can be treated apart: its old value is cleared
  // first and the held one copied in, leaving held.err to be released on its own below.
  if (TKtlError* e = ktlErrObj()) {
    e->code = held.error.code;
    e->line = held.error.line;
    e->column = held.error.column;
    e->flag = held.error.flag;
    e->extraCode1 = held.error.extraCode1;
    e->extraCode2 = held.error.extraCode2;
    e->rethrow = held.error.rethrow;
    std::memcpy(e->moduleBuf, held.error.moduleBuf, sizeof e->moduleBuf);
    std::memcpy(e->textBuf, held.error.textBuf, sizeof e->textBuf);
    std::memcpy(e->extraBuf, held.error.extraBuf, sizeof e->extraBuf);
    ktlValClear(&e->err);
    ktlValCopy(&held.err, &e->err);
  }
  ktlValClear(&held.err);
  // Thrown last, after the host is restored and the held value released.
  ktlThrow(kTrapRuntimeError);
  return 0;
}

// A global procedure of the caller's scope by name, else null.
ScriptSymbol* globalProc(const char* name) {
  if (!name) return nullptr;
  ScriptSymbol* s = ktlFindSymbol(upperOf(name).c_str(), callerScope());
  // The owner must be the module itself, so a procedure nested in another symbol, such as a class,
  // is refused.
  return s && s->kind == kSymProcedure && s->owner && s->owner->kind == kSymModule ? s : nullptr;
}

// A procedure by its module's name and its own.
using ProcName = std::pair<std::string, std::string>;
// Names are used instead of symbol pointers so that a stored entry never points into a module that
// has since been unloaded; loadedProc looks the symbol up afresh.
ProcName procName(ScriptSymbol* proc) {
  ScriptSymbol* m = moduleOf(proc);
  return {m && m->name ? m->name : "", proc->name ? proc->name : ""};
}

// The replacement stacks of every state, newest last.
struct Replacements {
  // Guards stacks, which all thread states share although each key belongs to one state.
  std::mutex lock;
  std::map<std::pair<ScriptThreadState*, ProcName>, std::vector<ProcName>> stacks;
};
Replacements& replacements() {
  static Replacements r;
  return r;
}

// The procedure of that name in the loaded module of that name, or null.
ScriptSymbol* loadedProc(const ProcName& name) {
  // A module and its symbol are taken to share one address; ktlBiModuleFileName relies on the same
  // in the other direction.
  auto* m = reinterpret_cast<ScriptSymbol*>(ktlFindModule(name.first.c_str()));
  ScriptSymbol* s = m ? ktlFindInScope(m, name.second.c_str(), false) : nullptr;
  return s && s->kind == kSymProcedure ? s : nullptr;
}

// The procedure a module run calls after loading, looked up in the module
// loaded.
struct ModuleEntry {
  const char* module;
  const char* procedure;
};

// Called back by the module runners with the ModuleEntry as host, while the module is still
// loaded. It takes no arguments for the procedure and drops its result.
void runEntry(void* host) {
  const auto* entry = static_cast<const ModuleEntry*>(host);
  const std::string upper = upperOf(entry->procedure);
  ScriptSymbol* scope = reinterpret_cast<ScriptSymbol*>(ktlFindModule(entry->module));
  ScriptSymbol* proc = scope ? ktlFindSymbol(upper.c_str(), scope) : nullptr;
  // The symbol search may end outside the module, so a procedure found elsewhere is rejected with
  // error 42 instead of being run.
  if (!proc || proc->kind != kSymProcedure || moduleOf(proc) != scope) {
    ktlRaiseError(kErrRuntime, entry->procedure);
    return;
  }
  ScriptThreadState* s = st();
  // Frame and stack top are recorded before the call; afterwards both are brought back to these
  // marks, on success as well as on a trap.
  auto* before = static_cast<ScriptFrame*>(s->currentFrame);
  ScriptValue* top = s->stackTop;
  // The frames of a failed call go before the group unloads their module.
  const int32_t code = ktlGuarded([&] { ktlCallWithCells(proc, nullptr, 0, s); });
  ktlUnwindTo(before, nullptr, s);
  while (s->stackTop > top) ktlPopIn(s);
  // The trap goes on only once frames and stack are back in order.
  if (code) ktlThrow(code);
}

}  // namespace

// Any argument at all asks for the outer level, as callerLevel(0) tests only for a count above 0.
void ktlBiParmCount() { ktlRetInt(ktlParmCountOuter(callerLevel(0))); }

// Argument 0 is the index, argument 1 the variable to fill, and a third argument selects the outer
// level. On failure the answer is false.
void ktlBiGetParm() {
  const int32_t level = callerLevel(2);
  const int32_t i = ktlArgWhole(0, -1);
  ScriptValue* cell = nullptr;
  // A missing or non-whole index becomes -1 and fails the first test. With three parameters the
  // indexes 0 to 2 pass; 3 is refused before any lookup.
  bool ok = i >= 0 && i < ktlParmCountOuter(level) && ktlGetParmOuter(level, i, &cell) && cell;
  if (ok) {
    // The value is copied out before argument 1 is written, so source and destination may be the
    // same variable.
    ScriptValue copy;
    ktlValInit(&copy);
    ktlValCopy(cell, &copy);
    ok = ktlSetParm(1, &copy) != 0;
    ktlValClear(&copy);
  }
  ktlRetBool(ok);
}

void ktlBiSetParm() {
  const int32_t level = callerLevel(2);
  const int32_t i = ktlArgWhole(0, -1);
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(ktlArg(1), &copy);
  // Only negative indexes are refused here; the upper bound is left to ktlSetParmOuter, whose 0
  // becomes false.
  const bool ok = i >= 0 && ktlSetParmOuter(level, i, &copy) != 0;
  ktlValClear(&copy);
  ktlRetBool(ok);
}

// Looks at the direct caller's parameters only; there is no outer level here.
void ktlBiIsOutParm() { ktlRetBool((ktlIsOutParmOuter(1, ktlArgWhole(0, -1)) & kOutFlags) != 0); }

void ktlBiExecMacro() { ktlRetBool(execTarget(false)); }

// Leaves the target's own result as the answer and adds no boolean, so a script cannot tell from
// this that no call was made.
void ktlBiExecMacro2() { execTarget(true); }

void ktlBiCallR2M() {
  const ScriptValue* r2m = ktlArg(0);
  if (r2m->type != kValMethodRef || !r2m->ref.a) {
    ktlRaiseError(kErrRuntime, "CallR2M");
    return;
  }
  void* object = r2m->ref.a;
  const int32_t id = int32_t(reinterpret_cast<intptr_t>(r2m->ref.b));
  // Arguments from 1 on belong to the method, as argument 0 is the reference itself.
  if (callMember(object, id, 1) == -1) {
    const ExtObjTable* t = ktlObjTable(object);
    // An object whose table has no class name entry is reported with an empty class name.
    const char* cls = ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(object) : "";
    ktlRaiseError(kErrMethod, "%s, Method %ld", cls, long(id));
  }
}

// An unsuitable argument or an unknown name ends quietly, with no reference put in the return
// cell.
void ktlBiR2M() {
  const ScriptValue* cell = ktlArg(0);
  const char* name = ktlArgText(1);
  if (cell->type != kValObject || !cell->p || !name) return;
  const int32_t id = extObjFindId(cell->p, name);
  if (id == -1) return;
  ScriptValue ref;
  ktlValInit(&ref);
  ref.type = kValMethodRef;
  ref.ref.a = cell->p;
  ref.ref.b = reinterpret_cast<void*>(intptr_t(id));
  ktlSetRetCell(&ref);
}

void ktlBiRunError() {
  const char* text = ktlArgText(0);
  // Without a text, error 63 is raised and the error object is left untouched; it is reset only
  // when a new error is built below.
  if (!text) {
    ktlRaiseError(kErrRethrow);
    return;
  }
  // The reset comes before the error value is stored, as it would otherwise wipe it.
  ktlErrObjReset();
  if (ktlParmCount() > 1 && ktlArg(1)->type != kValUndefined) ktlErrObjSetErrValue(ktlArg(1));
  // A level below 0 is treated as 0, so -3 raises at the same place as no level at all.
  const int32_t level = ktlArgWhole(2, 0);
  ktlRaiseErrorAt(level > 0 ? level : 0, kErrRuntime, text);
}

void ktlBiExit() {
  // A code such as 3 gives kind 0 and sends no request, yet the script is still ended by the trap
  // below.
  if (const int32_t kind = exitKind(0)) ktlRequestExit(kind);
  if (const char* text = ktlArgText(1)) ktlHostMsg(kMsgExitText, const_cast<char*>(text));
  // The error object is emptied so that the exit does not carry an earlier error along; the throw
  // must stay last.
  ktlErrObjReset();
  ktlThrow(kTrapExit);
}

void ktlBiSetExitFlag() {
  // Only the host hears the kind: the run goes on.  A code other than 0, 1
  // or 2 sends nothing, so the host gets no kind it cannot read.
  int32_t kind = exitKind(0);
  if (kind) ktlHostMsg(kMsgExitRequest, &kind);
}

void ktlBiGenSetProp() {
  const ScriptValue* cell = ktlArg(0);
  const char* name = ktlArgText(1);
  if (cell->type != kValObject || !cell->p || !name) {
    ktlRaiseError(kErrRuntime, "SetProp");
    return;
  }
  const int32_t id = extObjFindId(cell->p, name);
  ScriptValue value;
  ktlValInit(&value);
  ktlValCopy(ktlArg(2), &value);
  // Mode 2 stores a property: the new value goes in through the result cell with no arguments.
  // Reading uses mode 1 and a method call mode 0. An unknown name skips the call and shares the -1
  // path.
  const int32_t answer =
      id == -1 ? -1 : extObjInvoke(cell->p, id, 2, 0, nullptr, &value, nullptr);
  // The copy is released before the error is raised, so the error path owns nothing.
  ktlValClear(&value);
  if (answer == -1) ktlRaiseError(kErrSetProp, name);
}

void ktlBiGenGetProp() {
  const ScriptValue* cell = ktlArg(0);
  const char* name = ktlArgText(1);
  if (cell->type != kValObject || !cell->p || !name) {
    ktlRaiseError(kErrRuntime, "GetProp");
    return;
  }
  const int32_t id = extObjFindId(cell->p, name);
  ScriptValue value;
  ktlValInit(&value);
  const int32_t answer =
      id == -1 ? -1 : extObjInvoke(cell->p, id, 1, 0, nullptr, &value, nullptr);
  // The return cell is set only on success, unlike callMember.
  if (answer != -1) ktlSetRetCell(&value);
  ktlValClear(&value);
  if (answer == -1) ktlRaiseError(kErrGetProp, name);
}

void ktlBiGenRun() {
  const ScriptValue* cell = ktlArg(0);
  const char* name = ktlArgText(1);
  if (cell->type != kValObject || !cell->p || !name) {
    ktlRaiseError(kErrRuntime, "GenRun");
    return;
  }
  const int32_t id = extObjFindId(cell->p, name);
  // Arguments 0 and 1 are the object and the name, so the method's own start at 2. An unknown name
  // and a refused call raise the same error.
  if (id == -1 || callMember(cell->p, id, 2) == -1) ktlRaiseError(kErrMethod, name);
}

void ktlBiExecExp() {
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* own = ktlCurFrame(st);
  ScriptFrame* caller = own ? own->parent : nullptr;
  // The caller's module is the expression's scope.
  ScriptSymbol* scope = moduleOf(caller ? caller->procedure : nullptr);
  const char* text = ktlArgText(0);
  ScriptNode* tree = nullptr;
  ScriptSymbol* procedure = nullptr;
  uint8_t outerUsed = 0;
  if (!text || !ktlCompileExprText(scope, text, &tree, &procedure, &outerUsed)) {
    ktlRaiseError(kErrRuntime, "Expression syntax");
    return;
  }
  // The mark for the clean-up: whatever evaluation leaves above it is popped, on success or trap.
  ScriptValue* top = st->stackTop;
  void* saved = st->currentFrame;
  // The caller's frame is made current so that the expression sees the caller's variables and not
  // this built-in's frame. The guard ensures the swap is undone even when evaluation traps.
  st->currentFrame = caller;
  const int32_t code = ktlGuarded([&] { ktlEvalExpr(tree, st); });
  st->currentFrame = saved;
  // The result is the cell just below the stack top and must be taken before the pops.
  if (!code && st->stackTop > top) ktlSetRetCell(st->stackTop - 1);
  while (st->stackTop > top) ktlPopIn(st);
  // The tree is freed before a trap goes on, since nothing after the throw would do it.
  ktlFreeTree(tree);
  if (code) ktlThrow(code);
}

void ktlBiGenEnum() {
  const ScriptValue* cell = ktlArg(0);
  if (cell->type != kValObject || !cell->p) {
    ktlRaiseError(kErrRuntime, "GenEnum");
    return;
  }
  // Arguments after the object are handed to the member. For a TArray, id -4 is "createEnum", so
  // the answer is its enumerator.
  if (callMember(cell->p, kMemberCreateEnum, 1) == -1)
    ktlRaiseError(kErrMethod, "CreateEnumObject");
}

void ktlBiGenPropID() {
  void* object = objectArg("GenPropID");
  const char* name = ktlArgText(1);
  ktlRetInt(object && name ? extObjFindId(object, name) : -1);
}

void ktlBiGenNumProps() {
  void* object = objectArg("GenNumProps");
  const ExtObjTable* t = ktlObjTable(object);
  // Zeroed first, and the count is used only if the object has a message entry and does not answer
  // -1; otherwise the result is 0.
  KtlMemberCounts c{};
  const bool answered = ktlObjHas(t, 17, t ? t->message : nullptr) &&
                        t->message(object, kObjMsgCounts, &c) != -1;
  ktlRetInt(answered ? c.propertyGroup : 0);
}

void ktlBiGenClassName() {
  const ScriptValue* cell = ktlArg(0);
  if (cell->type == kValObject && cell->p) {
    const ExtObjTable* t = ktlObjTable(cell->p);
    ktlRetText(ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(cell->p) : "");
    return;
  }
  // Non-objects and null objects answer the name of their value type, or an empty text if there is
  // none.
  const ScriptTypeInfo* info = ktlTypeInfo(cell);
  ktlRetText(info && info->name ? info->name : "");
}

void ktlBiIsEqClass() {
  const char* name = ktlArgText(0);
  if (!name) {
    ktlRaiseError(kErrRuntime, "IsEqClass");
    return;
  }
  const ScriptValue* cell = ktlArg(1);
  // The class name comes first and the object second; a value that is not an object gives false
  // instead of an error.
  ktlRetBool(cell->type == kValObject && cell->p && ktlIsObjOfClass(name, cell->p) != 0);
}

void ktlBiClassKind() {
  // A KTCOM wrapper reports what its wrapped object is; every other
  // object is of kind 1.
  void* object = objectArg("ClassKind");
  const int32_t wrapped = object ? ktcomObjKind(object) : 0;
  const int32_t kind = wrapped ? wrapped : 1;
  // An integer in argument 1 acts as a mask: kind 1 with mask 3 gives 1, with mask 2 gives 0.
  ktlRetInt(ktlArgIsInt(1) ? kind & ktlArgInt(1, 0) : kind);
}

void ktlBiModuleName() {
  ScriptSymbol* scope = callerScope();
  ScriptSymbol* found = scope;
  // With a name, the answer is the module that owns the symbol found from the caller's scope;
  // without one, it is the caller's own module. A name that is not found gives an empty text.
  if (const char* name = ktlArgText(0)) {
    found = ktlFindSymbol(upperOf(name).c_str(), scope);
  }
  ScriptSymbol* m = moduleOf(found);
  ktlRetText(m ? m->name : "");
}

void ktlBiModuleFileName() {
  const char* name = ktlArgText(0);
  auto* m = name ? ktlFindModule(name)
                 : reinterpret_cast<ScriptModule*>(moduleOf(callerScope()));
  // 1 source, 2 compiled, 3 extension, 4 internal module.
  int32_t kind = 0;
  // The types up to kModuleNative are shifted by one, so type 0 reports 1; anything above reports
  // 4, and 0 remains for no module found.
  if (m) kind = m->moduleType <= kModuleNative ? int32_t(m->moduleType) + 1 : 4;
  if (ktlParmCount() > 1) ktlSetParmVal(1, kValInteger, &kind);
  ktlRetText(m && m->fileName ? m->fileName : "");
}

void ktlBiGetCallStack() {
  TArray* a = ktlArrayNewDefault();
  if (!a) return;
  // Counts only the frames stored, so skipped frames leave no gaps. Element 0 is the direct caller
  // and the last element the outermost one.
  int32_t i = 0;
  ScriptFrame* f = ktlCurFrame(st());
  for (f = f ? f->parent : nullptr; f; f = f->parent) {
    if (!f->procedure) continue;
    const char* name = f->procedure->displayName ? f->procedure->displayName : f->procedure->name;
    ScriptValue text;
    ktlValInit(&text);
    ktlValSet(&text, kValString, name && *name ? name : "NoName");
    ktlArraySetElem(a, i++, &text);
    ktlValClear(&text);
  }
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = a;
  ktlSetRetCell(&cell);
  const ExtObjTable* t = ktlArrayTable();
  // Drops the reference the array was created with, leaving the return cell's. The local cell is
  // deliberately not cleared, as that would release the array once more.
  t->release(a);
}

void ktlBiGetKtlInfo() {
  constexpr int32_t kCapacity = 32;
  switch (ktlArgWhole(0, 0)) {
    case 5: {
      int32_t n = 0;
      // Counts by walking the provider's list, so arrays made outside the "TArray" provider are
      // not included.
      for (void* a = ktlArrayFirstLive(); a; a = ktlArrayNextLive(a)) ++n;
      ktlRetInt(n);
      break;
    }
    case 8:
      ktlRetInt(ktlWeakRefCount());
      break;
    case 10:
      ktlRetInt(kCapacity);
      break;
    default:
      // The remaining selectors from 1 to 9 answer 0, for example 3; others, such as 0 or 11,
      // leave the return cell unset.
      if (ktlArgWhole(0, 0) >= 1 && ktlArgWhole(0, 0) <= 9) ktlRetInt(0);
      break;
  }
}

void ktlBiExecMacroFile() {
  const char* file = ktlArgText(0);
  if (!file) {
    ktlRaiseError(kErrRuntime, "ExecMacroFile");
    return;
  }
  const char* procedure = ktlArgText(1);
  // Lives on this stack frame and is read by runEntry during the run. A null procedure means only
  // the module body runs.
  ModuleEntry entry{file, procedure};
  loadPassingErrors([&] {
    return procedure ? ktlExecModule(file, runEntry, &entry, false)
                     : ktlExecModule(file, nullptr, nullptr, false);
  });
}

void ktlBiExecMacroModule() {
  const char* text = ktlArgText(0);
  if (!text) {
    ktlRaiseError(kErrRuntime, "ExecMacroModule");
    return;
  }
  const char* procedure = ktlArgText(1);
  // Text has no file name, so runEntry finds the module under the fixed name for text modules.
  ModuleEntry entry{kKtlTextModuleName, procedure};
  loadPassingErrors([&] {
    return procedure ? ktlExecModuleText(text, runEntry, &entry)
                     : ktlExecModuleText(text, nullptr, nullptr);
  });
}

void ktlBiInstLoadModule() {
  const char* name = ktlArgText(0);
  if (!name) {
    ktlRaiseError(kErrRuntime, "InstLoadModule");
    return;
  }
  // False covers a load that merely failed; a runtime error in the run is thrown on and yields no
  // boolean.
  ktlRetBool(loadPassingErrors([&] { return ktlLoadInGroup(name, false); }) != 0);
}

void ktlBiReplaceMacro() {
  ScriptSymbol* proc = globalProc(ktlArgText(0));
  if (!proc) {
    ktlRetBool(false);
    return;
  }
  Replacements& r = replacements();
  const std::lock_guard<std::mutex> hold(r.lock);
  // The lookup creates an empty stack on first use; ktlReplacementOf treats that the same as no
  // entry.
  auto& stack = r.stacks[{st(), procName(proc)}];
  // Without a second argument the newest replacement is undone. After replacing A by B and then by
  // C, one undo brings back B; a second clears the flag and restores A, and a third answers false.
  if (ktlParmCount() < 2 || ktlArg(1)->type == kValUndefined) {
    const bool popped = !stack.empty();
    if (popped) stack.pop_back();
    if (stack.empty()) proc->flags &= ~kSymReplaced;
    ktlRetBool(popped);
    return;
  }
  ScriptSymbol* by = globalProc(ktlArgText(1));
  // Checked before the push, so an unknown replacement name leaves stack and flag as they were.
  if (!by) {
    ktlRetBool(false);
    return;
  }
  stack.push_back(procName(by));
  proc->flags |= kSymReplaced;
  ktlRetBool(true);
}

// Answers the newest replacement whose module is still loaded, or proc itself. With B and then C
// stacked and C's module gone, it gives B. It goes one step only: replacements of the replacement
// are not followed.
ScriptSymbol* ktlReplacementOf(ScriptSymbol* proc) {
  Replacements& r = replacements();
  const std::lock_guard<std::mutex> hold(r.lock);
  const auto it = r.stacks.find({st(), procName(proc)});
  if (it == r.stacks.end()) return proc;
  for (auto name = it->second.rbegin(); name != it->second.rend(); ++name)
    if (ScriptSymbol* by = loadedProc(*name)) return by;
  return proc;
}

void ktlBiGenObject() {
  const char* name = ktlArgText(0);
  if (!name) {
    ktlRaiseError(kErrRuntime, "Create Object");
    return;
  }
  ScriptSymbol* cls = ktlFindSymbol(upperOf(name).c_str(), callerScope());
  void* object = nullptr;
  // Script classes and extension classes are created by different routines; any other symbol, or
  // none, leaves object null and raises error 56.
  if (cls && cls->kind == kSymClass) object = selfInfoCreate(cls);
  if (cls && cls->kind == kSymExtClass) object = modSelfInfoEntry(cls, nullptr);
  if (!object) {
    ktlRaiseError(kErrCreateObject, name);
    return;
  }
  // The cell holds the new object's one reference, so that an error in
  // its initialisation releases it.
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = object;
  // The trap code is set aside and cleared so that a code seen after the initialisation can only
  // come from it.
  const int32_t before = ktlTrapCode();
  ktlClearTrapCode();
  std::vector<ScriptValue> cells = argsFrom(1);
  // The answer is ignored, so a class without an initialisation member still yields its object.
  extObjInvoke(object, kMemberInit, 0, int32_t(cells.size()), cells.data(), nullptr, nullptr);
  clearAll(cells);
  const int32_t trap = ktlTrapCode();
  // The two exempted traps do not count as a failed initialisation: the object is still returned
  // and the earlier trap code put back.
  if (trap && trap != kTrapExit && trap != kTrapEnd2) {
    ktlValClear(&cell);
    ktlThrow(trap);
    return;
  }
  ktlSetTrapCode(before);
  ktlSetRetCell(&cell);
  // Gives up the local reference; the one in the return cell keeps the object alive for the
  // message sent below.
  ktlValClear(&cell);
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 17, t->message)) t->message(object, kObjMsgFinalise2, nullptr);
}

void ktlBiGenAttach() {
  void* object = objectArg("GenAttach");
  if (!object) return;
  const ScriptValue* target = ktlArg(2);
  ScriptSymbol* proc = nullptr;
  if (target->type == kValString && target->s)
    proc = ktlFindSymbol(upperOf(target->s).c_str(), callerScope());
  else if (target->type == kValProcRef)
    proc = static_cast<ScriptSymbol*>(target->p);
  const ExtObjTable* t = ktlObjTable(object);
  const char* name = ktlArgText(1);
  // The tests run left to right, so the handler entry is called only with a real procedure, a name
  // and an object that has the entry. bindHandler answers 0 on success.
  const bool bound = proc && proc->kind == kSymProcedure && name &&
                     ktlObjHas(t, 14, t->bindHandler) && t->bindHandler(object, name, proc) == 0;
  ktlRetBool(bound);
}

void ktlBiDebugBreak() {
  ScriptThreadState* s = st();
  if (!s || !s->statementEvents) return;
  // No argument or an undefined one means break; otherwise the argument is a condition, and a
  // false one does nothing.
  if (ktlParmCount() > 0 && ktlArg(0)->type != kValUndefined && !ktlArgBool(0, false)) return;
  // Nothing stops here: the step mode is only set, and it matters solely while statement events
  // are on.
  s->stepMode = kStepInto;
}
