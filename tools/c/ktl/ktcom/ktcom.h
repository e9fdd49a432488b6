// KTCOM, the suite's object model, as a binary interface of our own.
//
// An interface is a struct whose first word points to a table of plain
// function pointers; every function takes the interface first.  Slots 0-4
// of every table are IKtObj's (addRef, release, getInterface, className,
// env).  Interface ids, argument types and result codes are int32_t.  The
// environment (KtComEnv) is a record whose first word points to its own
// table of functions taking the environment first.  The runtime itself
// (environment, application object, argument blocks, error information)
// lies outside this system; the typed calls below cover the slots the
// bridge uses, each cast to the one signature its slot has.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void (*KtSlot)();
typedef int32_t KtIid;
typedef int32_t KtArgType;

// Result codes.
inline constexpr int32_t kKtOk = 0;
inline constexpr int32_t kKtErrInfoSet = 1;    // the text is in the context's error information
inline constexpr int32_t kKtNotSupported = 3;  // not done by this object
inline constexpr int32_t kKtUnknownMember = 4;
inline constexpr int32_t kKtNoInterface = 5;
inline constexpr int32_t kKtCaught = 12;  // a runtime exception was caught
inline constexpr int32_t kKtRefused = -1;

// Interface ids.
inline constexpr KtIid kIidObj = 1;
inline constexpr KtIid kIidMarshalObj = 2;
inline constexpr KtIid kIidStub = 4;
inline constexpr KtIid kIidDispObj = 6;
inline constexpr KtIid kIidStream = 8;
inline constexpr KtIid kIidErrObj = 10;  // asked of outside objects only
inline constexpr KtIid kIidMetaInfo = 13;
inline constexpr KtIid kIidLifeTime = 15;
inline constexpr KtIid kIidDispObjEx = 17;
inline constexpr KtIid kIidGetBind = 18;
inline constexpr KtIid kIidReleaseNotify = 21;  // outside objects only
inline constexpr KtIid kIidStubMt = 24;
inline constexpr KtIid kIidMarkBuffer = 26;  // outside objects only
inline constexpr KtIid kIidRcw = 102;
inline constexpr KtIid kIidKtlWraper = 103;

// Invoke flags and reserved member ids.
inline constexpr int32_t kKtInvokeMethod = 1;
inline constexpr int32_t kKtInvokeGet = 2;
inline constexpr int32_t kKtInvokePut = 4;
inline constexpr int32_t kKtInvokePutRef = 8;
inline constexpr int32_t kKtInvokeStatic = 0x10;
inline constexpr int32_t kKtMemberSinkFilter = -3;
inline constexpr int32_t kKtMemberSinkConnect = -4;
inline constexpr int32_t kKtMemberSinkDisconnect = -5;
inline constexpr int32_t kKtMemberJavaClass = -7;
inline constexpr int32_t kKtMemberCallHost = -10;
inline constexpr int32_t kKtMemberReleaseNotify = -11;

// Argument types of an IKtArgs element.
enum : KtArgType {
  kKtArgEmpty = 0,
  kKtArgI8 = 1,
  kKtArgU8 = 2,
  kKtArgI16 = 3,
  kKtArgU16 = 4,
  kKtArgI32 = 5,
  kKtArgU32 = 6,
  kKtArgDouble = 7,
  kKtArgText = 8,
  kKtArgObject = 9,
  kKtArgBool = 10,
  kKtArgDate = 11,
  kKtArgTime = 12,
  kKtArgDateTime = 13,
  kKtArgMoney = 14,
  kKtArgDecimal = 15,
  kKtArgBlock = 16,
  kKtArgHostObject = 17,
  kKtArgSpecVal = 18,
  kKtArgWord32 = 19,
  kKtArgNumeric = 20,
  kKtArgInt64 = 22,
  kKtArgInt64b = 23,
};
inline constexpr uint8_t kKtArgByRef = 0x80;  // element flag: copied back after a call

struct KtComEnv {
  const KtSlot* tbl;
};
struct IKtObj {
  const KtSlot* tbl;
};
// Every other interface is an IKtObj with a longer table.
typedef IKtObj IKtComApp, IKtComLock, IKtComContext, IKtErrInfo, IKtArgs, IDispObj, IMetaInfo,
    IKtStream, ILifeTime, IRCW;

// An argument block's element record: the type byte (low 5 bits the
// KtArgType), the value from byte 8 on.
struct KtArgElem {
  uint8_t type;
  uint8_t pad[7];
  union {
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    double d;
    const char* text;
    IKtObj* obj;
    uint8_t raw[16];
  } v;
};
static_assert(offsetof(KtArgElem, v) == 8);

// The call of slot n of an interface with the signature R(IKtObj*, A...).
template <class R, class... A>
inline R ktCall(const IKtObj* o, int slot, A... a) {
  auto* self = const_cast<IKtObj*>(o);
  return reinterpret_cast<R (*)(IKtObj*, A...)>(self->tbl[slot])(self, a...);
}
template <class R, class... A>
inline R ktEnvCall(const KtComEnv* e, int slot, A... a) {
  auto* self = const_cast<KtComEnv*>(e);
  return reinterpret_cast<R (*)(KtComEnv*, A...)>(self->tbl[slot])(self, a...);
}

// IKtObj.
inline int32_t ktAddRef(IKtObj* o) { return ktCall<int32_t>(o, 0); }
inline int32_t ktRelease(IKtObj* o) { return ktCall<int32_t>(o, 1); }
inline bool ktGetInterface(IKtObj* o, KtIid id, IKtObj** out) {
  return ktCall<uint8_t>(o, 2, id, reinterpret_cast<void**>(out)) != 0;
}
inline const char* ktClassName(IKtObj* o) { return ktCall<const char*>(o, 3); }
inline KtComEnv* ktEnv(IKtObj* o) { return ktCall<KtComEnv*>(o, 4); }

// ILifeTime (5 finalNotify, 6 setOwner).
inline int32_t ktFinalNotify(ILifeTime* o) { return ktCall<int32_t>(o, 5); }
inline int32_t ktSetOwner(ILifeTime* o, const char* name, IKtObj* owner, intptr_t word) {
  return ktCall<int32_t>(o, 6, name, owner, word);
}

// IDispObj.
inline int32_t ktInvoke(IDispObj* o, int32_t id, int32_t flags, IKtArgs* args, int32_t mode) {
  return ktCall<int32_t>(o, 5, id, flags, args, mode);
}
inline int32_t ktIdOfName(IDispObj* o, const char* name, int32_t* id) {
  return ktCall<int32_t>(o, 6, name, id);
}
inline int32_t ktMetaInfo(IDispObj* o, int32_t mask, IMetaInfo** out) {
  return ktCall<int32_t>(o, 7, mask, out);
}

// IMetaInfo: 5 class name, 6 second name, 7 count(mask), 8
// memberInfo(index, mask, out record).  Masks: 0x11 properties, 0x82
// methods and events, 4 events, 4095 all.  The member record is natural
// here (the fields in their order, each aligned).
struct KtMemberInfo {
  const char* name;
  int32_t id;
  uint8_t zero;
  const char* typeName;
  uint8_t flags;  // 1 property or method, 2 other, 0x10 read-only, 0x40 static, 0x42 methods
  int32_t level;  // events
  uint8_t event;
  const char* altName;  // null when the member has none
};
inline const char* ktMetaClassName(IMetaInfo* m) { return ktCall<const char*>(m, 5); }
inline const char* ktMetaAltClassName(IMetaInfo* m) { return ktCall<const char*>(m, 6); }
inline int32_t ktMetaCount(IMetaInfo* m, int32_t mask) { return ktCall<int32_t>(m, 7, mask); }
inline int32_t ktMetaMember(IMetaInfo* m, int32_t index, int32_t mask, KtMemberInfo* out) {
  return ktCall<int32_t>(m, 8, index, mask, out);
}

// IKtStream: 5 read, 6 write, 7 seek (origin 0 start, 1 current, 2
// end), 8 tell, 9 size, 10 setSize, 11 flush, 12 the COM IStream the
// stream keeps.  Offsets and sizes are 32-bit.
inline int32_t ktStrmRead(IKtStream* s, void* buf, int32_t n, int32_t* got) {
  return ktCall<int32_t>(s, 5, buf, n, got);
}
inline int32_t ktStrmWrite(IKtStream* s, const void* buf, int32_t n, int32_t* put) {
  return ktCall<int32_t>(s, 6, buf, n, put);
}
inline int32_t ktStrmSeek(IKtStream* s, int32_t offset, int32_t origin) {
  return ktCall<int32_t>(s, 7, offset, origin);
}
inline int32_t ktStrmTell(IKtStream* s, int32_t* pos) { return ktCall<int32_t>(s, 8, pos); }
inline int32_t ktStrmSize(IKtStream* s, int32_t* size) { return ktCall<int32_t>(s, 9, size); }
inline int32_t ktStrmSetSize(IKtStream* s, int32_t size) { return ktCall<int32_t>(s, 10, size); }
inline int32_t ktStrmFlush(IKtStream* s) { return ktCall<int32_t>(s, 11); }
inline int32_t ktStrmComStream(IKtStream* s, void** out) { return ktCall<int32_t>(s, 12, out); }

// IKtArgs.
inline int32_t ktArgsSet(IKtArgs* a, int32_t index, KtArgType type, const void* value) {
  return ktCall<int32_t>(a, 6, index, type, value);
}
inline int32_t ktArgsSetFlags(IKtArgs* a, int32_t index, int32_t flags) {
  return ktCall<int32_t>(a, 7, index, flags);
}
inline int32_t ktArgsCount(IKtArgs* a) { return ktCall<int32_t>(a, 9); }
inline const char* ktArgsText(IKtArgs* a, int32_t index, int32_t cp) {
  return ktCall<const char*>(a, 14, index, cp);
}
inline int32_t ktArgsSetText(IKtArgs* a, int32_t index, const char* text, int32_t cp) {
  return ktCall<int32_t>(a, 15, index, int32_t(kKtArgText), text, cp);
}
inline int32_t ktArgsResize(IKtArgs* a, int32_t count) { return ktCall<int32_t>(a, 18, count); }
inline KtArgElem* ktArgsElement(IKtArgs* a, int32_t index) {
  return ktCall<KtArgElem*>(a, 22, index);
}
inline uint8_t ktArgsFlags(IKtArgs* a, int32_t index) { return ktCall<uint8_t>(a, 23, index); }
inline KtArgType ktArgsType(IKtArgs* a, int32_t index) { return ktCall<KtArgType>(a, 24, index); }

// IKtComApp.
inline int32_t ktAppUnregisterStub(IKtComApp* a, IKtObj* stub) {
  return ktCall<int32_t>(a, 5, stub);
}
inline int32_t ktAppClearRemoteStubs(IKtComApp* a) { return ktCall<int32_t>(a, 24); }
// 40: an error buffer taken from the context's error information (u16
// count, then per error code i32, level i32, u16 length and the text) is
// handed back, so that the errors are the context's again.
inline int32_t ktAppRestoreErrors(IKtComApp* a, const void* buffer) {
  return ktCall<int32_t>(a, 40, buffer);
}
inline int32_t ktAppNewArgs(IKtComApp* a, int32_t count, int32_t openResult, int32_t cp,
                            IKtArgs** out) {
  return ktCall<int32_t>(a, 25, count, openResult, cp, out);
}
inline IKtComLock* ktAppLock(IKtComApp* a) { return ktCall<IKtComLock*>(a, 71); }
inline int32_t ktAppReleaseRegistered(IKtComApp* a, IKtObj* stub, int32_t* count) {
  return ktCall<int32_t>(a, 79, stub, count);
}

// IKtComLock, IKtComContext, IKtErrInfo.  The error list reads 5 the
// number of errors (non-zero: an error is recorded), 8, 9, 10 the level,
// code and text of error i.
inline IKtComContext* ktLockEnter(IKtComLock* l) { return ktCall<IKtComContext*>(l, 1); }
inline void ktLockLeave(IKtComLock* l, IKtComContext* c) { ktCall<void>(l, 2, c); }
inline IKtComLock* ktContextLock(IKtComContext* c) { return ktCall<IKtComLock*>(c, 3); }
inline int32_t ktContextErrorInfo(IKtComContext* c, IKtErrInfo** out) {
  return ktCall<int32_t>(c, 13, out);
}
inline int32_t ktErrCount(IKtErrInfo* e) { return ktCall<int32_t>(e, 5); }
inline void ktErrClear(IKtErrInfo* e) { ktCall<void>(e, 6); }
inline int32_t ktErrSet(IKtErrInfo* e, int32_t code, int32_t level, const char* text, int32_t cp) {
  return ktCall<int32_t>(e, 7, code, level, text, cp);
}
inline int32_t ktErrLevel(IKtErrInfo* e, int32_t i) { return ktCall<int32_t>(e, 8, i); }
inline int32_t ktErrCode(IKtErrInfo* e, int32_t i) { return ktCall<int32_t>(e, 9, i); }
inline const char* ktErrText(IKtErrInfo* e, int32_t i, int32_t cp) {
  return ktCall<const char*>(e, 10, i, cp);
}

// KtComEnv.
typedef void (*KtClearFn)(void* data, intptr_t word);
inline int32_t ktEnvVersion(KtComEnv* e) { return ktEnvCall<int32_t>(e, 0); }
inline IKtComApp* ktEnvApp(KtComEnv* e) { return ktEnvCall<IKtComApp*>(e, 11); }
inline int32_t ktEnvCreateObject(KtComEnv* e, const char* module, const char* cls,
                                 const char* parameter, int32_t kind, IKtObj** out, int32_t local,
                                 IKtObj* channel, IKtArgs* args, intptr_t extra) {
  return ktEnvCall<int32_t>(e, 19, module, cls, parameter, kind, out, local, channel, args, extra);
}
// 30: the runtime's text for a result code into the buffer (at most size
// - 1 characters), in the ANSI code page with flag 1, else OEM.
inline const char* ktEnvErrorText(KtComEnv* e, int32_t code, char* buffer, int32_t size,
                                  int32_t cp) {
  return ktEnvCall<const char*>(e, 30, code, buffer, size, cp);
}
inline void ktEnvAddClearCallback(KtComEnv* e, KtClearFn fn, void* data) {
  ktEnvCall<void>(e, 29, fn, data);
}
inline void ktEnvRemoveClearCallback(KtComEnv* e, KtClearFn fn, void* data) {
  ktEnvCall<void>(e, 41, fn, data);
}
inline int32_t ktEnvIncrement(KtComEnv* e, int32_t* count) {
  return ktEnvCall<int32_t>(e, 44, count);
}
inline int32_t ktEnvDecrement(KtComEnv* e, int32_t* count) {
  return ktEnvCall<int32_t>(e, 45, count);
}
