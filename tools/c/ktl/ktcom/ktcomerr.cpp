/*
 * Preserves a failed call's code and recorded errors in a script object, so that scripts can read
 * them after the source's own list has changed or been cleared. ktcomSetError gets the source from
 * the host and has ktcomErrNew copy the list, under the application lock, into one packed byte
 * buffer. The script methods then read that buffer by index without touching the list again. The
 * show functions go the other way: they take source and code out of the object and send them to
 * the host.
 */
#include "ktl/ktcom/ktcomerr.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/codepage.h"
#include "ktl/ktcom/ktcomobj.h"
#include "ktl/ktcom/ktcomrcw.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

constexpr int32_t kCodeUserBreak = 22;
constexpr int32_t kErrBreak = 17;
constexpr int32_t kMainLevel = 2;

// Lies in the script object's class data. The buffer is owned and freed by the destructor; the
// source is borrowed, with no reference taken.
struct ErrData {
  KtComEnv* source;
  int32_t code;
  uint8_t* buffer;  // null when the source recorded nothing
};
ErrData* dataOf(void* d) { return static_cast<ErrData*>(d); }

// Copied bytewise because entries are packed and may start at odd offsets.
uint16_t u16At(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t i32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The errors of an error list in the buffer form; null when there are
// none.
uint8_t* copyList(IKtErrInfo* info) {
  const int32_t n = ktErrCount(info);
  if (n <= 0) return nullptr;
  // The count field has 16 bits, so errors past 65535 are dropped.
  const uint16_t count = uint16_t(n > 0xFFFF ? 0xFFFF : n);
  std::vector<uint8_t> bytes(2);
  std::memcpy(bytes.data(), &count, 2);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t code = ktErrCode(info, i), level = ktErrLevel(info, i);
    const char* text = ktErrText(info, i, 0);
    size_t len = text ? std::strlen(text) : 0;
    // The cut keeps the length within its 16-bit field and within the fixed buffers of mMessage.
    if (len > size_t(kKtComErrTextMax)) len = kKtComErrTextMax;
    const uint16_t len16 = uint16_t(len);
    // Kept as an offset, since the resize may move the storage. A first error with the text "abc"
    // starts at 2 and leaves 2 + 10 + 3 = 15 bytes.
    const size_t at = bytes.size();
    bytes.resize(at + 10 + len);
    std::memcpy(&bytes[at], &code, 4);
    std::memcpy(&bytes[at + 4], &level, 4);
    std::memcpy(&bytes[at + 8], &len16, 2);
    if (len) std::memcpy(&bytes[at + 10], text, len);
  }
  // Must be new[] to match the destructor's delete[]. A failed allocation gives null, which
  // readers take as no errors.
  auto* out = new (std::nothrow) uint8_t[bytes.size()];
  if (out) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

// The recorded errors of the source's context.
uint8_t* copyErrors(KtComEnv* source) {
  if (!source) return nullptr;
  // Declared before info, so the list is released while the lock is still held.
  TKtComLockGuard lock(source);
  TKtObjPtr info;
  if (!lock.context() || ktContextErrorInfo(lock.context(), info.out()) != 0 || !info)
    return nullptr;
  return copyList(info.get());
}

// Entry i of a buffer: its code, level and text (not terminated).
const uint8_t* entryAt(const uint8_t* buffer, int32_t i) {
  if (!buffer || i < 0 || i >= u16At(buffer)) return nullptr;
  const uint8_t* p = buffer + 2;
  // Entries vary in length, so they are walked from the start: after a first text of 5 characters,
  // entry 1 begins at 2 + 10 + 5 = 17.
  for (int32_t k = 0; k < i; ++k) p += 10 + u16At(p + 8);
  return p;
}

bool gui() { return ktlHostMsg(kMsgGui, nullptr) != 0; }

// The index argument: 0 the call's own error, 1.. the copied ones; -1
// when it is no INTEGER or past the errors.
int32_t indexArg(const ErrData* t) {
  const ScriptValue* cell = ktlArg(1);
  if (cell->type != kValInteger || cell->i < 0) return -1;
  // Without a buffer only index 0 passes. An accepted index above 0 therefore has an entry i - 1,
  // and the methods use entryAt's answer without a null test.
  const int32_t count = t->buffer ? u16At(t->buffer) : 0;
  return cell->i <= count ? cell->i : -1;
}

int32_t setInt(ScriptValue* result, int32_t v) {
  if (result) {
    ktlValClear(result);
    ktlValSet(result, kValInteger, &v);
  }
  return 0;
}
int32_t setText(ScriptValue* result, const char* text) {
  if (result) {
    ktlValClear(result);
    ktlValSet(result, kValString, text);
  }
  return 0;
}

int32_t mCount(void* d, ScriptValue* result) {
  const ErrData* t = dataOf(d);
  // Valid indices run from 0 to Count() - 1: two copied errors give 3, for indices 0 to 2.
  return setInt(result, (t->buffer ? u16At(t->buffer) : 0) + 1);
}
int32_t mCode(void* d, ScriptValue* result) {
  const ErrData* t = dataOf(d);
  const int32_t i = indexArg(t);
  if (i < 0) return setInt(result, 0);
  return setInt(result, i == 0 ? t->code : i32At(entryAt(t->buffer, i - 1)));
}
int32_t mLevel(void* d, ScriptValue* result) {
  const ErrData* t = dataOf(d);
  const int32_t i = indexArg(t);
  if (i < 0) return setInt(result, 0);
  return setInt(result, i == 0 ? kMainLevel : i32At(entryAt(t->buffer, i - 1) + 4));
}
int32_t mMessage(void* d, ScriptValue* result) {
  const ErrData* t = dataOf(d);
  const int32_t i = indexArg(t);
  // Starts empty, which is the answer for a bad index and for index 0 without a source.
  char work[kKtComErrTextMax + 1] = "";
  if (i == 0 && t->source) {
    const char* text =
        ktEnvErrorText(t->source, t->code, work, int32_t(sizeof work), gui() ? 1 : 0);
    // The runtime may answer with its own text instead of filling work. strncpy adds no NUL when
    // the text fills the limit, hence the next line.
    if (text && text != work) std::strncpy(work, text, kKtComErrTextMax);
    work[kKtComErrTextMax] = '\0';
  } else if (i > 0) {
    const uint8_t* e = entryAt(t->buffer, i - 1);
    // At most kKtComErrTextMax by copyList's cut, so raw has room for the NUL.
    const size_t len = u16At(e + 8);
    char raw[kKtComErrTextMax + 1];
    std::memcpy(raw, e + 10, len);
    raw[len] = '\0';
    if (gui())
      cpOemToAnsi(work, raw);
    else
      std::memcpy(work, raw, len + 1);
  }
  return setText(result, work);
}

void start(ErrData* t) { *t = ErrData{nullptr, 0, nullptr}; }
intptr_t constructor2(void* d, void*) {
  start(dataOf(d));
  return reinterpret_cast<intptr_t>(d);
}
int32_t constructor(void* d, void*) {
  start(dataOf(d));
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  ErrData* t = dataOf(d);
  delete[] t->buffer;
  // Resets the pointer too, so a second run would delete only null.
  start(t);
  return 0;
}

template <class F>
void* fn(F f) {
  // The cast drops the signature, so the compiler cannot check a table entry against what the
  // runtime calls.
  return reinterpret_cast<void*>(f);
}

KtlMemberRec members[] = {
    {"Count", -1, kMemberMethod, fn(mCount), nullptr, 0, 0, 0, 0},
    {"Message", -1, kMemberMethod, fn(mMessage), nullptr, 0, 0, 0, 0},
    {"Code", -1, kMemberMethod, fn(mCode), nullptr, 0, 0, 0, 0},
    {"Level", -1, kMemberMethod, fn(mLevel), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc errClass = {
    "TKtComErr", sizeof(ErrData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

ErrData* errDataOf(void* object) {
  return object ? static_cast<ErrData*>(extObjClassData(&errClass, object)) : nullptr;
}

// The source of message 121, or null.
KtComEnv* hostSource() {
  // Zeroed first, so a host that leaves the message unanswered yields a null source.
  KtlKtcomEnvReq req{};
  ktlHostMsg(kMsgKtcomEnvironment, &req);
  return static_cast<KtComEnv*>(req.environment);
}

void clearSourceErrors(KtComEnv* source) {
  if (!source) return;
  TKtComLockGuard lock(source);
  TKtObjPtr info;
  if (lock.context() && ktContextErrorInfo(lock.context(), info.out()) == 0 && info)
    ktErrClear(info.get());
}

}  // namespace

void ktcomRegisterErrClass() { ktlCreateObject(&errClass, 1, 1); }

void* ktcomErrNew(KtComEnv* source, int32_t code) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !ktcomRcwModule(st)) return nullptr;
  void* object = extInstanceCreate(extClassOf(&errClass), nullptr);
  ErrData* t = errDataOf(object);
  if (!t) return object;
  t->source = source;
  t->code = code;
  // With a null source the buffer stays null and Count() answers 1.
  t->buffer = copyErrors(source);
  return object;
}

void* ktcomErrFromObject(IKtObj* error) {
  TKtObjPtr info;
  if (!error || !ktGetInterface(error, kIidErrObj, info.out())) return nullptr;
  ScriptThreadState* st = ktlThreadState();
  if (!st || !ktcomRcwModule(st)) return nullptr;
  void* object = extInstanceCreate(extClassOf(&errClass), nullptr);
  ErrData* t = errDataOf(object);
  if (!t) return object;
  t->source = ktEnv(info.get());
  t->buffer = copyList(info.get());
  // Offset 2 skips the count. copyList never gives a buffer without entries, so the first code is
  // there to read.
  t->code = t->buffer ? i32At(t->buffer + 2) : kKtErrInfoSet;
  return object;
}

// On false, source and code are left untouched.
bool ktcomErrOf(const ScriptValue* cell, KtComEnv** source, int32_t* code) {
  if (!cell || cell->type != kValObject) return false;
  const ErrData* t = errDataOf(cell->p);
  if (!t) return false;
  if (source) *source = t->source;
  if (code) *code = t->code;
  return true;
}

// The buffer still belongs to the object, so the pointer is good only while the object lives.
const uint8_t* ktcomErrBuffer(void* object) {
  const ErrData* t = errDataOf(object);
  return t ? t->buffer : nullptr;
}

void ktcomSetError(int32_t code) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  if (st->silentErrorDepth > 0 || code == kCodeUserBreak) {
    // Cleared before the raise, so the errors are gone even if raising does not return here. Code
    // 22 takes this path at any silent depth; another code takes it only when the depth is above
    // 0.
    clearSourceErrors(hostSource());
    if (code == kCodeUserBreak) ktlRaiseError(kErrBreak);
    return;
  }
  void* object = ktcomErrNew(hostSource(), code);
  // The Err value takes the object's reference.
  if (object) ktlErrObjSetErr(object);
}

void ktlShowBridgeError(const TKtlError* error) {
  KtlBridgeErrorReq req{};
  if (error && ktcomErrOf(&error->err, &req.source, &req.code)) ktlHostMsg(kMsgBridgeError, &req);
}

void ktcomShowError(const ScriptValue* err) {
  KtlBridgeErrorReq req{};
  if (!ktcomErrOf(err, &req.source, &req.code) || !req.source) return;
  // Held over both steps, so the restored errors are in place under the same lock when the host
  // handles the message. Without a buffer the message still goes out, with source and code alone.
  TKtComLockGuard lock(req.source);
  if (const uint8_t* buffer = ktcomErrBuffer(err->p))
    if (IKtComApp* app = ktEnvApp(req.source)) ktAppRestoreErrors(app, buffer);
  ktlHostMsg(kMsgBridgeError, &req);
}
