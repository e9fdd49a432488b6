/*
 * Turns calls on the stub's interface parts into calls on its owner. A thunk in a slot table finds
 * the whole object from the part it was called on and runs the matching method, which calls a
 * numbered slot of the owner. Table order is the binary contract with callers, so a thunk may not
 * change its place or signature alone.
 */
#include "ktl/ktcom/ktcomdisp.h"

#include <array>

namespace {

// The downcast holds because only the TDispStubImpl constructor installs the tables with these
// thunks.
TDispStubImpl* dispOf(IKtObj* o) { return static_cast<TDispStubImpl*>(TKtObjBase::of(o)); }

int32_t dInvoke(IKtObj* o, int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  return dispOf(o)->invoke(id, flags, args, mode);
}
int32_t dIdOfName(IKtObj* o, const char* name, int32_t* id) {
  return dispOf(o)->idOfName(name, id);
}
int32_t dMetaInfo(IKtObj* o, int32_t mask, IMetaInfo** out) {
  return dispOf(o)->metaInfo(mask, out);
}
int32_t dIdOfNameEx(IKtObj* o, const char* name, int32_t* id, intptr_t* extra) {
  return dispOf(o)->idOfNameEx(name, id, extra);
}
int32_t dReserved(IKtObj* o, intptr_t word) { return dispOf(o)->reserved(word); }
int32_t cbCallBack(IKtObj*) { return kKtUnknownMember; }
int32_t bLookup(IKtObj* o, intptr_t a, intptr_t b, intptr_t c) {
  return dispOf(o)->bindLookup(a, b, c);
}
int32_t bLookup2(IKtObj* o, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  return dispOf(o)->bindLookup2(a, b, c, d);
}
const KtDispClassInfo* pClassInfo(IKtObj* o) { return dispOf(o)->classInfo(); }

const KtSlot kDispSlots[] = {KT_OBJ_SLOTS,        ktSlotOf(dInvoke),     ktSlotOf(dIdOfName),
                             ktSlotOf(dMetaInfo), ktSlotOf(dIdOfNameEx), ktSlotOf(dReserved)};
const KtSlot kCallBackSlots[] = {KT_OBJ_SLOTS, ktSlotOf(cbCallBack)};
const KtSlot kBindSlots[] = {KT_OBJ_SLOTS, ktSlotOf(bLookup), ktSlotOf(bLookup2)};

// The stub table with slot 17, made on first use.
const KtSlot* primarySlots() {
  // Static, because the objects keep the bare pointer in primary_ and it must stay valid after the
  // return.
  static const std::array<KtSlot, kStubSlotCount + 1> slots = [] {
    std::array<KtSlot, kStubSlotCount + 1> t{};
    for (int i = 0; i < kStubSlotCount; ++i) t[size_t(i)] = IStubImpl::kSlots[i];
    // Goes after the copied slots, so the stub slots keep their indices.
    t[kStubSlotCount] = ktSlotOf(pClassInfo);
    return t;
  }();
  return slots.data();
}

const int32_t kNoMembers[] = {0, -1};
const int32_t* noMembers() { return kNoMembers; }
const KtDispClassInfo* noBase() { return nullptr; }
const KtDispClassInfo kDispStubInfo = {noBase, noMembers, "TDispStub"};

}  // namespace

TDispStubImpl::TDispStubImpl(KtComEnv* env) : IStubImpl(env) {
  // Set after the base constructor has run, so this table is the one that stays.
  primary_.tbl = primarySlots();
  bindPart(&disp_, kDispSlots);
  bindPart(&callBack_, kCallBackSlots);
  bindPart(&bind_, kBindSlots);
}

const KtDispClassInfo* TDispStubImpl::dispStubInfo() { return &kDispStubInfo; }
const KtDispClassInfo* TDispStubImpl::classInfo() const { return &kDispStubInfo; }

// Both dispatch ids share one part, since its table also carries the idOfNameEx slot. The callback
// part has no id here and reaches the owner only as an argument of invoke.
IKtObj* TDispStubImpl::findInterface(KtIid id) {
  switch (id) {
    case kIidDispObj:
    case kIidDispObjEx:
      return dispPart();
    case kIidGetBind:
      return reinterpret_cast<IKtObj*>(&bind_);
    default:
      return IStubImpl::findInterface(id);
  }
}

// For example, flags 0x12 at version 7 go to slot 37, which takes no flags, and at version 8 to
// slot 62 with 0x12 intact. Flags 0x02 go to slot 49, with a null stub when the identity byte and
// mode are both 0, and with the stub when mode is 1.
int32_t TDispStubImpl::invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  if (!owner()) return kKtNotSupported;
  if (flags & kKtInvokeStaticFlag) {
    if (ktEnvVersion(env()) < 8) return ktCall<int32_t>(owner(), 37, primary(), id, args, mode);
    return ktCall<int32_t>(owner(), 62, primary(), id, flags, args, mode);
  }
  return ktCall<int32_t>(owner(), 49, stubOrNull(mode != 0), id, flags, args, mode, callBackPart());
}

int32_t TDispStubImpl::idOfName(const char* name, int32_t* id) {
  if (!owner()) return kKtNotSupported;
  // classInfo() is virtual, so the owner gets a derived stub's own record even when the stub
  // argument is null.
  return ktCall<int32_t>(owner(), 48, stubOrNull(), classInfo(), name, id);
}

int32_t TDispStubImpl::metaInfo(int32_t mask, IMetaInfo** out) {
  if (!owner()) return kKtNotSupported;
  return ktCall<int32_t>(owner(), 50, stubOrNull(), classInfo(), className(), mask, out);
}

int32_t TDispStubImpl::idOfNameEx(const char* name, int32_t* id, intptr_t* extra) {
  if (!owner()) return kKtNotSupported;
  return ktCall<int32_t>(owner(), 53, stubOrNull(), classInfo(), name, id, extra);
}

int32_t TDispStubImpl::reserved(intptr_t word) {
  if (!owner()) return kKtNotSupported;
  return ktCall<int32_t>(owner(), 54, primary(), word);
}

int32_t TDispStubImpl::bindLookup(intptr_t a, intptr_t b, intptr_t c) {
  if (!owner() || ktEnvVersion(env()) < 7) return kKtNotSupported;
  return ktCall<int32_t>(owner(), 58, primary(), a, b, c);
}

int32_t TDispStubImpl::bindLookup2(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  if (!owner() || ktEnvVersion(env()) < 7) return kKtNotSupported;
  return ktCall<int32_t>(owner(), 60, primary(), a, b, c, d);
}

int32_t ktcomDispStubNew(KtComEnv* env, IDispObj** out) {
  if (out) *out = nullptr;
  IKtObj* made = nullptr;
  const int32_t code = ktcomFactory<TKtObjImpl<TDispStubImpl>>(env, nullptr, nullptr, 0, &made);
  // Tests the pointer, not the code: the factory hands the object out even when setting its owner
  // gave another result.
  if (!made) return code;
  // Takes over the factory's reference. The count goes to 2 with the interface in out and back to
  // 1 on return; with a null out the object ends here.
  TKtObjPtr held(made);
  if (out) ktGetInterface(made, kIidDispObjEx, out);
  return code;
}
