/*
 * Joins the script code of a thread to outside KTCOM objects in both directions. ktcomThreadRcw
 * builds the thread's Rcw on first use, and the built-ins, the wrapper table and the numbered
 * slots work through it. Going out, argsFromCall turns parameters into a block, ktInvoke runs and
 * argsToCall writes results back; coming in, stubs use the slots to turn a block into cells and
 * back. The Rcw lists wrappers and stubs without counting them, so each has to leave its list when
 * it ends, and endThreadRcw detaches the stubs before it drops the RCW.
 */
#include "ktl/ktcom/ktcomrcw.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktcom/ktcomerr.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomproc.h"
#include "ktl/ktcom/ktcomsink.h"
#include "ktl/ktcom/ktcomstrm.h"
#include "ktl/ktcom/ktcomwrap.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlstream.h"
#include "ktl/ktlvalimpl.h"
#include "ktl/ktlvalue.h"
#include "money/cp866lit.h"
#include "numeric/ext80.h"

namespace {

constexpr uint16_t kInternalModule = 3;
constexpr int32_t kErrCreateObject = 56;
// Host message 87: word 0 of the record receives the host's handler record.
constexpr int kMsgAskHostHandler = 87;
constexpr uint32_t kParmByRef = 0x2400;
constexpr uint32_t kParmShortByRef = 0x4000;

class Rcw;

// A script object over an outside KTCOM object.
struct Wrapper {
  const ExtObjTable* table;
  IKtObj* object;  // counted; used through IDispObj
  int32_t refs;
  // Becomes null when the RCW is destroyed; put, get, call and idOfName then refuse, while
  // wrapRelease still releases the object.
  Rcw* rcw;
  std::string className;
  bool classFetched;
  std::string memberName;  // the name message 102 answered last
};

// The thread's gateway: the environment, the wrappers it made.
class Rcw : public TKtObjBase {
 public:
  explicit Rcw(KtComEnv* env);
  ~Rcw() override;
  IKtObj* findInterface(KtIid id) override {
    return id == kIidObj || id == kIidRcw ? primary() : nullptr;
  }
  const char* className() const override { return "TKtlWrpHost"; }

  ScriptThreadState* state = nullptr;
  IKtObj* host = nullptr;  // the host's RCW host object, not counted
  // Not counted: script code owns a wrapper through refs, and wrapRelease takes it out of this
  // list before deleting it.
  std::vector<Wrapper*> wrappers;
  std::vector<IKtObj*> procStubs;    // not counted: each stub leaves at its end
  std::vector<IKtObj*> scriptStubs;  // the same for script objects
  struct ClearHandler {
    IKtObj* stub;  // its IDispObj, counted
    bool oneShot;
  };
  std::vector<ClearHandler> clearHandlers;
};

// The RCW is kept together with the state it was built for, so that ktcomThreadRcw can notice a
// change of state and end the old one.
struct ThreadRcw {
  ScriptThreadState* state = nullptr;
  Rcw* rcw = nullptr;
};
thread_local ThreadRcw threadRcw;

Wrapper* wrapOf(void* o) { return static_cast<Wrapper*>(o); }
KtComEnv* envOf(const Wrapper* w) { return w->rcw ? w->rcw->env() : nullptr; }

// Every built-in starts here: without an RCW the call ends in error 42.
Rcw* requireRcw() {
  IRCW* rcw = ktcomThreadRcw();
  if (!rcw) ktlRaiseError(kErrKtcom, "KTCOM not supported");
  return rcw ? static_cast<Rcw*>(TKtObjBase::of(rcw)) : nullptr;
}

int32_t wrapNew(Rcw* rcw, IKtObj* object, const char* cls, void** out);
extern const ExtObjTable kWrapperTable;

int32_t valueToArg(Rcw* rcw, const ScriptValue* cell, IKtArgs* block, int32_t i, int mode);
int32_t argToValue(Rcw* rcw, IKtArgs* block, int32_t i, ScriptValue* cell);

// An array as a nested block, one element per array element (element 0
// of the block unused), converted with the same mode.
int32_t arrayToArg(Rcw* rcw, void* array, IKtArgs* block, int32_t i, int mode) {
  const int32_t n = ktlArraySize(array);
  IKtArgs* nested = nullptr;
  if (ktAppNewArgs(ktEnvApp(rcw->env()), n, 0, 0, &nested) != 0 || !nested) return kKtRefused;
  // Owns the nested block from here on, so an early return below drops it together with the
  // elements already converted.
  TKtObjPtr held(nested);
  // Array element k lands in block element k + 1. Mode 2 turns into mode 1 for the elements, so
  // integers inside an array keep their 32 bits.
  for (int32_t k = 0; k < n; ++k)
    if (valueToArg(rcw, ktlArrayElem(array, k), nested, k + 1, mode == 0 ? 0 : 1) != 0)
      return kKtRefused;
  return ktArgsSet(block, i, kKtArgBlock, nested);
}

// A nested block as a new TArray.
int32_t argToArray(Rcw* rcw, IKtArgs* nested, ScriptValue* cell) {
  TArray* a = ktlArrayNew(10, 5);
  if (!a) return kKtRefused;
  ScriptValue array{};
  // Once the cell holds the array, clearing that cell is enough to drop it with its contents if a
  // later element fails.
  ktlValSet(&array, kValObject, a);
  const int32_t n = ktArgsCount(nested);
  ScriptValue item{};
  // Element 0 carries no array item, so a block with a count of 4 gives array elements 0 to 2.
  for (int32_t k = 1; k < n; ++k) {
    if (argToValue(rcw, nested, k, &item) != 0) {
      ktlValClear(&array);
      return kKtRefused;
    }
    ktlArraySetElem(a, k - 1, &item);
    ktlValClear(&item);
  }
  ktlValMove(&array, cell);
  return 0;
}

// Script value to element i of the block; -1 for a value that has no
// KTCOM form.  Mode 1 and 2 pass by reference, 2 a 16-bit parameter.
int32_t valueToArg(Rcw* rcw, const ScriptValue* cell, IKtArgs* block, int32_t i, int mode) {
  // The mark is set before the value is looked at, so it stays on the element even when the value
  // is then left out or refused.
  if (mode != 0) ktArgsSetFlags(block, i, kKtArgByRef);
  switch (cell->type) {
    case kValUndefined:
      // By reference, an UNDEFINED variable leaves the element's value untouched; by value it is
      // written as empty. rcwArgsFromCells relies on the second form.
      return mode != 0 ? 0 : ktArgsSet(block, i, kKtArgEmpty, nullptr);
    case kValInteger:
      if (mode == 2) {
        // Keeps the low 16 bits, so 70000 goes out as 4464.
        const int16_t v = int16_t(cell->i);
        return ktArgsSet(block, i, kKtArgI16, &v);
      }
      return ktArgsSet(block, i, kKtArgI32, &cell->i);
    case kValDouble:
      return ktArgsSet(block, i, kKtArgDouble, &cell->d);
    case kValDoubleL: {
      Ext80 e;
      ktlValGet(cell, &e);
      // The extended value is narrowed to a double, so digits beyond a double's precision do not
      // reach the other side.
      const double d = ext80ToDouble(&e);
      return ktArgsSet(block, i, kKtArgDouble, &d);
    }
    case kValString:
      return ktArgsSetText(block, i, cell->s ? cell->s : "", 0);
    case kValBool: {
      const uint8_t b = cell->bytes[0] ? 1 : 0;
      return ktArgsSet(block, i, kKtArgBool, &b);
    }
    case kValDate:
      return ktArgsSet(block, i, kKtArgDate, &cell->w.a);
    case kValTime:
      return ktArgsSet(block, i, kKtArgTime, &cell->w.a);
    case kValDateTime:
      return ktArgsSet(block, i, kKtArgDateTime, cell->bytes);
    case kValSpecVal:
      return ktArgsSet(block, i, kKtArgSpecVal, &cell->i);
    case kValBigInt:
      return ktArgsSet(block, i, kKtArgInt64, &cell->i64);
    case kValMoney:
      return ktArgsSet(block, i, kKtArgMoney, &cell->i64);
    case kValDecimal:
      return ktArgsSet(block, i, kKtArgDecimal, &cell->i64);
    case kValNumeric:
      return ktArgsSet(block, i, kKtArgNumeric, ktlNumericOf(cell));
    case kValProcRef:
    case kValMethodRef: {
      IDispObj* stub = nullptr;
      // Slot 18 hands over one reference to the stub. It is dropped after ktArgsSet whether that
      // call succeeded or not, so the code is saved first.
      if (!rcw || ktCall<int32_t>(rcw->primary(), 18, cell, &stub) != 0) return kKtRefused;
      const int32_t code = ktArgsSet(block, i, kKtArgObject, stub);
      ktRelease(stub);
      return code;
    }
    case kValObject: {
      // Arrays are tested before other objects because they are objects too, but travel as nested
      // blocks of values. The rest go out as the interface that slot 6 finds or makes.
      if (rcw && cell->p && ktlAsArray(cell->p)) return arrayToArg(rcw, cell->p, block, i, mode);
      if (!rcw || !cell->p) return kKtRefused;
      IDispObj* object = nullptr;
      if (ktCall<int32_t>(rcw->primary(), 6, cell->p, &object) != 0 || !object) return kKtRefused;
      const int32_t code = ktArgsSet(block, i, kKtArgObject, object);
      ktRelease(object);
      return code;
    }
    default:
      return kKtRefused;
  }
}

// Element i of the block into the cell; -1 for a type with no script form
// (the cell then stays UNDEFINED).
int32_t argToValue(Rcw* rcw, IKtArgs* block, int32_t i, ScriptValue* cell) {
  const KtArgElem* e = ktArgsElement(block, i);
  if (!e) return kKtRefused;
  // The low five bits select the case; higher bits of the type word are ignored here.
  const int type = e->type & 0x1F;
  // The old value goes before the switch, so an empty element or a null object reads as UNDEFINED
  // rather than leaving the previous value.
  ktlValClear(cell);
  int32_t v = 0;
  switch (type) {
    case kKtArgEmpty:
      return 0;
    case kKtArgI8:
    case kKtArgU8:
    case kKtArgI16:
    case kKtArgU16:
    case kKtArgI32:
    case kKtArgU32:
    case kKtArgWord32:
      // The small integer types share the 32-bit member and the script has one signed INTEGER, so
      // an unsigned 4294967295 arrives as -1.
      v = e->v.i32;
      ktlValSet(cell, kValInteger, &v);
      return 0;
    case kKtArgDouble:
      ktlValSet(cell, kValDouble, &e->v.d);
      return 0;
    case kKtArgText: {
      const char* text = ktArgsText(block, i, 0);
      ktlValSet(cell, kValString, text ? text : "");
      return 0;
    }
    case kKtArgBool: {
      const uint8_t b = e->v.i32 != 0;
      ktlValSet(cell, kValBool, &b);
      return 0;
    }
    case kKtArgDate:
      ktlValSet(cell, kValDate, &e->v.u32);
      return 0;
    case kKtArgTime:
      ktlValSet(cell, kValTime, &e->v.u32);
      return 0;
    case kKtArgDateTime:
      ktlValSet(cell, kValDateTime, e->v.raw);
      return 0;
    case kKtArgSpecVal:
      ktlValSet(cell, kValSpecVal, &e->v.i32);
      return 0;
    case kKtArgInt64:
    case kKtArgInt64b:
      ktlValSet(cell, kValBigInt, &e->v.i64);
      return 0;
    case kKtArgMoney:
      // MONEY, or NUMERIC in money mode 2.
      ktlValSet(cell, kValMoney, &e->v.i64);
      return 0;
    case kKtArgDecimal:
      ktlValSet(cell, kValDecimal, &e->v.i64);
      return 0;
    case kKtArgNumeric:
      ktlValSet(cell, kValNumeric, e->v.raw);
      return 0;
    case kKtArgBlock:
      return e->v.obj ? argToArray(rcw, e->v.obj, cell) : 0;
    case kKtArgObject: {
      if (!e->v.obj) return 0;
      void* wrapped = nullptr;
      // kKtNoInterface means that the object has no IDispObj. It is the one failure that gets a
      // second attempt, as an error object; other codes refuse the element, so wrapNew has to keep
      // this code distinct.
      const int32_t code = wrapNew(rcw, e->v.obj, nullptr, &wrapped);
      // An outside error object becomes a TKtComErr.
      if (code == kKtNoInterface)
        wrapped = ktcomErrFromObject(e->v.obj);
      else if (code != 0)
        return kKtRefused;
      if (!wrapped) return kKtRefused;
      ktlValSet(cell, kValObject, wrapped);
      return 0;
    }
    default:
      return kKtRefused;
  }
}

// A block of the current call's parameters from first on, element 0 the
// given cell or left open.
int32_t argsFromCall(Rcw* rcw, const ScriptValue* result, int32_t first, TKtObjPtr* out) {
  // Parameter i goes to element i + 1 - first. With six parameters and first = 4, n is 2 and
  // parameters 4 and 5 fill elements 1 and 2. When first lies past the last parameter, n may be
  // negative; the block is then made with size 0 and the loop does not run.
  const int32_t n = ktlParmCount() - first;
  IKtArgs* block = nullptr;
  if (ktAppNewArgs(ktEnvApp(rcw->env()), n < 0 ? 0 : n, result ? 0 : 1, 0, &block) != 0 || !block)
    return kKtRefused;
  // Handed to the caller before the first conversion, so a block left partly filled by a failure
  // is still owned and released.
  out->reset(block);
  if (result && valueToArg(rcw, result, block, 0, 0) != 0) return kKtRefused;
  for (int32_t i = first; i < first + n; ++i) {
    ScriptValue* cell = nullptr;
    ktlGetParm(i, &cell);
    const ScriptArg* written = ktlWrittenArg(i);
    const uint32_t flags = written ? written->flags : 0;
    // Either bit of kParmByRef makes the parameter go by reference. The short bit counts only
    // together with one of them, and a parameter without a written argument goes by value.
    const int mode = (flags & kParmByRef) ? ((flags & kParmShortByRef) ? 2 : 1) : 0;
    if (!cell || valueToArg(rcw, cell, block, i + 1 - first, mode) != 0) return kKtRefused;
  }
  return 0;
}

// Element 0 into the result cell (or the call's return value) and the
// by-reference elements back into their parameters.
int32_t argsToCall(Rcw* rcw, IKtArgs* block, int32_t first, ScriptValue* result) {
  ScriptValue cell{};
  // The mark tells a result from a value that was merely sent: put places its value in element 0
  // with mode 0, which sets no mark.
  if (ktArgsFlags(block, 0) & kKtArgByRef) {
    if (argToValue(rcw, block, 0, &cell) != 0) return kKtRefused;
    if (result) {
      ktlValClear(result);
      ktlValMove(&cell, result);
    } else {
      ktlSetRetCell(&cell);
    }
    ktlValClear(&cell);
  }
  const int32_t n = ktArgsCount(block);
  // The reverse of the mapping in argsFromCall: with first = 4, element 2 goes back to parameter
  // 5. Parameters written before an element that fails keep their new values.
  for (int32_t i = 1; i < n; ++i) {
    if (!(ktArgsFlags(block, i) & kKtArgByRef)) continue;
    if (argToValue(rcw, block, i, &cell) != 0) return kKtRefused;
    ktlSetParm(first + i - 1, &cell);
    ktlValClear(&cell);
  }
  return 0;
}

// A wrapper whose RCW has ended reaches no object.
int32_t refusedAfterRcw() {
  ktcomSetError(kKtRefused);
  return -1;
}

int32_t idOfName(Wrapper* w, const char* name, int32_t* id) {
  if (!w->rcw) return refusedAfterRcw();
  // This name is answered here in any letter case and is not asked of the object, so a member of
  // the object with the same name cannot be reached by name.
  if (name && strcasecmp(name, "_callHost") == 0) {
    *id = kKtMemberCallHost;
    return 0;
  }
  const int32_t code = ktIdOfName(w->object, name, id);
  if (code != 0) {
    ktcomSetError(code);
    return -1;
  }
  return 0;
}

// Converts, invokes and copies back, and the first code other than 0 stops the rest and goes to
// ktcomSetError. The block is declared after the lock, so it is destroyed while the lock is still
// held. get and call keep the same order.
int32_t put(void* o, int32_t id, ScriptValue* value) {
  Wrapper* w = wrapOf(o);
  if (!w->rcw) return refusedAfterRcw();
  TKtComLockGuard lock(envOf(w));
  TKtObjPtr block;
  int32_t code = argsFromCall(w->rcw, value, 1, &block);
  if (code == 0) code = ktInvoke(w->object, id, kKtInvokePut, block.get(), 0);
  if (code == 0) code = argsToCall(w->rcw, block.get(), 1, nullptr) == 0 ? 0 : kKtRefused;
  if (code != 0) ktcomSetError(code);
  return code == 0 ? 0 : -1;
}

int32_t get(void* o, int32_t id, ScriptValue* out) {
  Wrapper* w = wrapOf(o);
  if (!w->rcw) return refusedAfterRcw();
  TKtComLockGuard lock(envOf(w));
  TKtObjPtr block;
  int32_t code = argsFromCall(w->rcw, nullptr, 1, &block);
  // The method and get flags go together here, whereas call passes the method flag alone.
  if (code == 0) code = ktInvoke(w->object, id, kKtInvokeMethod | kKtInvokeGet, block.get(), 0);
  if (code == 0) code = argsToCall(w->rcw, block.get(), 1, out) == 0 ? 0 : kKtRefused;
  if (code != 0) ktcomSetError(code);
  return code == 0 ? 0 : -1;
}

int32_t call(void* o, int32_t id) {
  Wrapper* w = wrapOf(o);
  if (!w->rcw) return refusedAfterRcw();
  TKtComLockGuard lock(envOf(w));
  // This id is handled before any block is made because it is no member of the object. Failure to
  // get the interface or to run its slot 5 shows as a FALSE result, while the call itself still
  // counts as done.
  if (id == kKtMemberReleaseNotify) {
    TKtObjPtr notify;
    bool done = false;
    if (ktGetInterface(w->object, kIidReleaseNotify, notify.out()))
      done = ktCall<int32_t>(notify.get(), 5) == 0;
    ktlRetBool(done);
    return 0;
  }
  TKtObjPtr block;
  int32_t code = argsFromCall(w->rcw, nullptr, 1, &block);
  if (code == 0) code = ktInvoke(w->object, id, kKtInvokeMethod, block.get(), 0);
  if (code == 0) code = argsToCall(w->rcw, block.get(), 1, nullptr) == 0 ? 0 : kKtRefused;
  if (code != 0) ktcomSetError(code);
  return code == 0 ? 0 : -1;
}

// id receives the number even when the lookup fails, and is then -1 unless the lookup wrote
// another value. getByName and callByName treat it the same way.
int32_t putByName(void* o, const char* name, ScriptValue* value, int32_t* id) {
  int32_t found = -1;
  const int32_t r = idOfName(wrapOf(o), name, &found);
  if (id) *id = found;
  return r == 0 ? put(o, found, value) : -1;
}
int32_t getByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  int32_t found = -1;
  const int32_t r = idOfName(wrapOf(o), name, &found);
  if (id) *id = found;
  return r == 0 ? get(o, found, out) : -1;
}
int32_t callByName(void* o, const char* name, int32_t* id) {
  int32_t found = -1;
  const int32_t r = idOfName(wrapOf(o), name, &found);
  if (id) *id = found;
  return r == 0 ? call(o, found) : -1;
}

int32_t wrapAddRef(void* o) { return ++wrapOf(o)->refs; }
int32_t wrapRelease(void* o) {
  Wrapper* w = wrapOf(o);
  const int32_t left = --w->refs;
  if (left != 0) return left;
  // A wrapper that outlives its RCW is in no list.
  std::vector<Wrapper*>* list = w->rcw ? &w->rcw->wrappers : nullptr;
  for (size_t i = 0; list && i < list->size(); ++i)
    if ((*list)[i] == w) {
      list->erase(list->begin() + long(i));
      break;
    }
  ktRelease(w->object);
  delete w;
  return 0;
}
int32_t one(void*) { return 1; }
const char* wrapClassName(void* o) {
  Wrapper* w = wrapOf(o);
  if (!w->classFetched && w->rcw) {
    // Set before the question is asked, so an object without metadata is asked once and not on
    // each call.
    w->classFetched = true;
    TKtComLockGuard lock(envOf(w));
    IMetaInfo* meta = nullptr;
    if (ktMetaInfo(w->object, 32, &meta) == 0 && meta) {
      const char* name = ktMetaClassName(meta);
      // A class TOrder is kept as RCW\TOrder, and metadata without a name gives RCW\KTCOM. Without
      // metadata the text stays empty and the answer is plain RCW.
      w->className = std::string("RCW\\") + (name ? name : "KTCOM");
      ktRelease(meta);
    }
  }
  return w->className.empty() ? "RCW" : w->className.c_str();
}

// Slot 9: whether the class symbol is the script class named by the
// wrapper's class name, its "RCW\" prefix dropped, or one of its bases.
int32_t wrapIsClass(void* o, intptr_t word) {
  auto* wanted = reinterpret_cast<ScriptSymbol*>(word);
  const char* name = wrapClassName(o);
  // Plain RCW has no backslash and fails this comparison, so a wrapper of unknown class matches no
  // script class.
  if (!wanted || std::strncmp(name, "RCW\\", 4) != 0) return 0;
  ScriptSymbol* s = ktlFindSymbol(name + 4, nullptr);
  // Climbs from the named class through its bases; the limit of 64 steps ends the walk even if the
  // chain of bases were to loop.
  for (int depth = 0; s && depth < 64; ++depth) {
    if (s == wanted) return 1;
    if (s->kind != kSymClass) break;
    ScriptScopePart* part = ktlScopePart(s);
    s = part ? part->baseClass : nullptr;
  }
  return 0;
}
const char* emptyName(void*) { return ""; }
// Taken from the wrapped object and not from the wrapper, and cut to the low 32 bits of the
// address.
uint32_t wrapIdentity(void* o) { return uint32_t(reinterpret_cast<uintptr_t>(wrapOf(o)->object)); }
int32_t bindNone(void*, const char*, void*) { return -1; }
int32_t wrapMemberId(void* o, const char* name) {
  int32_t id = -1;
  TKtComLockGuard lock(envOf(wrapOf(o)));
  return idOfName(wrapOf(o), name, &id) == 0 ? id : -1;
}
int32_t wrapMemberKind(void*, int32_t id, int32_t* index) {
  if (index) *index = id;
  return 2;
}
// The record of message 110: an invoke passed on as it is.
struct WrapInvokeMsg {
  int32_t id;
  int32_t flags;
  IKtArgs* args;
  int32_t mode;
};

// The wrapped object's metadata (mask 17, its properties), or null.
TKtObjPtr propertiesOf(Wrapper* w) {
  TKtObjPtr meta;
  IMetaInfo* m = nullptr;
  if (ktMetaInfo(w->object, 17, &m) == 0) meta.reset(m);
  return meta;
}

int32_t wrapMessage(void* o, int32_t message, void* data) {
  Wrapper* w = wrapOf(o);
  // Answered before the check on the RCW, so a wrapper can still be recognised by its table after
  // its RCW has ended.
  if (message == 107) return data == &kWrapperTable ? 1 : -1;
  if (!w->rcw || !data) return -1;
  switch (message) {
    case kObjMsgMemberCounts: {
      auto* counts = static_cast<KtlMemberCounts*>(data);
      *counts = KtlMemberCounts{};
      // Called for its effect: it fetches and keeps the class name. The returned text is not
      // needed here.
      wrapClassName(o);
      TKtComLockGuard lock(envOf(w));
      TKtObjPtr meta = propertiesOf(w);
      counts->propertyGroup = meta ? ktMetaCount(meta.get(), 0x11) : 0;
      return 0;
    }
    case kObjMsgPropertyInfo: {
      auto* info = static_cast<KtlMemberInfo*>(data);
      TKtComLockGuard lock(envOf(w));
      TKtObjPtr meta = propertiesOf(w);
      KtMemberInfo m{};
      if (!meta || ktMetaMember(meta.get(), info->index, 0x11, &m) != 0) return -1;
      // The name is copied into the wrapper because the reply points to it. That pointer holds
      // until the next property question to the same wrapper or until the wrapper ends.
      w->memberName = m.name ? m.name : "";
      int32_t id = -1;
      // A property that is listed but cannot be looked up by name is still reported, with id -1.
      if (ktIdOfName(w->object, w->memberName.c_str(), &id) != 0) id = -1;
      // The index is both question and answer, and the reset below would wipe it, so it is saved
      // first.
      const int32_t index = info->index;
      *info = KtlMemberInfo{};
      info->index = index;
      info->id = id;
      info->name = w->memberName.c_str();
      info->kind = 8;
      // Bit 0x10 is the one biPrintObject shows as read-only; it becomes flag 1 here.
      info->flags = (m.flags & 0x10) ? 1 : 0;
      return 0;
    }
    case 110: {
      const auto* call = static_cast<const WrapInvokeMsg*>(data);
      TKtComLockGuard lock(envOf(w));
      return ktInvoke(w->object, call->id, call->flags, call->args, call->mode);
    }
    default:
      return -1;
  }
}
intptr_t wrapNative(void*, int32_t) { return 0; }

const ExtObjTable kWrapperTable = {
    kExtObjTableSize,
    wrapAddRef,
    wrapRelease,
    putByName,
    put,
    getByName,
    get,
    callByName,
    call,
    wrapIsClass,
    one,
    wrapClassName,
    emptyName,
    wrapIdentity,
    bindNone,
    wrapMemberId,
    wrapMemberKind,
    wrapMessage,
    wrapNative,
};

// The table's address is the type mark, and this test has to come before wrapOf is used on a
// script object of unknown kind, since wrapOf casts without checking.
bool isWrapper(const void* o) { return o && ktlObjTable(const_cast<void*>(o)) == &kWrapperTable; }

// The existing wrapper of the object, or a new one; one reference to the
// caller either way.
int32_t wrapNew(Rcw* rcw, IKtObj* object, const char* cls, void** out) {
  *out = nullptr;
  if (!rcw || !object) return kKtRefused;
  // A script object of this state comes back as itself.
  TKtObjPtr wraper;
  // The state has to match as well: a stub that belongs to another interpreter state is treated
  // like any outside object and gets a wrapper.
  if (ktGetInterface(object, kIidKtlWraper, wraper.out()) &&
      ktcomScriptStubState(wraper.get()) == rcw->state) {
    if (void* script = ktcomScriptStubObject(wraper.get())) {
      ktlObjTable(script)->addRef(script);
      *out = script;
      return 0;
    }
  }
  // An existing wrapper gains a reference and keeps the class name it has; cls matters only for a
  // new one.
  for (Wrapper* w : rcw->wrappers)
    if (w->object == object) {
      ++w->refs;
      *out = w;
      return 0;
    }
  TKtObjPtr disp;
  // argToValue looks for this exact code before it tries the object as an error object.
  if (!ktGetInterface(object, kIidDispObj, disp.out())) return kKtNoInterface;
  // take moves the reference into the wrapper, which gives it back in wrapRelease. The count of 1
  // belongs to the caller, and the list adds none.
  auto* w = new Wrapper{&kWrapperTable, disp.take(), 1, rcw, "", false, ""};
  if (cls) {
    w->className = std::string("RCW\\") + cls;
    w->classFetched = true;
  }
  rcw->wrappers.push_back(w);
  *out = w;
  return 0;
}

// IRCW slots 5 (wrap) and 6 (unwrap).
int32_t rcwWrap(IKtObj* o, IKtObj* object, void** out, int32_t* isNew) {
  Rcw* rcw = static_cast<Rcw*>(TKtObjBase::of(o));
  // Growth of the list is how a new wrapper is told from an existing one. A script object that
  // came back as itself adds nothing and so also reports 0.
  const size_t before = rcw->wrappers.size();
  const int32_t code = wrapNew(rcw, object, nullptr, out);
  if (isNew) *isNew = rcw->wrappers.size() > before ? 1 : 0;
  return code;
}
// A KTCOM wrapper's own object; else the script object's stub, the
// existing one or a new one.
int32_t rcwUnwrap(IKtObj* o, void* script, IDispObj** out) {
  *out = nullptr;
  if (!script) return kKtRefused;
  // A wrapper is opened rather than wrapped again, so an outside object that passes through script
  // code goes back out as the same interface pointer.
  if (isWrapper(script)) {
    *out = wrapOf(script)->object;
    ktAddRef(*out);
    return 0;
  }
  // Script class instances and native class instances get stubs.
  if (!extInstanceData(script) && ktlObjTable(script) != ktlClassInstanceTable()) return kKtRefused;
  Rcw* rcw = static_cast<Rcw*>(TKtObjBase::of(o));
  // The search compares script objects, so repeated passing of one object gives the outside the
  // same stub as long as that stub is listed.
  for (IKtObj* stub : rcw->scriptStubs)
    if (ktcomScriptStubObject(stub) == script)
      return ktGetInterface(stub, kIidDispObj, out) ? 0 : kKtRefused;
  *out = ktcomScriptStubNew(rcw->primary(), ktlThreadState(), script, rcw->host);
  return *out ? 0 : kKtRefused;
}
int32_t rcwAddScriptStub(IKtObj* o, IKtObj* stub) {
  static_cast<Rcw*>(TKtObjBase::of(o))->scriptStubs.push_back(stub);
  return 0;
}
int32_t rcwRemoveScriptStub(IKtObj* o, IKtObj* stub) {
  std::vector<IKtObj*>& list = static_cast<Rcw*>(TKtObjBase::of(o))->scriptStubs;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == stub) {
      list.erase(list.begin() + long(i));
      break;
    }
  return 0;
}
Rcw* rcwOf(IKtObj* o) { return static_cast<Rcw*>(TKtObjBase::of(o)); }

// Slot 22: the block's elements after first as cells, the last argument
// first, then the result cell (element 0 when it is marked by reference)
// and one by-reference byte a cell, in one allocation.
int32_t rcwCellsFromArgs(IKtObj* o, IKtArgs* block, int32_t first, ScriptValue** out,
                         int32_t* count) {
  Rcw* rcw = rcwOf(o);
  *out = nullptr;
  *count = 0;
  const int32_t total = ktArgsCount(block);
  // The count includes element 0. With a count of 4 and first = 0, n is 3: element 1 goes to cell
  // 2, element 2 to cell 1 and element 3 to cell 0, while cell 3 is the result and the three
  // by-reference bytes follow it.
  const int32_t n = total - first - 1 > 0 ? total - first - 1 : 0;
  const size_t bytes = sizeof(ScriptValue) * size_t(n + 1) + size_t(n);
  auto* cells = static_cast<ScriptValue*>(::operator new(bytes, std::nothrow));
  if (!cells) return kKtRefused;
  // Zeroed because the clean-up below clears cells that no conversion has reached yet.
  std::memset(static_cast<void*>(cells), 0, bytes);
  auto* byRef = reinterpret_cast<uint8_t*>(cells + n + 1);
  int32_t code = 0;
  // Element 0 is the result asked for, or the value of a put.
  if ((ktArgsFlags(block, 0) & kKtArgByRef) || ktArgsType(block, 0) != kKtArgEmpty)
    code = argToValue(rcw, block, 0, cells + n);
  for (int32_t k = 0; code == 0 && k < n; ++k) {
    const int32_t e = first + 1 + k;
    code = argToValue(rcw, block, e, cells + (n - 1 - k));
    byRef[n - 1 - k] = (ktArgsFlags(block, e) & kKtArgByRef) ? 1 : 0;
  }
  if (code != 0) {
    // Runs to n inclusive, since the result cell stands after the n arguments. rcwFreeCells counts
    // the same way and needs the n given out here.
    for (int32_t k = 0; k <= n; ++k) ktlValClear(cells + k);
    ::operator delete(cells);
    return code;
  }
  *out = cells;
  *count = n;
  return 0;
}

// Slot 14: the result and the by-reference cells back into the block.
int32_t rcwArgsFromCells(IKtObj* o, IKtArgs* block, int32_t first, ScriptValue* cells, int32_t n) {
  Rcw* rcw = rcwOf(o);
  if (ktArgsFlags(block, 0) & kKtArgByRef) {
    if (valueToArg(rcw, cells + n, block, 0, 0) != 0) return kKtRefused;
  }
  for (int32_t k = 0; k < n; ++k) {
    // The same reversal as in rcwCellsFromArgs: with n = 3 and first = 0, element 1 is read from
    // cell 2.
    const int32_t e = first + 1 + k;
    if (!(ktArgsFlags(block, e) & kKtArgByRef)) continue;
    // Mode 0 although the element is by reference: the mark is already there, and mode 1 would
    // leave the old value in place when the procedure set the argument to UNDEFINED.
    if (valueToArg(rcw, cells + (n - 1 - k), block, e, 0) != 0) return kKtRefused;
  }
  return 0;
}

// Slot 15.
int32_t rcwFreeCells(IKtObj*, ScriptValue* cells, int32_t n) {
  if (!cells) return 0;
  for (int32_t k = 0; k <= n; ++k) ktlValClear(cells + k);
  ::operator delete(cells);
  return 0;
}

// Slot 18: the procedure's stub, the existing one or a new one.
int32_t rcwProcStub(IKtObj* o, const ScriptValue* cell, IDispObj** out) {
  Rcw* rcw = rcwOf(o);
  *out = nullptr;
  // Nothing is added to the list here, because a new stub enters itself through slot 19 while it
  // is being attached. The caller gets one reference in either case.
  for (IKtObj* stub : rcw->procStubs)
    if (ktcomProcStubIs(stub, cell)) return ktGetInterface(stub, kIidDispObj, out) ? 0 : 5;
  *out = ktcomProcStubNew(rcw->primary(), ktlThreadState(), cell);
  return *out ? 0 : kKtNoInterface;
}
int32_t rcwAddProcStub(IKtObj* o, IKtObj* stub) {
  rcwOf(o)->procStubs.push_back(stub);
  return 0;
}
int32_t rcwRemoveProcStub(IKtObj* o, IKtObj* stub) {
  std::vector<IKtObj*>& list = rcwOf(o)->procStubs;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == stub) {
      list.erase(list.begin() + long(i));
      break;
    }
  return 0;
}

// Slots 16 and 17.
int32_t rcwAddClearHandler(IKtObj* o, const ScriptValue* cell, int32_t oneShot) {
  IDispObj* stub = nullptr;
  const int32_t code = rcwProcStub(o, cell, &stub);
  if (code != 0) return code;
  // The reference from rcwProcStub passes to the list. Adding a procedure twice makes two entries
  // over one stub, each with its own reference, and one removal takes out one of them.
  rcwOf(o)->clearHandlers.push_back({stub, oneShot != 0});
  return 0;
}
int32_t rcwRemoveClearHandler(IKtObj* o, const ScriptValue* cell) {
  std::vector<Rcw::ClearHandler>& list = rcwOf(o)->clearHandlers;
  for (size_t i = 0; i < list.size(); ++i)
    if (ktcomProcStubIs(list[i].stub, cell)) {
      // The pointer is saved because erasing destroys the entry, and the entry's reference still
      // has to be dropped.
      IKtObj* stub = list[i].stub;
      list.erase(list.begin() + long(i));
      ktRelease(stub);
      break;
    }
  return 0;
}

// Slot 21: every stub is cut off from the script side.
int32_t rcwDetachAll(IKtObj* o) {
  Rcw* rcw = rcwOf(o);
  // The handlers go first. Dropping one may end its stub, which then leaves procStubs by itself,
  // so the copy taken below does not contain it.
  std::vector<Rcw::ClearHandler> handlers = std::move(rcw->clearHandlers);
  rcw->clearHandlers.clear();
  for (const Rcw::ClearHandler& h : handlers) ktRelease(h.stub);
  // A copy is walked because each detached stub takes itself out of the live list through slot 20,
  // which would upset a loop over that list.
  const std::vector<IKtObj*> stubs = rcw->procStubs;
  for (IKtObj* stub : stubs) ktcomProcStubDetach(stub);
  const std::vector<IKtObj*> scripts = rcw->scriptStubs;
  for (IKtObj* stub : scripts) ktcomScriptStubDetach(stub);
  return 0;
}

// The slots not offered yet refuse.
// Slots 9 and 10: a wrapper script object into and out of the list (once
// each; anything but a wrapper is refused).
int32_t rcwAddWrapper(IKtObj* o, void* script) {
  if (!isWrapper(script)) return kKtRefused;
  Rcw* rcw = rcwOf(o);
  Wrapper* w = wrapOf(script);
  // A wrapper is listed once at most, since wrapRelease takes out a single entry and a second one
  // would be left behind.
  for (Wrapper* k : rcw->wrappers)
    if (k == w) return 0;
  rcw->wrappers.push_back(w);
  w->rcw = rcw;
  return 0;
}
int32_t rcwRemoveWrapper(IKtObj* o, void* script) {
  if (!isWrapper(script)) return kKtRefused;
  std::vector<Wrapper*>& list = rcwOf(o)->wrappers;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == wrapOf(script)) {
      list.erase(list.begin() + long(i));
      break;
    }
  return 0;
}
// Slots 11 and 12: the current call's parameters into a new block and its
// by-reference elements back.
int32_t rcwArgsFromCall(IKtObj* o, const ScriptValue* result, int32_t first, IKtArgs** out) {
  if (!out) return kKtRefused;
  *out = nullptr;
  TKtObjPtr block;
  const int32_t code = argsFromCall(rcwOf(o), result, first, &block);
  // A block that was made before a parameter failed is still handed out along with the error code,
  // so the caller owns the block whenever out is not null.
  if (!block) return code != 0 ? code : kKtRefused;
  *out = block.take();
  return code;
}
int32_t rcwArgsToCall(IKtObj* o, IKtArgs* block, int32_t first, ScriptValue* result) {
  return block ? argsToCall(rcwOf(o), block, first, result) : kKtRefused;
}
void rcwDelete(IKtObj* o, int32_t flags) { TKtObjBase::of(o)->deletingDestructor(flags); }
int32_t rcwRefused(IKtObj*) { return kKtRefused; }
constexpr int kRcwSlotCount = 24;
// Callers reach these routines by number, so an index may not change meaning: the procedure stubs
// use 14, 15, 19, 20 and 22, and valueToArg uses 6 and 18. Slots 13 and 22 lead to the same
// routine. An index that is not assigned holds the refusing entry.
struct RcwTable {
  KtSlot slots[kRcwSlotCount];
  RcwTable() {
    const KtSlot head[] = {KT_OBJ_SLOTS, ktSlotOf(rcwWrap), ktSlotOf(rcwUnwrap)};
    for (int i = 0; i < kRcwSlotCount; ++i)
      slots[i] = i < int(std::size(head)) ? head[i] : ktSlotOf(rcwRefused);
    slots[7] = ktSlotOf(rcwAddScriptStub);
    slots[8] = ktSlotOf(rcwRemoveScriptStub);
    slots[9] = ktSlotOf(rcwAddWrapper);
    slots[10] = ktSlotOf(rcwRemoveWrapper);
    slots[11] = ktSlotOf(rcwArgsFromCall);
    slots[12] = ktSlotOf(rcwArgsToCall);
    slots[13] = ktSlotOf(rcwCellsFromArgs);
    slots[14] = ktSlotOf(rcwArgsFromCells);
    slots[15] = ktSlotOf(rcwFreeCells);
    slots[16] = ktSlotOf(rcwAddClearHandler);
    slots[17] = ktSlotOf(rcwRemoveClearHandler);
    slots[18] = ktSlotOf(rcwProcStub);
    slots[19] = ktSlotOf(rcwAddProcStub);
    slots[20] = ktSlotOf(rcwRemoveProcStub);
    slots[21] = ktSlotOf(rcwDetachAll);
    slots[22] = ktSlotOf(rcwCellsFromArgs);
    slots[23] = ktSlotOf(rcwDelete);
  }
};
const RcwTable kRcwTable;
const KtSlot* const kRcwSlots = kRcwTable.slots;

// The environment's clear notice: every clear handler is called with the
// word as its one argument (KtArgType 6); one-shot handlers go after.
void clearCallback(void* data, intptr_t word) {
  auto* rcw = static_cast<Rcw*>(data);
  // A handler may add or remove handlers while it runs, so the loop goes over a copy and a handler
  // added meanwhile waits for the next notice.
  const std::vector<Rcw::ClearHandler> now = rcw->clearHandlers;
  for (const Rcw::ClearHandler& h : now) {
    // Holds the stub through the call and through the one-shot removal, which drops the list's own
    // reference.
    ktAddRef(h.stub);
    IKtArgs* block = nullptr;
    if (ktAppNewArgs(ktEnvApp(rcw->env()), 1, 1, 0, &block) == 0 && block) {
      // The word is cut to its low 32 bits, as the element is a 32-bit one.
      const uint32_t w = uint32_t(word);
      ktArgsSet(block, 1, kKtArgU32, &w);
      ktInvoke(h.stub, 0, kKtInvokeMethod, block, 5);
      ktRelease(block);
    }
    if (h.oneShot) {
      // The live list is searched afresh, since positions in the copy may no longer fit it and the
      // handler may already have removed itself.
      std::vector<Rcw::ClearHandler>& list = rcw->clearHandlers;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].stub == h.stub) {
          list.erase(list.begin() + long(i));
          ktRelease(h.stub);
          break;
        }
    }
    ktRelease(h.stub);
  }
}

Rcw::Rcw(KtComEnv* env) : TKtObjBase(env) { primary_.tbl = kRcwSlots; }
Rcw::~Rcw() {
  // The function and data have to be the pair that ktcomThreadRcw registered, under the same
  // version test; otherwise the environment would keep calling into a destroyed object.
  if (ktEnvVersion(env()) >= 13) ktEnvRemoveClearCallback(env(), clearCallback, this);
  // Wrappers still held by script code live on, and the null pointer is how they learn that the
  // gateway is gone.
  for (Wrapper* w : wrappers) w->rcw = nullptr;
}

void endThreadRcw() {
  // The thread's pointer is emptied first, so a nested call finds nothing left to end. Attached
  // procedure stubs hold references to the RCW, so without detaching them the release below would
  // not be the last one.
  if (Rcw* rcw = std::exchange(threadRcw.rcw, nullptr)) {
    rcwDetachAll(rcw->primary());
    ktAppClearRemoteStubs(ktEnvApp(rcw->env()));
    rcw->release();
  }
  threadRcw.state = nullptr;
}

// The wrapped object of the parameter, with error 42 naming the built-in
// when it is none.
IDispObj* objectParm(int32_t i, const char* name) {
  ScriptValue* cell = nullptr;
  ktlGetParm(i, &cell);
  // The pointer returned at the end is not counted; it stays good as long as the parameter's
  // wrapper holds the object.
  if (!cell || cell->type != kValObject || !isWrapper(cell->p)) {
    ktcomRaise(kErrKtcom, name, kKtRefused);
    return nullptr;
  }
  return wrapOf(cell->p)->object;
}

bool boolParm(int32_t i) {
  ScriptValue* cell = nullptr;
  // A missing parameter, or one of another type, counts as false.
  return ktlGetParm(i, &cell) && cell->type == kValBool && cell->bytes[0];
}

std::string textParm(int32_t i) {
  ScriptValue* cell = nullptr;
  // A missing parameter, another type and a null text all give the empty text, so callers cannot
  // tell these apart.
  return ktlGetParm(i, &cell) && cell->type == kValString && cell->s ? cell->s : "";
}

void output(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  if (st && st->output) st->output(text);
}

// The members of the object by the mask (and, for methods, the flags
// 0x42), each handed to fn.
template <class Fn>
void eachMember(IMetaInfo* meta, int32_t mask, bool methods, Fn fn) {
  const int32_t n = ktMetaCount(meta, mask);
  for (int32_t i = 0; i < n; ++i) {
    KtMemberInfo m{};
    // A member that cannot be read is passed over and the rest still go to fn, so fn may run fewer
    // than n times.
    if (ktMetaMember(meta, i, mask, &m) != 0) continue;
    if (methods && !(m.flags & 0x42)) continue;
    fn(m);
  }
}

// The metadata of the object of parameter 0 under the lock; error 42 with
// the built-in's name when there is none.
template <class Fn>
void withMeta(const char* name, Fn fn) {
  // Checks the RCW, then the parameter, then the metadata; each failing step raises its error and
  // fn does not run. When it does run, the lock is held and the metadata stays alive until it
  // returns.
  Rcw* rcw = requireRcw();
  if (!rcw) return;
  IDispObj* object = objectParm(0, name);
  if (!object) return;
  TKtComLockGuard lock(rcw->env());
  IMetaInfo* meta = nullptr;
  const int32_t code = ktMetaInfo(object, 4095, &meta);
  if (code != 0 || !meta) {
    ktcomRaise(kErrKtcom, name, code ? code : kKtRefused);
    return;
  }
  TKtObjPtr held(meta);
  fn(meta);
}

const char* memberName(const KtMemberInfo& m, bool alt) {
  // The alternative name is used only if it is asked for and not empty, so members without one
  // appear under their usual name.
  return alt && m.altName && *m.altName ? m.altName : (m.name ? m.name : "");
}

void biPrintObject() {
  const bool alt = boolParm(1);
  withMeta("PrintObject", [&](IMetaInfo* meta) {
    // One buffer serves all the lines, each printed before the next is built. snprintf cuts a line
    // at 511 characters, so a long name cannot run past the end.
    char line[512];
    const char* cls = alt ? ktMetaAltClassName(meta) : ktMetaClassName(meta);
    std::snprintf(line, sizeof line, "-- Class %s\r\n", cls ? cls : "");
    output(line);
    eachMember(meta, 0x11, false, [&](const KtMemberInfo& m) {
      std::snprintf(line, sizeof line, "  %-25s: %s %s\r\n", memberName(m, alt), "Property",
                    (m.flags & 0x10) ? "(Read Only)" : "");
      output(line);
    });
    // A method is reported as static when bit 0x40 is set; eachMember has already dropped entries
    // with neither 0x40 nor 0x02.
    eachMember(meta, 0x80, true, [&](const KtMemberInfo& m) {
      std::snprintf(line, sizeof line, "  %-25s: %s\r\n", memberName(m, alt),
                    (m.flags & 0x40) ? "Static Method" : "Method");
      output(line);
    });
    eachMember(meta, 4, false, [&](const KtMemberInfo& m) {
      std::snprintf(line, sizeof line, "  %-25s: %s (id=%d,level=%d)\r\n", memberName(m, alt),
                    "Event", m.id, m.level);
      output(line);
    });
  });
}

void namesInto(const char* name, int32_t mask, bool methods) {
  const bool alt = boolParm(1);
  withMeta(name, [&](IMetaInfo* meta) {
    TArray* a = ktlArrayNew(10, 5);
    if (!a) return;
    // Counts accepted members rather than metadata positions, so the array has no gaps where
    // eachMember skipped something.
    int32_t i = 0;
    eachMember(meta, mask, methods, [&](const KtMemberInfo& m) {
      ScriptValue cell{};
      ktlValSet(&cell, kValString, memberName(m, alt));
      ktlArraySetElem(a, i++, &cell);
      ktlValClear(&cell);
    });
    ScriptValue result{};
    ktlValSet(&result, kValObject, a);
    ktlSetRetCell(&result);
    ktlValClear(&result);
  });
}
void biGetObjProps() { namesInto("GetObjProps", 0x11, false); }
void biGetObjMethods() { namesInto("GetObjMethods", 0x80, true); }

// Whether the where parameter asks for a remote object: BOOL false while
// a remote terminal is present (host message 45).
bool remoteWanted() {
  ScriptValue* where = nullptr;
  // A missing where-parameter, or one that is not BOOL, means in process, and the host is not
  // asked.
  if (!ktlGetParm(3, &where) || where->type != kValBool || where->bytes[0] != 0) return false;
  return ktlHostMsg(kMsgStandAlone, nullptr) != 0;
}

// Element 0 of the block for the host's own class "TRcwHost": in process
// the host's handler record (message 87) as a host object; remotely a word
// of flags: 1 statement events (76), 2 a graphical host (48), 4 a host
// running SQL itself (138).  It is a value given, not a result to copy
// back: its flags are 0.
int32_t rcwHostElement(IKtArgs* block, bool remote) {
  int32_t code = 0;
  if (!remote) {
    void* handler[2] = {nullptr, nullptr};
    ktlHostMsg(kMsgAskHostHandler, handler);
    code = ktArgsSet(block, 0, kKtArgHostObject, &handler[0]);
  } else {
    // A remote host with statement events that runs SQL itself but has no graphical side gives 1 +
    // 4 = 5.
    int32_t flags = 0;
    if (ktlHostMsg(kMsgStatementEvents, nullptr) != 0) flags |= 1;
    if (ktlHostMsg(kMsgGui, nullptr) != 0) flags |= 2;
    if (ktlHostMsg(kMsgHostRunsSql, nullptr) != 0) flags |= 4;
    code = ktArgsSet(block, 0, kKtArgI32, &flags);
  }
  return code == 0 ? ktArgsSetFlags(block, 0, 0) : code;
}

void biCreateObject() {
  Rcw* rcw = requireRcw();
  if (!rcw) return;
  // The parameters in order are module, class, creation text and place; those from 4 on are
  // arguments for the new object and are the ones copied back afterwards.
  const std::string module = textParm(0), cls = textParm(1), parameter = textParm(2);
  const char* what = cls.empty() ? "KTCOM class" : cls.c_str();
  // Stays in force when the module name is empty, so that case goes straight to the error at the
  // end.
  int32_t code = kKtRefused;
  if (!module.empty()) {
    const bool remote = remoteWanted();
    TKtComLockGuard lock(rcw->env());
    TKtObjPtr block;
    // With no further parameters the block stays null and the object is created without one.
    code = ktlParmCount() > 4 ? argsFromCall(rcw, nullptr, 4, &block) : 0;
    if (code == 0 && strcasecmp(cls.c_str(), "TRcwHost") == 0) {
      IKtArgs* made = nullptr;
      // The host class needs element 0 even when no arguments were given, so an empty block is
      // made just to carry it.
      if (!block && ktAppNewArgs(ktEnvApp(rcw->env()), 0, 0, 0, &made) == 0) block.reset(made);
      code = block ? rcwHostElement(block.get(), remote) : kKtRefused;
    }
    TKtObjPtr object;
    // A channel object as the where-parameter makes the object over it.
    ScriptValue* where = nullptr;
    ktlGetParm(3, &where);
    bool isChannel = false;
    // isChannel separates two kinds of null: a value that is no channel, where creation goes on,
    // and a channel that could not be connected, where it stops.
    IKtObj* channel =
        where && where->type == kValObject ? ktcomChannelOf(where->p, &isChannel) : nullptr;
    if (isChannel && !channel) return;  // connecting it raised its error
    if (code == 0)
      code = ktEnvCreateObject(rcw->env(), module.c_str(), cls.c_str(),
                               parameter.empty() ? nullptr : parameter.c_str(), 6, object.out(),
                               channel || remote ? 0 : 1, channel, block.get(), -6);
    // The by-reference arguments are copied back before the new object is set as the result, so
    // the object is what the call finally returns.
    if (code == 0 && block) code = argsToCall(rcw, block.get(), 4, nullptr);
    void* wrapped = nullptr;
    // The class name is passed along, so a new wrapper knows its class without asking the object
    // for metadata.
    if (code == 0 && object) code = wrapNew(rcw, object.get(), cls.c_str(), &wrapped);
    if (code == 0 && wrapped) {
      ScriptValue result{};
      ktlValSet(&result, kValObject, wrapped);
      ktlSetRetCell(&result);
      ktlValClear(&result);
      return;
    }
    // Creation that reported success but gave no object is turned into a refusal, so the error
    // below does not carry a success code.
    if (code == 0) code = kKtRefused;
  }
  ktcomRaise(kErrCreateObject, what, code);
}

void hostInvoke(int32_t member) {
  Rcw* rcw = requireRcw();
  // Without a host object the lock and unlock built-ins do nothing and raise no error.
  if (!rcw || !rcw->host) return;
  TKtComLockGuard lock(rcw->env());
  TKtObjPtr disp;
  if (ktGetInterface(rcw->host, kIidDispObj, disp.out()))
    ktInvoke(disp.get(), member, kKtInvokeMethod, nullptr, 5);
}
void biLockRCWHost() { hostInvoke(5); }
void biUnLockRCWHost() { hostInvoke(6); }

void biClrRmtStubs() {
  if (Rcw* rcw = requireRcw()) ktAppClearRemoteStubs(ktEnvApp(rcw->env()));
}

void biClrRmtOnRelease() {
  if (!requireRcw()) return;
  ScriptValue* cell = nullptr;
  if (ktlGetParm(0, &cell) && cell->type == kValObject && isWrapper(cell->p)) {
    // call sets the BOOL result itself for this id, so the line after the branch serves only
    // parameters that are not wrappers.
    call(cell->p, kKtMemberReleaseNotify);
    return;
  }
  ktlRetBool(false);
}

// The IKtStream of a wrapper argument (counted), or null.
TKtObjPtr streamParm(int32_t i) {
  TKtObjPtr s;
  ScriptValue* cell = nullptr;
  if (ktlGetParm(i, &cell) && cell->type == kValObject && isWrapper(cell->p))
    ktGetInterface(wrapOf(cell->p)->object, kIidStream, s.out());
  return s;
}

void biReadByte() {
  if (!requireRcw()) return;
  TKtObjPtr s = streamParm(0);
  uint8_t b = 0;
  int32_t got = 0;
  // The count is tested besides the code, since a read at the end of a stream can succeed without
  // delivering a byte.
  const bool one = s && ktStrmRead(s.get(), &b, 1, &got) == 0 && got == 1;
  if (one) {
    // Widened first because an INTEGER cell is filled from 32 bits, more than the single byte
    // holds. Parameter 1 is left alone when nothing was read.
    const int32_t v = b;
    ktlSetParmVal(1, kValInteger, &v);
  }
  ktlRetBool(one);
}

void biWriteByte() {
  if (!requireRcw()) return;
  TKtObjPtr s = streamParm(0);
  ScriptValue* cell = nullptr;
  ktlGetParm(1, &cell);
  // The low 8 bits are written, so 300 becomes 44; a parameter that is no INTEGER is written as 0.
  const uint8_t b = cell && cell->type == kValInteger ? uint8_t(cell->i) : 0;
  int32_t put = 0;
  ktlRetBool(s && ktStrmWrite(s.get(), &b, 1, &put) == 0 && put == 1);
}

const char* cannotMakeMark() {
  return cp866Stored<cp866Lit("Невозможно создать объект MarkObj")>.data();
}

// The parameters in the typed stream form, copied into a new "$KTMK"
// object, which comes back wrapped.
void biCreateMarkObj() {
  Rcw* rcw = requireRcw();
  if (!rcw) return;
  KtComEnv* env = rcw->env();
  TKtComLockGuard lock(env);
  TKtObjPtr mem, stream, mark;
  // The values are first written to a memory stream because the mark object is created with its
  // size, and that is known only after the last value.
  int32_t code = strmCreateMem(env, nullptr, nullptr, 0, mem.out());
  if (code == 0 && !ktGetInterface(mem.get(), kIidStream, stream.out())) code = kKtNoInterface;
  for (int32_t i = 0; code == 0 && i < ktlParmCount(); ++i) {
    ScriptValue* cell = nullptr;
    ktlGetParm(i, &cell);
    int32_t err = 0;
    // Only a reported error code stops the loop; a value turned down without a code is passed
    // over.
    if (!ktlStreamWriteVal(stream.get(), cell, &err) && err != 0) code = err;
  }
  int32_t size = 0;
  if (code == 0) code = ktStrmSize(stream.get(), &size);
  // The writes moved the position forward, and the copy below has to read from the start.
  if (code == 0) code = ktStrmSeek(stream.get(), 0, 0);
  if (code == 0)
    code = ktEnvCreateObject(env, nullptr, "$KTMK", nullptr, 26, mark.out(), 1, nullptr, nullptr,
                             size);
  TKtObjPtr buffer;
  if (code == 0 && (!mark || !ktGetInterface(mark.get(), kIidMarkBuffer, buffer.out())))
    code = kKtNoInterface;
  if (code == 0) {
    int32_t length = 0, got = 0;
    // Slot 5 gives the buffer's address and writes its length. A longer buffer is accepted, a
    // shorter one refused, and a null address is allowed only when there is nothing to copy.
    void* into = ktCall<void*>(buffer.get(), 5, &length);
    if (length < size || (!into && size > 0)) code = kKtRefused;
    if (code == 0 && size > 0) code = ktStrmRead(stream.get(), into, size, &got);
  }
  void* wrapped = nullptr;
  if (code == 0) code = wrapNew(rcw, mark.get(), nullptr, &wrapped);
  if (code != 0) {
    ktcomSetError(code);
    ktlRaiseError(kErrKtcom, cannotMakeMark());
    return;
  }
  ScriptValue result{};
  ktlValSet(&result, kValObject, wrapped);
  ktlSetRetCell(&result);
  ktlValClear(&result);
}

// The values of a mark object into the parameters from 1 on.
void biReadMarkObj() {
  if (!requireRcw()) return;
  ScriptValue* cell = nullptr;
  TKtObjPtr buffer;
  // The tests run left to right: the cell has to be an object and a wrapper before its object may
  // be asked for the buffer interface.
  if (!ktlGetParm(0, &cell) || cell->type != kValObject || !isWrapper(cell->p) ||
      !ktGetInterface(wrapOf(cell->p)->object, kIidMarkBuffer, buffer.out())) {
    ktlRetBool(false);
    return;
  }
  int32_t length = 0;
  const void* data = ktCall<void*>(buffer.get(), 5, &length);
  // A null buffer is read as one of length 0, whatever length was reported.
  TRdStrm view(data, data ? length : 0);
  ScriptValue value{};
  int32_t err = 0;
  // The buffer decides how many values are set, not the number of parameters; the first value is
  // for parameter 1, as parameter 0 is the mark object.
  for (int32_t i = 1; ktlStreamReadVal(view.stream(), &value, &err); ++i) {
    ktlSetParm(i, &value);
    ktlValClear(&value);
  }
  ktlValClear(&value);
  // TRUE says that the parameter was a mark object; it is also the answer when the buffer held no
  // values.
  ktlRetBool(true);
}

// AddClearHandler(procedure, one-shot) and RemClearHandler(procedure).
const ScriptValue* procedureParm() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  // The cell still belongs to the call. Any other type gives null, and the two clear handler
  // built-ins then do nothing.
  return cell && (cell->type == kValProcRef || cell->type == kValMethodRef) ? cell : nullptr;
}
void biAddClearHandler() {
  Rcw* rcw = requireRcw();
  const ScriptValue* p = rcw ? procedureParm() : nullptr;
  // A missing second parameter reads as false and so makes a lasting handler.
  if (p) rcwAddClearHandler(rcw->primary(), p, boolParm(1) ? 1 : 0);
}
void biRemClearHandler() {
  Rcw* rcw = requireRcw();
  const ScriptValue* p = rcw ? procedureParm() : nullptr;
  if (p) rcwRemoveClearHandler(rcw->primary(), p);
}

// The built-ins whose KTCOM side is not offered here yet.
void biNotOffered() {
  // requireRcw raises the same error when it fails, so one error is raised on either path.
  if (requireRcw()) ktlRaiseError(kErrKtcom, "KTCOM not supported");
}

// Goes through the pointer at the time of the call, so a routine put into ktcomNamedChanel after
// the module was built still takes effect.
void biNamedChanel() { ktcomNamedChanel(); }

void biShowKtcomError() {
  if (requireRcw()) ktcomShowError(ktlArg(0));
}

struct RcwName {
  int result;
  const char* name;
  KtlNativeProc routine;
};

// The module's names in their order.
const RcwName kNames[] = {
    {kValObject, "CreateObject", biCreateObject},
    {kValUndefined, "LockRCWHost", biLockRCWHost},
    {kValUndefined, "UnLockRCWHost", biUnLockRCWHost},
    {kValUndefined, "AddClearHandler", biAddClearHandler},
    {kValUndefined, "RemClearHandler", biRemClearHandler},
    {kValUndefined, "PrintObject", biPrintObject},
    {kValObject, "GetNamedChanel", biNamedChanel},
    {kValUndefined, "ClrRmtStubs", biClrRmtStubs},
    {kValObject, "ClrRmtOnRelease", biClrRmtOnRelease},
    {kValUndefined, "ShowKTCOMError", biShowKtcomError},
    {kValBool, "ReadByte", biReadByte},
    {kValBool, "WriteByte", biWriteByte},
    {kValBool, "CreateMarkObj", biCreateMarkObj},
    {kValBool, "ReadMarkObj", biReadMarkObj},
    {kValObject, "GetObjProps", biGetObjProps},
    {kValObject, "GetObjMethods", biGetObjMethods},
};

// Runs as the module's done routine, which ties the life of the thread's RCW to the end of the
// module.
void rcwModuleDone() { endThreadRcw(); }

void noExtras() {}
IKtObj* noChannel(void*, bool* isChannel) {
  *isChannel = false;
  return nullptr;
}

// The module's provider table.
int32_t htVersion() { return 3; }
const char* htTag(const char*) { return "rcw"; }
int32_t htRaise(const char* text, int32_t code) { return ktcomRaise(kErrKtcom, text, code); }
int32_t htTransferError() {
  IRCW* rcw = ktcomThreadRcw();
  return rcw ? ktcomTransferError(ktEnv(rcw)) : kKtRefused;
}
// Sinks of the calling thread's state.
void* htSinkCreate(void* handler, const char* name) {
  return sinkCreate(ktlThreadState(), handler, name);
}
void htSinkDelete(void* sink) { sinkDelete(static_cast<TRCWSinkObj*>(sink)); }
int32_t htIsWrapper(void* script) { return isWrapper(script) ? 1 : 0; }
// Filled by position, so the order has to follow the fields of the table type.
const KtlRcwHostTable kHostTable = {htVersion,    htTag,           ktcomSetError,
                                    htRaise,      htTransferError, ktcomErrFromObject,
                                    htSinkCreate, htSinkDelete,    htIsWrapper};

}  // namespace

// These three pointers start with working defaults, so they are called without a null test;
// whoever replaces one has to put in a function, not null.
void (*ktcomRcwExtras)() = noExtras;
void (*ktcomNamedChanel)() = biNotOffered;
IKtObj* (*ktcomChannelOf)(void* script, bool* isChannel) = noChannel;

IRCW* ktcomThreadRcw() {
  ScriptThreadState* st = ktlThreadState();
  // The RCW is good only for the state it was made in. Under another state the old one is ended
  // first, which detaches its stubs, and a new one is built. The pointer returned is not counted.
  if (threadRcw.rcw && threadRcw.state == st) return threadRcw.rcw->primary();
  endThreadRcw();
  if (!st) return nullptr;
  ktlHostMsg(kMsgKtcomPrepare, nullptr);
  // Starts out empty, so a host that does not answer leaves a null environment and the caller gets
  // null instead of an RCW.
  KtlKtcomEnvReq req{};
  ktlHostMsg(kMsgKtcomEnvironment, &req);
  auto* env = static_cast<KtComEnv*>(req.environment);
  if (!env) return nullptr;
  auto* rcw = new TKtObjImpl<Rcw>(env);
  // This reference belongs to threadRcw and is given back in endThreadRcw.
  rcw->addRef();
  rcw->state = st;
  rcw->host = static_cast<IKtObj*>(req.rcwHost);
  // The object itself is the callback's data, so the destructor has to take the registration back
  // under the same version test.
  if (ktEnvVersion(env) >= 13) ktEnvAddClearCallback(env, clearCallback, rcw);
  threadRcw = {st, rcw};
  return rcw->primary();
}

IKtObj* ktcomUnwrapObj(void* script) {
  return isWrapper(script) ? wrapOf(script)->object : nullptr;
}

int32_t ktcomObjKind(void* script) {
  if (!isWrapper(script)) return 0;
  TKtObjPtr wraper;
  // The interface is the one by which wrapNew recognises script stubs: 2 marks a wrapper over an
  // object that offers it, 4 a wrapper over any other, and 0 a value that is no wrapper.
  return ktGetInterface(wrapOf(script)->object, kIidKtlWraper, wraper.out()) ? 2 : 4;
}

ScriptModule* ktcomRcwModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  // The module is looked up and built under the given state, which need not be the current one;
  // the earlier state comes back on each path from here on.
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("RCW");
  // A second call for the same state finds the module by name and registers nothing again.
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "RCW");
    if (m) {
      // The procedures and classes below are registered while this module is current; the former
      // one is put back before the module is added.
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kInternalModule;
      m->done = rcwModuleDone;
      m->initialised = 1;
      // During registration the import chain starts at this module. The former chain is restored
      // afterwards, before ktlAddModule runs.
      ScriptModule* chain = std::exchange(st->importChain, m);
      for (const RcwName& n : kNames) ktlAddProc(n.result, n.name, n.routine, 0);
      ktlRegisterStreamClass();
      ktcomRegisterErrClass();
      ktlRegisterStreamDocClass();
      ktcomRcwExtras();
      ktlHostMsg(kMsgRegisterProvider, const_cast<KtlRcwHostTable*>(&kHostTable));
      st->importChain = chain;
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  ktlSwitchState(before);
  return m;
}
