/*
 * Makes a script procedure or method cell callable as a dispatch object. ktcomProcStubNew builds
 * the object and attaches it, which enters it in the RCW's list; calls then come in through
 * procInvoke and run invoke, which borrows the RCW's slots to build, copy back and free the
 * argument cells. The RCW pointer doubles as the attached mark: detach nulls it first, and same
 * and invoke test it before they use the procedure cell.
 */
#include "ktl/ktcom/ktcomproc.h"

#include <cstring>
#include <new>

#include "ktl/ktcom/ktcomstrm.h"
#include "ktl/ktcom/ktcomstub.h"
#include "ktl/ktcom/ktcomwrap.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"

namespace {

class TDispProcImpl : public IStubImpl {
 public:
  explicit TDispProcImpl(KtComEnv* env);
  ~TDispProcImpl() override { detach(); }
  IKtObj* findInterface(KtIid id) override {
    if (id == kIidDispObj) return reinterpret_cast<IKtObj*>(&disp_);
    return IStubImpl::findInterface(id);
  }
  const char* className() const override { return "TDispProc"; }

  void attach(IRCW* rcw, ScriptThreadState* state, const ScriptValue* procedure);
  void detach();
  int32_t invoke(IKtArgs* args);
  bool same(const ScriptValue* procedure) const;

 private:
  KtPart disp_;
  IRCW* rcw_ = nullptr;  // counted while attached
  ScriptThreadState* state_ = nullptr;
  ScriptValue procedure_{};
};

// Null when the object behind the interface is of another class, which ktcomProcStubIs and
// ktcomProcStubDetach take as no match.
TDispProcImpl* procOf(IKtObj* o) { return dynamic_cast<TDispProcImpl*>(TKtObjBase::of(o)); }

int32_t procInvoke(IKtObj* o, int32_t, int32_t, IKtArgs* args, int32_t) {
  return procOf(o)->invoke(args);
}
int32_t procNotSupported(IKtObj*) { return kKtNotSupported; }
const KtSlot kProcDispSlots[] = {KT_OBJ_SLOTS, ktSlotOf(procInvoke), ktSlotOf(procNotSupported),
                                 ktSlotOf(procNotSupported)};

TDispProcImpl::TDispProcImpl(KtComEnv* env) : IStubImpl(env) { bindPart(&disp_, kProcDispSlots); }

void TDispProcImpl::attach(IRCW* rcw, ScriptThreadState* state, const ScriptValue* procedure) {
  rcw_ = rcw;
  state_ = state;
  ktlValCopy(procedure, &procedure_);
  ktAddRef(rcw_);
  ktCall<int32_t>(rcw_, 19, primary());
}

// Clearing the pointer first makes a second call, such as the destructor's, return at once. The
// RCW's reference goes last because slot 20 still needs the object.
void TDispProcImpl::detach() {
  IRCW* rcw = std::exchange(rcw_, nullptr);
  if (!rcw) return;
  ktCall<int32_t>(rcw, 20, primary());
  ScriptThreadState* before = ktlSwitchState(state_);
  ktlValClear(&procedure_);
  ktlSwitchState(before);
  ktRelease(rcw);
}

bool TDispProcImpl::same(const ScriptValue* p) const {
  if (!rcw_ || p->type != procedure_.type) return false;
  if (p->type == kValProcRef) return p->p == procedure_.p;
  // A method is the same when both the object pointer and the 32-bit member number at byte 8
  // agree.
  return p->ref.a == procedure_.ref.a &&
         std::memcmp(p->bytes + 8, procedure_.bytes + 8, sizeof(int32_t)) == 0;
}

int32_t TDispProcImpl::invoke(IKtArgs* args) {
  if (!rcw_ || !args) return kKtRefused;
  ScriptThreadState* before = ktlSwitchState(state_);
  ScriptValue* cells = nullptr;
  int32_t n = 0;
  int32_t code = ktCall<int32_t>(rcw_, 22, args, int32_t(0), &cells, &n);
  if (code == 0) {
    // With n = 2, cells 0 and 1 are arguments, cell 2 is the result and the by-reference bytes
    // start where cell 3 would be.
    ScriptValue* result = cells + n;
    const auto* byRef = reinterpret_cast<const uint8_t*>(cells + n + 1);
    bool ok = false;
    if (procedure_.type == kValProcRef) {
      ok =
          ktlSymAccess(static_cast<ScriptSymbol*>(procedure_.p), kSymCall, cells, n, result, byRef);
    } else {
      int32_t member = 0;
      std::memcpy(&member, procedure_.bytes + 8, sizeof member);
      ok = extObjInvoke(procedure_.ref.a, member, 0, n, cells, result, byRef) != -1;
    }
    code = ok ? ktCall<int32_t>(rcw_, 14, args, int32_t(0), cells, n) : ktcomTransferError(env());
    ktCall<int32_t>(rcw_, 15, cells, n);
  }
  ktlSwitchState(before);
  return code;
}

}  // namespace

IDispObj* ktcomProcStubNew(IRCW* rcw, ScriptThreadState* state, const ScriptValue* procedure) {
  if (!rcw || (procedure->type != kValProcRef && procedure->type != kValMethodRef)) return nullptr;
  auto* stub = new (std::nothrow) TKtObjImpl<TDispProcImpl>(ktEnv(rcw));
  if (!stub) return nullptr;
  // This reference holds the stub through attach and getInterface; after the release below, the
  // interface's own reference is what the caller gets.
  stub->addRef();
  stub->attach(rcw, state, procedure);
  IKtObj* disp = nullptr;
  stub->getInterface(kIidDispObj, &disp);
  stub->release();
  return disp;
}

bool ktcomProcStubIs(IKtObj* stub, const ScriptValue* procedure) {
  TDispProcImpl* p = stub ? procOf(stub) : nullptr;
  return p && p->same(procedure);
}

void ktcomProcStubDetach(IKtObj* stub) {
  if (TDispProcImpl* p = stub ? procOf(stub) : nullptr) p->detach();
}
