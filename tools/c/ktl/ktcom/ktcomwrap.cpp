/*
 * Lets KTCOM callers use a script object as a dispatch object. A stub is created with one
 * reference and bound by attach to a script object, its thread state, an RCW and an optional host;
 * detach undoes that binding. While bound, invoke enters the script's state, clears old error
 * information and then picks a route: a member call, the object's own message handler, or a global
 * procedure. Arguments travel as a block of script values borrowed from the RCW and written back
 * only after success, while script errors are moved into the KTCOM error information. Metadata is
 * a separate object with its own references, so it does not depend on the stub staying attached.
 */
#include "ktl/ktcom/ktcomwrap.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ktl/ktcom/ktcomdisp.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomstrm.h"
#include "ktl/ktcom/ktcomstub.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlsysservice.h"

namespace {

constexpr int32_t kMemberProperty = 1;
constexpr int32_t kMemberMethodKind = 0;

// Answers -1 when the object has no handler in slot 17, so callers need only test for a non-zero
// result. The inner null test is needed because the argument is evaluated before ktlObjHas can
// look at the table.
int32_t objMessage(void* o, int32_t message, void* data) {
  const ExtObjTable* t = ktlObjTable(o);
  return ktlObjHas(t, 17, t ? t->message : nullptr) ? t->message(o, message, data) : -1;
}

// The metadata of a script object.
class TMetaInfoKTLImpl : public TKtObjBase {
 public:
  TMetaInfoKTLImpl(KtComEnv* env, void* script, ScriptThreadState* state, IKtObj* host);
  ~TMetaInfoKTLImpl() override;
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidObj || id == kIidMetaInfo) return primary();
    return id == kIidLifeTime ? reinterpret_cast<IKtObj*>(&life_) : nullptr;
  }
  const char* className() const override { return "TMetaInfoKTL"; }
  ILifeTime* lifeTime() override { return reinterpret_cast<ILifeTime*>(&life_); }

  const char* scriptClass(bool second) const;
  int32_t count(int32_t mask) const;
  int32_t member(int32_t index, int32_t mask, KtMemberInfo* out);

 private:
  KtPart life_;
  void* script_;
  // Borrowed, with no count taken here; the destructor still enters this state to release script_.
  ScriptThreadState* state_;
  IKtObj* host_;
  // These strings back the pointers that member() hands out, so a caller's KtMemberInfo names hold
  // only until the next member() call or the end of this object.
  std::string name_, altName_;
};

// The cast is unchecked: o must be a part of a TMetaInfoKTLImpl, which holds for calls arriving
// through kMetaSlots.
TMetaInfoKTLImpl* metaOf(IKtObj* o) { return static_cast<TMetaInfoKTLImpl*>(TKtObjBase::of(o)); }
const char* metaClass(IKtObj* o) { return metaOf(o)->scriptClass(false); }
const char* metaSecond(IKtObj* o) { return metaOf(o)->scriptClass(true); }
int32_t metaCount(IKtObj* o, int32_t mask) { return metaOf(o)->count(mask); }
int32_t metaMember(IKtObj* o, int32_t index, int32_t mask, KtMemberInfo* out) {
  return metaOf(o)->member(index, mask, out);
}
int32_t metaRefused(IKtObj*) { return kKtRefused; }
void metaDelete(IKtObj* o, int32_t flags) { metaOf(o)->deletingDestructor(flags); }
// Callers reach these functions by position, so the order is part of the interface; an entry added
// in the middle would shift all those after it.
const KtSlot kMetaSlots[] = {KT_OBJ_SLOTS,        ktSlotOf(metaClass),  ktSlotOf(metaSecond),
                             ktSlotOf(metaCount), ktSlotOf(metaMember), ktSlotOf(metaRefused),
                             ktSlotOf(metaDelete)};
int32_t lifeNothing(IKtObj*) { return 0; }
int32_t lifeSetOwner(IKtObj*, const char*, IKtObj*, intptr_t) { return 0; }
const KtSlot kMetaLifeSlots[] = {KT_OBJ_SLOTS, ktSlotOf(lifeNothing), ktSlotOf(lifeSetOwner)};

TMetaInfoKTLImpl::TMetaInfoKTLImpl(KtComEnv* env, void* script, ScriptThreadState* state,
                                   IKtObj* host)
    : TKtObjBase(env), script_(script), state_(state), host_(host) {
  primary_.tbl = kMetaSlots;
  bindPart(&life_, kMetaLifeSlots);
  ktlObjAddRef(script_);
  if (host_) ktAddRef(host_);
}

TMetaInfoKTLImpl::~TMetaInfoKTLImpl() {
  // Dropping the last reference may destroy the script object, so it happens under the object's
  // own state, and the thread's previous state is put back afterwards.
  ScriptThreadState* before = ktlSwitchState(state_);
  ktlObjRelease(script_);
  ktlSwitchState(before);
  if (host_) ktRelease(host_);
}

const char* TMetaInfoKTLImpl::scriptClass(bool second) const {
  const ExtObjTable* t = ktlObjTable(script_);
  if (second) return ktlObjHas(t, 12, t ? t->secondName : nullptr) ? t->secondName(script_) : "";
  return ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(script_) : "";
}

// Either bit of a two-bit mask selects its group, and selected groups add up. With 3 properties, 2
// data members and 5 methods, mask 0x101 gives 3 + 2 = 5. An object that does not answer the
// message counts as having no members.
int32_t TMetaInfoKTLImpl::count(int32_t mask) const {
  KtlMemberCounts c{};
  if (objMessage(script_, kObjMsgMemberCounts, &c) != 0) return 0;
  int32_t n = 0;
  if (mask & 0x11) n += c.propertyGroup;
  if (mask & 0x100) n += c.dataGroup;
  if (mask & 0x82) n += c.methodGroup;
  return n;
}

// The index runs over the selected groups laid end to end, in the order of the groups table, and
// so matches the total from count(). With mask 0x101, 3 properties and 2 data members, index 4
// passes the properties, becomes 1 and asks message 103 for its member 1.
int32_t TMetaInfoKTLImpl::member(int32_t index, int32_t mask, KtMemberInfo* out) {
  KtlMemberCounts c{};
  if (index < 0 || objMessage(script_, kObjMsgMemberCounts, &c) != 0) return kKtRefused;
  const struct {
    int32_t bits, n, message;
  } groups[] = {
      {0x11, c.propertyGroup, 102}, {0x100, c.dataGroup, 103}, {0x82, c.methodGroup, 104}};
  for (const auto& g : groups) {
    if (!(mask & g.bits)) continue;
    if (index >= g.n) {
      index -= g.n;
      continue;
    }
    KtlMemberInfo info{};
    info.index = index;
    if (objMessage(script_, g.message, &info) != 0) return kKtRefused;
    name_ = info.name ? info.name : "";
    altName_ = info.altName ? info.altName : "";
    *out = KtMemberInfo{};
    out->name = name_.c_str();
    out->id = info.id;
    out->typeName = "";
    // A missing alternative name stays null, so the caller can tell it from an empty one; a
    // missing main name becomes "".
    out->altName = info.altName ? altName_.c_str() : nullptr;
    const bool readOnly = info.flags & 1;
    if (g.message != 104) {
      out->flags = readOnly ? 0x11 : 1;
    } else {
      // Kinds 2 and 4 give 1 and other kinds give 2, with 0x10 added for read-only. A read-only
      // member of kind 4 therefore gets 0x11 and the event mark.
      out->flags = uint8_t((info.kind == 2 || info.kind == 4 ? 1 : 2) | (readOnly ? 0x10 : 0));
      out->event = info.kind == 4 ? 1 : 0;
    }
    return 0;
  }
  // Reached when the index lies past the last selected group, or when the mask selects none.
  return kKtRefused;
}

const int32_t kNoWraperMembers[] = {0, -1};
const int32_t* wraperMembers() { return kNoWraperMembers; }
const KtDispClassInfo kWraperInfo = {TDispStubImpl::dispStubInfo, wraperMembers, "TKtlWraper"};

class TKtlWraperImpl : public TDispStubImpl {
 public:
  explicit TKtlWraperImpl(KtComEnv* env);
  // Leaves the RCW's list before the memory goes; after an earlier detach this does nothing.
  ~TKtlWraperImpl() override { detach(); }
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidKtlWraper) return reinterpret_cast<IKtObj*>(&wraper_);
    return TDispStubImpl::findInterface(id);
  }
  const char* className() const override { return "TKtlWraper"; }
  const KtDispClassInfo* classInfo() const override { return &kWraperInfo; }

  int32_t attach(void* script, bool takeRef, IRCW* rcw, ScriptThreadState* state, IKtObj* host);
  void detach();
  int32_t invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode) override;
  int32_t idOfName(const char* name, int32_t* id) override;
  int32_t metaInfo(int32_t mask, IMetaInfo** out) override;
  int32_t idOfNameEx(const char* name, int32_t* id, intptr_t* extra) override {
    if (extra) *extra = 0;
    return idOfName(name, id);
  }

  void* script() const { return script_; }
  ScriptThreadState* state() const { return state_; }

 private:
  int32_t invokeMember(int32_t id, int32_t flags, IKtArgs* args);
  int32_t callHost(int32_t flags, IKtArgs* args);

  KtPart wraper_;
  void* script_ = nullptr;
  // Doubles as the attached mark: detach returns at once when it is null.
  IRCW* rcw_ = nullptr;
  // Not counted, and left as it is by detach; script_ tells whether the stub can still be used.
  ScriptThreadState* state_ = nullptr;
  IKtObj* host_ = nullptr;
};

// Gives null for null and for objects of another class, which the exported functions rely on to
// accept any KTCOM object. The slot functions skip that test because they are reached through the
// stub's own table.
TKtlWraperImpl* wraperOf(IKtObj* o) {
  return o ? dynamic_cast<TKtlWraperImpl*>(TKtObjBase::of(o)) : nullptr;
}

void* wScript(IKtObj* o) { return wraperOf(o)->script(); }
ScriptThreadState* wState(IKtObj* o) { return wraperOf(o)->state(); }
int32_t wAttach(IKtObj* o, void* script, uint8_t take, IRCW* rcw, ScriptThreadState* state) {
  return wraperOf(o)->attach(script, take != 0, rcw, state, nullptr);
}
// The class test runs under the script's state. A detached stub, a null name and a plain "no" all
// give the same refusal.
int32_t wIsClass(IKtObj* o, const char* name) {
  TKtlWraperImpl* w = wraperOf(o);
  if (!w->script() || !name) return kKtRefused;
  ScriptThreadState* before = ktlSwitchState(w->state());
  const int yes = ktlIsObjOfClass(name, w->script());
  ktlSwitchState(before);
  return yes ? 0 : kKtRefused;
}
const char* wClassName(IKtObj* o) {
  void* s = wraperOf(o)->script();
  const ExtObjTable* t = ktlObjTable(s);
  return ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(s) : "";
}
// The data-provider and recordset structures belong to the data bindings.
int32_t wNoStructure(IKtObj*, intptr_t) { return kKtNotSupported; }
const KtSlot kWraperSlots[] = {KT_OBJ_SLOTS,           ktSlotOf(wScript),     ktSlotOf(wState),
                               ktSlotOf(wAttach),      ktSlotOf(wIsClass),    ktSlotOf(wClassName),
                               ktSlotOf(wNoStructure), ktSlotOf(wNoStructure)};

TKtlWraperImpl::TKtlWraperImpl(KtComEnv* env) : TDispStubImpl(env) {
  bindPart(&wraper_, kWraperSlots);
}

// With takeRef false the stub takes over a reference the caller already holds, because detach
// releases the script object in both cases. The rcw must not be null, as it is called right away.
int32_t TKtlWraperImpl::attach(void* script, bool takeRef, IRCW* rcw, ScriptThreadState* state,
                               IKtObj* host) {
  detach();
  script_ = script;
  state_ = state;
  host_ = host;
  if (host_) ktAddRef(host_);
  if (takeRef) ktlObjAddRef(script_);
  rcw_ = rcw;
  ktCall<int32_t>(rcw_, 7, primary());
  ktAddRef(rcw_);
  return 0;
}

// Each member is cleared before its object is released, so code that runs during a release and
// comes back here finds rcw_ null and returns. The RCW goes last because it must outlive the slot
// 8 call that takes the stub off its list.
void TKtlWraperImpl::detach() {
  IRCW* rcw = std::exchange(rcw_, nullptr);
  if (!rcw) return;
  ktCall<int32_t>(rcw, 8, primary());
  ScriptThreadState* before = ktlSwitchState(state_);
  ktlObjRelease(std::exchange(script_, nullptr));
  ktlSwitchState(before);
  if (IKtObj* host = std::exchange(host_, nullptr)) ktRelease(host);
  ktRelease(rcw);
}

// The id is set to -1 before any test, so every failing path leaves it that way; a null name
// counts as unknown.
int32_t TKtlWraperImpl::idOfName(const char* name, int32_t* id) {
  *id = -1;
  if (!script_) return kKtRefused;
  ScriptThreadState* before = ktlSwitchState(state_);
  *id = name ? extObjFindId(script_, name) : -1;
  ktlSwitchState(before);
  return *id == -1 ? kKtUnknownMember : 0;
}

// The mask is ignored here and applied later by count() and member(). The three kinds of exception
// caught become result codes, and the single addRef is the caller's reference.
int32_t TKtlWraperImpl::metaInfo(int32_t, IMetaInfo** out) {
  *out = nullptr;
  if (!script_) return kKtRefused;
  try {
    auto* m = new TKtObjImpl<TMetaInfoKTLImpl>(env(), script_, state_, host_);
    m->addRef();
    *out = m->primary();
    return 0;
  } catch (const XKTComError& e) {
    return e.code();
  } catch (const KTException&) {
    return kKtCaught;
  } catch (const std::bad_alloc&) {
    return kKtRefused;
  }
}

// The block's cells (IRCW slots 22, 14 and 15 of the stub's RCW).
struct Cells {
  IRCW* rcw;
  ScriptValue* cells = nullptr;
  int32_t n = 0;
  Cells(IRCW* r, IKtArgs* args, int32_t first, int32_t* code) : rcw(r) {
    *code = ktCall<int32_t>(rcw, 22, args, first, &cells, &n);
  }
  ~Cells() {
    if (cells) ktCall<int32_t>(rcw, 15, cells, n);
  }
  ScriptValue* result() { return cells + n; }
  const uint8_t* byRef() { return reinterpret_cast<const uint8_t*>(cells + n + 1); }
  int32_t back(IKtArgs* args, int32_t first) {
    return ktCall<int32_t>(rcw, 14, args, first, cells, n);
  }
};

int32_t TKtlWraperImpl::invokeMember(int32_t id, int32_t flags, IKtArgs* args) {
  return ktcomInvokeMember(id, flags, args, 0, rcw_, script_);
}

int32_t TKtlWraperImpl::callHost(int32_t flags, IKtArgs* args) {
  // The name must be text in element 1, so at least two elements are required.
  const char* name =
      ktArgsCount(args) > 1 && ktArgsType(args, 1) == kKtArgText ? ktArgsText(args, 1, 0) : nullptr;
  if (!name) return kKtUnknownMember;
  ScriptSymbol* proc = ktlFindProc(name);
  if (!proc) {
    ktcomEnvError(env(), 1, 0, "KTL symbol %s not found", name);
    return kKtErrInfoSet;
  }
  int32_t code = 0;
  Cells c(rcw_, args, 1, &code);
  if (code != 0) return code;
  // The test for both low bits comes first, since a flags value of 3 would otherwise match the get
  // test and lose the call. Flags with neither bit end as a put.
  const int32_t op = (flags & 3) == 3            ? kSymGetCall
                     : (flags & kKtInvokeGet)    ? kSymGet
                     : (flags & kKtInvokeMethod) ? kSymCall
                                                 : kSymPut;
  if (!ktlSymAccess(proc, op, c.cells, c.n, c.result(), c.byRef()))
    return ktcomTransferError(env());
  return c.back(args, 1);
}

bool hasErrors(KtComEnv* env) {
  TKtComLockGuard lock(env);
  IKtErrInfo* info = nullptr;
  if (!lock.context() || ktContextErrorInfo(lock.context(), &info) != 0 || !info) return false;
  TKtObjPtr held(info);
  return ktErrCount(info) != 0;
}

// The script_ test stands before the state switch, so the paths after it all run down to the
// switch back at the end.
int32_t TKtlWraperImpl::invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  if (!script_) return kKtRefused;
  ScriptThreadState* before = ktlSwitchState(state_);
  int32_t code = 0;
  {
    TKtComLockGuard lock(env());
    IKtErrInfo* info = nullptr;
    // Old errors are cleared first, so that what hasErrors finds afterwards was recorded during
    // this call.
    if (lock.context() && ktContextErrorInfo(lock.context(), &info) == 0 && info) {
      ktErrClear(info);
      ktRelease(info);
    }
    const ExtObjTable* t = ktlObjTable(script_);
    // Must come before the general mode test, or an object with a message handler would receive
    // this request there instead.
    if (mode == 2 && id == kKtMemberJavaClass) {
      const int32_t member = extObjFindId(script_, "GetJavaClassName");
      code = member == -1 ? kKtUnknownMember : invokeMember(member, kKtInvokeMethod, args);
    } else if (mode != 0 && ktlObjHas(t, 17, t ? t->message : nullptr)) {
      // The handler reads this block through a plain pointer, so the order and types of the fields
      // are fixed.
      struct {
        int32_t id, flags;
        IKtArgs* args;
        int32_t mode;
      } call{id, flags, args, mode};
      code = t->message(script_, kObjMsgExtension, &call);
    } else if (!args) {
      // Null arguments are refused only from here on; a message handler gets them as they are. A
      // non-zero mode without a handler also arrives here and is treated as an ordinary call.
      code = kKtRefused;
    } else if (id == kKtMemberCallHost) {
      code = callHost(flags, args);
    } else {
      code = invokeMember(id, flags, args);
    }
  }
  // The lock scope above has closed, and hasErrors takes the lock itself. A bare -1 is changed
  // only if an error was recorded, so a plain refusal stays -1.
  if (code == -1 && hasErrors(env())) code = kKtErrInfoSet;
  ktlSwitchState(before);
  return code;
}

}  // namespace

int32_t ktcomInvokeMember(int32_t id, int32_t flags, IKtArgs* args, int32_t, IRCW* rcw,
                          void* script) {
  if (!script || !rcw) return kKtRefused;
  int32_t index = -1;
  const int32_t kind = extObjMemberInfo(script, id, &index);
  if (kind == -1) return kKtUnknownMember;
  // Both can be true at once: a property is then read, while a method takes the write path.
  const bool read = flags & (kKtInvokeMethod | kKtInvokeGet);
  const bool write = flags & (kKtInvokePut | kKtInvokePutRef);
  if (!read && !write) return kKtUnknownMember;
  int32_t code = 0;
  Cells c(rcw, args, 0, &code);
  if (code != 0) return code;
  int32_t answer = 0;
  // The count c.n + 1 takes in the cell otherwise used for the result, so two arguments make three
  // cells, and no result is asked for.
  if (kind == kMemberMethodKind && write) {
    // The value goes as one more argument (the first).
    answer = extObjInvoke(script, id, 0, c.n + 1, c.cells, nullptr, nullptr);
  } else {
    // A property read is 1 and its write 2, a method call is 0, and other kinds use 3 to read and
    // 2 to write.
    const int32_t op = kind == kMemberProperty     ? (read ? 1 : 2)
                       : kind == kMemberMethodKind ? 0
                                                   : (read ? 3 : 2);
    answer = extObjInvoke(script, id, op, c.n, c.cells, c.result(), c.byRef());
  }
  // On a script error nothing is written back to the caller's arguments; the block is still freed
  // when c leaves scope.
  if (answer == -1) return ktcomTransferError(ktEnv(rcw));
  return c.back(args, 0);
}

// The code comes from the last error item, or is kKtErrInfoSet when there is no item or its code
// is 0. The line is passed through "%s" so that percent signs in it are not taken as formats.
int32_t ktcomTransferError(KtComEnv* env) {
  char line[512] = "";
  ktlErrorLine(line, sizeof line);
  const ScriptErrItem* last = ktlErrorLast();
  const int32_t code = last && last->code ? last->code : kKtErrInfoSet;
  ktcomEnvError(env, code, 10, "%s", line);
  return code;
}

IDispObj* ktcomScriptStubNew(IRCW* rcw, ScriptThreadState* state, void* script, IKtObj* host) {
  if (!rcw || !script) return nullptr;
  auto* stub = new (std::nothrow) TKtObjImpl<TKtlWraperImpl>(ktEnv(rcw));
  if (!stub) return nullptr;
  // This temporary reference keeps the stub alive through attach and getInterface. Releasing it
  // leaves just the one handed out as disp; had getInterface failed, the release would destroy the
  // stub and null is returned.
  stub->addRef();
  stub->attach(script, true, rcw, state, host);
  IKtObj* disp = nullptr;
  stub->getInterface(kIidDispObj, &disp);
  stub->release();
  return disp;
}

void* ktcomScriptStubObject(IKtObj* stub) {
  TKtlWraperImpl* w = wraperOf(stub);
  return w ? w->script() : nullptr;
}

ScriptThreadState* ktcomScriptStubState(IKtObj* stub) {
  TKtlWraperImpl* w = wraperOf(stub);
  return w ? w->state() : nullptr;
}

void ktcomScriptStubDetach(IKtObj* stub) {
  if (TKtlWraperImpl* w = wraperOf(stub)) w->detach();
}
