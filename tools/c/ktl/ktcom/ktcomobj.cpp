/*
 * Runs the life of a KTCOM object from its first reference to its deletion. The slot functions
 * lead from an interface part to the whole object, whose release picks the counting way and at
 * zero passes to finalise. That notifies the owner through the life-time part and then deletes the
 * object.
 */
#include "ktl/ktcom/ktcomobj.h"

void TKtObjBase::deletingDestructor(int) { delete this; }

bool TKtObjBase::getInterface(KtIid id, IKtObj** out) {
  IKtObj* part = findInterface(id);
  if (out) *out = part;
  if (!part) return false;
  addRef();
  return true;
}

int32_t TKtObjBase::addRef() { return interlocked_ ? ktEnvIncrement(env_, &count_) : ++count_; }

int32_t TKtObjBase::release() {
  if (!interlocked_) {
    if (--count_ != 0) return count_;
  } else if (registered_) {
    // A nonzero answer means references remain, so the object stays registered.
    if (int32_t left = ktAppReleaseRegistered(ktEnvApp(env_), primary(), &count_)) return left;
    registered_ = false;
  } else if (int32_t left = ktEnvDecrement(env_, &count_)) {
    return left;
  }
  if (count_ != 0) return count_;
  if (!ending_) finalise();
  return 0;
}

// The flag is set before the notification: a release that reaches 0 during it then finds ending_
// set and does not delete a second time. With a life-time part the count is 2 while the owner is
// told.
void TKtObjBase::finalise() {
  ending_ = true;
  count_ = 1;
  if (ILifeTime* life = lifeTime()) {
    addRef();
    ktFinalNotify(life);
  }
  deletingDestructor(1);
}

int32_t ktObjAddRefSlot(IKtObj* o) { return TKtObjBase::of(o)->addRef(); }
int32_t ktObjReleaseSlot(IKtObj* o) { return TKtObjBase::of(o)->release(); }
uint8_t ktObjGetInterfaceSlot(IKtObj* o, KtIid id, void** out) {
  IKtObj* found = nullptr;
  const bool ok = TKtObjBase::of(o)->getInterface(id, &found);
  if (out) *out = found;
  return ok ? 1 : 0;
}
const char* ktObjClassNameSlot(IKtObj* o) { return TKtObjBase::of(o)->className(); }
KtComEnv* ktObjEnvSlot(IKtObj* o) { return TKtObjBase::of(o)->env(); }

namespace {

TKtLifeTime* lifeOf(IKtObj* part) {
  // The ILifeTime part sits first in its TKtLifeTime.
  return reinterpret_cast<TKtLifeTime*>(part);
}

int32_t lifeFinalNotify(IKtObj* part) {
  lifeOf(part)->finalNotify();
  return 0;
}

int32_t lifeSetOwner(IKtObj* part, const char* name, IKtObj* owner, intptr_t) {
  return lifeOf(part)->setOwner(name, owner);
}

const KtSlot kLifeTimeSlots[] = {KT_OBJ_SLOTS, ktSlotOf(lifeFinalNotify), ktSlotOf(lifeSetOwner)};

}  // namespace

TKtLifeTime::TKtLifeTime(TKtObjBase* whole) : part_{kLifeTimeSlots, whole} {}

int32_t TKtLifeTime::setOwner(const char* name, IKtObj* owner) {
  name_ = name ? name : "";
  owner_ = owner;
  // Called last, so the owner already finds the name and itself stored.
  if (owner_) ktCall<int32_t>(owner_, 5, part());
  return kKtOk;
}

void TKtLifeTime::finalNotify() {
  if (owner_) ktCall<int32_t>(owner_, 6, part());
}
