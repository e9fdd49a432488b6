// IStubImpl: the common part of the KTCOM objects that stand for something
// of this system (streams, procedures, script objects).
//
// Its primary table is the 17-slot stub table: the IKtObj slots, 5
// isRemote (false), 6 self, 7 owner (the environment's application), 8
// setOwner(word), 9 the name setOwner of ILifeTime gave, 10 the marshal
// tag, 11 and 15 the marshalling services, forwarded to the application
// slots the class names, 12 setRegistered(word), 13 site, 14 setSite
// (counted), 16 the deleting destructor.  Interfaces 1, 2, 4 and 24 give
// the primary table, 15 the ILifeTime part.  A registered stub is
// unregistered with the application (slot 5) when it ends; its site is
// released.
#pragma once

#include "ktl/ktcom/ktcomobj.h"

inline constexpr int kStubSlotCount = 17;

class IStubImpl : public TKtObjBase {
 public:
  explicit IStubImpl(KtComEnv* env);
  ~IStubImpl() override;

  IKtObj* findInterface(KtIid id) override;
  ILifeTime* lifeTime() override { return life_.part(); }
  void deletingDestructor(int flags) override;

  // Slot 10: null but for stream stubs.
  virtual const char* marshalTag() const { return nullptr; }
  // The application slots behind stub slots 11 and 15.
  virtual int marshalSlotA() const { return 19; }
  virtual int marshalSlotB() const { return 76; }

  IKtComApp* owner() const { return owner_; }
  void setOwnerWord(IKtComApp* owner) { owner_ = owner; }
  const char* name() const { return life_.name().c_str(); }
  IKtObj* site() const { return site_; }
  void setSite(IKtObj* site);

  // The common slots for a class's own table.
  static const KtSlot kSlots[kStubSlotCount];

 private:
  IKtComApp* owner_;
  TKtLifeTime life_;
  IKtObj* site_ = nullptr;
};
