// KTCOM objects implemented here: interface parts, the reference-count
// templates, the RAII holder and the factory pattern.
//
// An object is a C++ class derived from TKtObjBase; each of its interfaces
// is a KtPart member, {table, the whole object}, so a call through any
// part reaches the whole object.  Slots 0-4 of every table are the shared
// thunks kKtObjSlots.  The class answers findInterface with a part (not
// counted) or null; getInterface counts a found part.
//
// TKtObjImpl<Impl> counts plainly.  Its last release sets the count back
// to 1 (calls made while the object ends never end it twice: a release
// during the end never starts another), gives the
// ILifeTime part, where the class has one, addRef and finalNotify, and
// runs the deleting destructor; it answers 0.  TKtObjMTImpl<Impl> counts
// through the environment's interlocked slots 44/45, or, while registered
// with the runtime, through the application's slot 79.
//
// TKtLifeTime is the ILifeTime part: setOwner keeps a copy of the name and
// the owner (not counted) and calls the owner's slot 5 once; finalNotify
// calls the owner's slot 6 when an owner is set.
//
// ktcomFactory makes an object over the environment (its owner word the
// environment's application), counts it, calls setOwner and hands the
// primary interface out with one reference; a caught XKTComError answers
// its code, a KTException 12, no memory -1.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "core/ktexception.h"
#include "ktl/ktcom/ktcom.h"

class TKtObjBase;

struct KtPart {
  const KtSlot* tbl;
  TKtObjBase* whole;
};

class TKtObjBase {
 public:
  explicit TKtObjBase(KtComEnv* env) : env_(env) {}
  TKtObjBase(const TKtObjBase&) = delete;
  TKtObjBase& operator=(const TKtObjBase&) = delete;

  // Counted as the object's template says.
  int32_t addRef();
  int32_t release();
  // The part for the id, not counted; null when the class has none.
  virtual IKtObj* findInterface(KtIid id) = 0;
  virtual const char* className() const = 0;
  // Slot 16 of stubs; plain delete for the others.
  virtual void deletingDestructor(int flags);
  // The ILifeTime part, where the class has one.
  virtual ILifeTime* lifeTime() { return nullptr; }

  KtComEnv* env() const { return env_; }
  IKtObj* primary() { return reinterpret_cast<IKtObj*>(&primary_); }
  int32_t count() const { return count_; }
  // A stub registered with the runtime counts its releases through it
  // (the thread-safe template only).
  void setRegistered(bool on) { registered_ = on; }
  bool registered() const { return registered_; }
  bool getInterface(KtIid id, IKtObj** out);

  // The part's whole object.
  static TKtObjBase* of(IKtObj* part) { return reinterpret_cast<KtPart*>(part)->whole; }
  // Makes part a KtPart of this object with the table.
  IKtObj* bindPart(KtPart* part, const KtSlot* tbl) {
    *part = {tbl, this};
    return reinterpret_cast<IKtObj*>(part);
  }

 protected:
  virtual ~TKtObjBase() = default;
  // Set by the templates.
  bool interlocked_ = false;

  KtPart primary_{nullptr, this};
  int32_t count_ = 0;
  KtComEnv* env_;

 private:
  // The common end at count 0.
  void finalise();

  bool registered_ = false;
  bool ending_ = false;
};

// Slots 0-4 of every table of a TKtObjBase object.
int32_t ktObjAddRefSlot(IKtObj* o);
int32_t ktObjReleaseSlot(IKtObj* o);
uint8_t ktObjGetInterfaceSlot(IKtObj* o, KtIid id, void** out);
const char* ktObjClassNameSlot(IKtObj* o);
KtComEnv* ktObjEnvSlot(IKtObj* o);
#define KT_OBJ_SLOTS                                                                     \
  reinterpret_cast<KtSlot>(ktObjAddRefSlot), reinterpret_cast<KtSlot>(ktObjReleaseSlot), \
      reinterpret_cast<KtSlot>(ktObjGetInterfaceSlot),                                   \
      reinterpret_cast<KtSlot>(ktObjClassNameSlot), reinterpret_cast<KtSlot>(ktObjEnvSlot)

template <class F>
inline KtSlot ktSlotOf(F fn) {
  return reinterpret_cast<KtSlot>(fn);
}

template <class Impl>
class TKtObjImpl final : public Impl {
 public:
  template <class... A>
  explicit TKtObjImpl(A&&... a) : Impl(std::forward<A>(a)...) {}
};

template <class Impl>
class TKtObjMTImpl final : public Impl {
 public:
  template <class... A>
  explicit TKtObjMTImpl(A&&... a) : Impl(std::forward<A>(a)...) {
    this->interlocked_ = true;
  }
};

// The ILifeTime part of a class; the class answers id 15 with part().
class TKtLifeTime {
 public:
  explicit TKtLifeTime(TKtObjBase* whole);
  ILifeTime* part() { return reinterpret_cast<ILifeTime*>(&part_); }
  const std::string& name() const { return name_; }
  IKtObj* owner() const { return owner_; }
  int32_t setOwner(const char* name, IKtObj* owner);
  void finalNotify();

 private:
  KtPart part_;
  std::string name_;
  IKtObj* owner_ = nullptr;
};

// One counted IKtObj pointer, released when the holder ends.
class TKtObjPtr {
 public:
  TKtObjPtr() = default;
  explicit TKtObjPtr(IKtObj* o) : p_(o) {}
  TKtObjPtr(TKtObjPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TKtObjPtr& operator=(TKtObjPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  TKtObjPtr(const TKtObjPtr&) = delete;
  TKtObjPtr& operator=(const TKtObjPtr&) = delete;
  ~TKtObjPtr() { reset(); }

  IKtObj* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The out pointer for a call that hands a reference over.
  IKtObj** out() {
    reset();
    return &p_;
  }
  IKtObj* take() { return std::exchange(p_, nullptr); }
  void reset(IKtObj* o = nullptr) {
    if (p_) ktRelease(p_);
    p_ = o;
  }

 private:
  IKtObj* p_ = nullptr;
};

// Leaves the lock with the context when both are set.
inline void ktcomUnlockGuard(IKtComLock* lock, IKtComContext* context) {
  if (lock && context) ktLockLeave(lock, context);
}

// The application lock of an environment, entered for the guard's life
// and left on every path; nothing when the environment gives no lock.
class TKtComLockGuard {
 public:
  explicit TKtComLockGuard(KtComEnv* env) {
    IKtComApp* app = env ? ktEnvApp(env) : nullptr;
    lock_ = app ? ktAppLock(app) : nullptr;
    context_ = lock_ ? ktLockEnter(lock_) : nullptr;
  }
  ~TKtComLockGuard() { ktcomUnlockGuard(lock_, context_); }
  TKtComLockGuard(const TKtComLockGuard&) = delete;
  TKtComLockGuard& operator=(const TKtComLockGuard&) = delete;
  IKtComContext* context() const { return context_; }

 private:
  IKtComLock* lock_ = nullptr;
  IKtComContext* context_ = nullptr;
};

// The factory pattern; T's constructor takes the environment.
template <class T>
int32_t ktcomFactory(KtComEnv* env, const char* name, IKtObj* owner, intptr_t word, IKtObj** out) {
  if (out) *out = nullptr;
  try {
    T* object = new (std::nothrow) T(env);
    if (!object) return kKtRefused;
    TKtObjPtr held(object->primary());
    object->addRef();
    int32_t result = kKtOk;
    TKtObjPtr life;
    if (object->getInterface(kIidLifeTime, life.out()))
      result = ktSetOwner(life.get(), name, owner, word);
    if (out) *out = held.take();
    return result;
  } catch (const XKTComError& e) {
    return e.code();
  } catch (const KTException&) {
    return kKtCaught;
  } catch (const std::bad_alloc&) {
    return kKtRefused;
  }
}
