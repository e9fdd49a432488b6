// TDispStubImpl: the generic dispatch stub ("TDispStub"), a stub with the
// parts IDispObjEx (interfaces 6 and 17), IDispCallBack and IGetBind (18).
//
// It forwards its dispatch to the application it was made for; "the stub
// or null" is the stub when its identity byte is set (0 when made), else
// null, and for invoke also the stub when the mode is not 0:
//   invoke(id, flags, args, mode): flags with 0x10 (static) go to slot 37
//     (stub, id, args, mode) below environment version 8, else to slot 62
//     (stub, id, flags, args, mode); other calls to slot 49 (stub or null,
//     id, flags, args, mode, the stub's IDispCallBack);
//   idOfName(name, out id): slot 48 (stub or null, class info, name, out);
//   metaInfo(mask, out): slot 50 (stub or null, class info, class name,
//     mask, out);
//   idOfNameEx(name, out id, out extra): slot 53 (stub or null, class
//     info, name, out id, out extra);
//   slot 9 (word): slot 54 (stub, word).
// IDispCallBack slot 5 answers 4.  IGetBind slots 5 and 6 answer 3 below
// environment version 7, else go to slots 58 (stub, three words) and 60
// (stub, four words).  Without an application every forward answers 3.
//
// The primary table has an eighteenth slot (17): the static class
// information, whose base function gives the base class's record (null
// for "TDispStub") and whose member function an empty member table (0,
// then -1).  Derived stubs override the dispatch they do themselves.
#pragma once

#include <cstdint>

#include "ktl/ktcom/ktcomstub.h"

inline constexpr int32_t kKtInvokeStaticFlag = 0x10;

struct KtDispClassInfo {
  const KtDispClassInfo* (*base)();
  const int32_t* (*members)();
  const char* name;
};

class TDispStubImpl : public IStubImpl {
 public:
  explicit TDispStubImpl(KtComEnv* env);

  IKtObj* findInterface(KtIid id) override;
  const char* className() const override { return "TDispStub"; }
  virtual const KtDispClassInfo* classInfo() const;

  virtual int32_t invoke(int32_t id, int32_t flags, IKtArgs* args, int32_t mode);
  virtual int32_t idOfName(const char* name, int32_t* id);
  virtual int32_t metaInfo(int32_t mask, IMetaInfo** out);
  virtual int32_t idOfNameEx(const char* name, int32_t* id, intptr_t* extra);
  virtual int32_t reserved(intptr_t word);
  int32_t bindLookup(intptr_t a, intptr_t b, intptr_t c);
  int32_t bindLookup2(intptr_t a, intptr_t b, intptr_t c, intptr_t d);

  void setIdentity(bool on) { identity_ = on ? 1 : 0; }
  IKtObj* dispPart() { return reinterpret_cast<IKtObj*>(&disp_); }
  IKtObj* callBackPart() { return reinterpret_cast<IKtObj*>(&callBack_); }

  // The static class information of "TDispStub".
  static const KtDispClassInfo* dispStubInfo();

 protected:
  IKtObj* stubOrNull(bool also = false) { return identity_ || also ? primary() : nullptr; }

 private:
  KtPart disp_, callBack_, bind_;
  uint8_t identity_ = 0;
};

// A new generic dispatch stub over the environment through the factory
// pattern (its IDispObjEx with one reference in out), or a result code.
int32_t ktcomDispStubNew(KtComEnv* env, IDispObj** out);
