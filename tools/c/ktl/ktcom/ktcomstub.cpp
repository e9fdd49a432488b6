/*
 * Implements the slot table shared by the stub objects and the lifetime of their site and
 * registration. Each slot function turns the interface pointer back into its stub and calls a
 * method there. The two marshalling slots go on to the owner application, at the slot numbers that
 * the class's virtual methods give. The owner is a bare pointer that this code doesn't count,
 * while the site is counted.
 */
#include "ktl/ktcom/ktcomstub.h"

namespace {

IStubImpl* stubOf(IKtObj* o) { return static_cast<IStubImpl*>(TKtObjBase::of(o)); }

uint8_t stubIsRemote(IKtObj*) { return 0; }
IKtObj* stubSelf(IKtObj* o) { return o; }
IKtComApp* stubOwner(IKtObj* o) { return stubOf(o)->owner(); }
IKtObj* stubSetOwner(IKtObj* o, IKtComApp* owner) {
  stubOf(o)->setOwnerWord(owner);
  return o;
}
const char* stubName(IKtObj* o) { return stubOf(o)->name(); }
const char* stubMarshalTag(IKtObj* o) { return stubOf(o)->marshalTag(); }
int32_t stubMarshalA(IKtObj* o, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  IStubImpl* s = stubOf(o);
  if (!s->owner()) return kKtNotSupported;
  // The stub goes along twice, as the first argument and again as the last.
  return ktCall<int32_t>(s->owner(), s->marshalSlotA(), o, a, b, c, d, o);
}
IKtObj* stubSetRegistered(IKtObj* o, intptr_t word) {
  // Only the low byte counts: 0x100 clears the flag, 0x101 sets it.
  stubOf(o)->setRegistered((word & 0xFF) != 0);
  return o;
}
IKtObj* stubSite(IKtObj* o) { return stubOf(o)->site(); }
int32_t stubSetSite(IKtObj* o, IKtObj* site) {
  stubOf(o)->setSite(site);
  return 0;
}
int32_t stubMarshalB(IKtObj* o, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  IStubImpl* s = stubOf(o);
  if (!s->owner()) return kKtNotSupported;
  return ktCall<int32_t>(s->owner(), s->marshalSlotB(), o, a, b, c, d, e, o);
}
void stubDelete(IKtObj* o, int32_t flags) { stubOf(o)->deletingDestructor(flags); }

}  // namespace

const KtSlot IStubImpl::kSlots[kStubSlotCount] = {
    KT_OBJ_SLOTS,
    ktSlotOf(stubIsRemote),
    ktSlotOf(stubSelf),
    ktSlotOf(stubOwner),
    ktSlotOf(stubSetOwner),
    ktSlotOf(stubName),
    ktSlotOf(stubMarshalTag),
    ktSlotOf(stubMarshalA),
    ktSlotOf(stubSetRegistered),
    ktSlotOf(stubSite),
    ktSlotOf(stubSetSite),
    ktSlotOf(stubMarshalB),
    ktSlotOf(stubDelete),
};

IStubImpl::IStubImpl(KtComEnv* env)
    : TKtObjBase(env), owner_(env ? ktEnvApp(env) : nullptr), life_(this) {
  primary_.tbl = kSlots;
}

IStubImpl::~IStubImpl() {
  // Must come while primary() is still valid, so that the application keeps no pointer to an ended
  // stub.
  if (registered() && owner_) ktAppUnregisterStub(owner_, primary());
  setSite(nullptr);
}

IKtObj* IStubImpl::findInterface(KtIid id) {
  switch (id) {
    case kIidObj:
    case kIidMarshalObj:
    case kIidStub:
    case kIidStubMt:
      return primary();
    case kIidLifeTime:
      return reinterpret_cast<IKtObj*>(life_.part());
    default:
      return nullptr;
  }
}

void IStubImpl::deletingDestructor(int) { delete this; }

void IStubImpl::setSite(IKtObj* site) {
  // The new site is counted before the old one is released; setting the same site again could
  // otherwise free it in between.
  if (site) ktAddRef(site);
  if (site_) ktRelease(site_);
  site_ = site;
}
