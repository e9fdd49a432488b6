// TKtlError, the current error object of a thread state, and what the
// host's error source is told of it.
#include <cstdio>
#include <cstring>

#include "ktl/ktlerror.h"
#include "ktl/ktlnativemsg.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// Lets scripts read the thread's current error as an object, and gives the interpreter the calls
// that change it. Both sides share the one TKtlError of the thread state, found through ktlErrObj;
// without it the setters change nothing. A script's access enters through errorTable, where a name
// is turned into an id that later reads can use directly. Assignments through the table are
// refused with -1.
constexpr int32_t kIdCode = 0, kIdMessage = 1, kIdModule = 2, kIdLine = 3, kIdAxCode = 4,
                  kIdAxMes = 5, kIdErr = 6;
// Clear shares the number 0 with Code: an id means a property to errGetById and a method to
// errCallById. The answer of errGetByName, 0 or 1, tells the caller which of the two it got.
constexpr int32_t kMethodClear = 0, kMethodConstruct = -3;
// By id.
constexpr const char* propertyNames[] = {"Code",   "Message", "Module", "Line",
                                         "AxCode", "AxMes",   "Err"};

TKtlError* self(void* object) { return static_cast<TKtlError*>(object); }

// The position in propertyNames is the id, so the array must keep the order of the kId constants:
// "Line" gives 3. A null or unknown name gives -1.
int32_t propertyId(const char* name) {
  for (size_t i = 0; i < std::size(propertyNames); ++i)
    if (name && ktlStrICmp(name, propertyNames[i]) == 0) return int32_t(i);
  return -1;
}

bool isClear(const char* name) { return name && ktlStrICmp(name, "Clear") == 0; }

// The object is never freed by a release: it lives with its state.
int32_t errAddRef(void* o) { return ++self(o)->refCount; }
int32_t errRelease(void* o) { return self(o)->refCount ? --self(o)->refCount : 0; }

void setString(ScriptValue* out, const char* text) {
  ktlValClear(out);
  ktlValSet(out, kValString, text);
}

void setInt(ScriptValue* out, int32_t v) {
  ktlValClear(out);
  ktlValSet(out, kValInteger, &v);
}

// The first nonzero code wins: 0 and 5 give 5, 7 and 5 give 7.
int32_t axCode(const TKtlError* e) { return e->extraCode1 ? e->extraCode1 : e->extraCode2; }

int32_t errGetById(void* o, int32_t id, ScriptValue* out) {
  TKtlError* e = self(o);
  char text[2 * kKtlErrBufSize + 128];
  switch (id) {
    case kIdCode:
      setInt(out, e->code);
      return 0;
    case kIdLine:
      setInt(out, e->line);
      return 0;
    case kIdModule:
      setString(out, e->module);
      return 0;
    case kIdMessage:
      std::snprintf(text, sizeof text, "Error: %s %s", ktlErrorText(e->code), e->text);
      setString(out, text);
      return 0;
    case kIdAxCode:
      setInt(out, axCode(e));
      return 0;
    case kIdAxMes:
      // The fallback needs both the code and the text to be empty. Code 255 with the text "x"
      // gives "(FF) x", code 0 with it "(0) x".
      if (axCode(e) == 0 && !e->extra[0])
        std::snprintf(text, sizeof text, "Unknown error");
      else
        std::snprintf(text, sizeof text, "(%0X) %s", unsigned(axCode(e)), e->extra);
      setString(out, text);
      return 0;
    case kIdErr:
      ktlValCopy(&e->err, out);
      return 0;
    default:
      return -1;
  }
}

// Answers 0 with the value in out, or 1 for Clear without running it: the evaluator then passes
// the id to errCallById. An unknown name gives -1 and leaves id as it was.
int32_t errGetByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  if (isClear(name)) {
    if (id) *id = kMethodClear;
    return 1;
  }
  const int32_t found = propertyId(name);
  if (found < 0) return -1;
  if (id) *id = found;
  return errGetById(o, found, out);
}

int32_t errSetByName(void*, const char*, ScriptValue*, int32_t*) { return -1; }
int32_t errSetById(void*, int32_t, ScriptValue*) { return -1; }

// Clear empties the current thread's error object, whatever object pointer is passed in. The
// constructor id is accepted and does nothing.
int32_t errCallById(void*, int32_t id) {
  if (id == kMethodClear) {
    ktlErrObjReset();
    return 0;
  }
  return id == kMethodConstruct ? 0 : -1;
}

int32_t errCallByName(void* o, const char* name, int32_t* id) {
  if (!isClear(name)) return -1;
  if (id) *id = kMethodClear;
  return errCallById(o, kMethodClear);
}

const char* errClassName(void*) { return "TKtlError"; }
uint32_t errIdentity(void*) { return 0x4B544C45; }  // one class, one member numbering
int32_t errAttribute(void*, const char*, void*) { return -1; }
int32_t errMemberId(void*, const char* name) {
  return isClear(name) ? kMethodClear : propertyId(name);
}
int32_t errMemberKind(void*, int32_t id, int32_t* index) {
  if (id < kIdCode || id > kIdErr) return -1;
  if (index) *index = id;
  return 1;
}
// The type information: the seven read-only properties, then Clear.
constexpr NativeMemberRow kPropertyRows[] = {
    {"Code", kIdCode, kValInteger, 1, 0, 0},     {"Message", kIdMessage, kValString, 1, 0, 0},
    {"Module", kIdModule, kValString, 1, 0, 0},  {"Line", kIdLine, kValInteger, 1, 0, 0},
    {"AxCode", kIdAxCode, kValInteger, 1, 0, 0}, {"AxMes", kIdAxMes, kValString, 1, 0, 0},
    {"Err", kIdErr, kValUndefined, 1, 0, 0},
};
constexpr NativeMemberRow kMethodRows[] = {{"Clear", kMethodClear, kValUndefined, 0, 0, 0}};
constexpr NativeMemberGroup kProperties[] = {{int32_t(std::size(kPropertyRows)), kPropertyRows}};
constexpr NativeMemberGroup kMethods[] = {{int32_t(std::size(kMethodRows)), kMethodRows}};
constexpr NativeMemberTable kMembers = {1, kProperties, 1, kMethods};

int32_t errMessage(void*, int32_t message, void* record) {
  return ktlNativeClassMsg(&kMembers, message, record);
}

// The slots go by position: the evaluator tests slot 5 for a read by name, 6 for a read by id and
// 8 for a call by id. Null marks a slot this object does not fill.
const ExtObjTable errorTable = {
    kExtObjTableSize, errAddRef,     errRelease,    errSetByName, errSetById,
    errGetByName,     errGetById,    errCallByName, errCallById,  nullptr,
    nullptr,          errClassName,  errClassName,  errIdentity,  errAttribute,
    errMemberId,      errMemberKind, errMessage,    nullptr,
};

// Needs an initialised err cell, because the old value is cleared first. The table, the reference
// count and the buffer pointers stay, so the object can be emptied while scripts hold it.
void resetObject(TKtlError* e) {
  ktlValClear(&e->err);
  e->code = 0;
  e->line = e->column = -1;
  e->moduleBuf[0] = e->textBuf[0] = e->extraBuf[0] = '\0';
  e->flag = 0;
  e->extraCode1 = e->extraCode2 = 0;
  e->rethrow = kTrapRuntimeError;
}

}  // namespace

TKtlError* ktlErrObjCreate() {
  auto* e = static_cast<TKtlError*>(ktlAlloc(sizeof(TKtlError)));
  if (!e) return nullptr;
  e->table = &errorTable;
  e->module = e->moduleBuf;
  e->text = e->textBuf;
  e->extra = e->extraBuf;
  // Must come before resetObject, which clears this cell and would otherwise read raw memory.
  ktlValInit(&e->err);
  resetObject(e);
  return e;
}

void ktlErrObjFree(TKtlError* e) {
  if (!e) return;
  ktlValClear(&e->err);
  ktlFree(e);
}

TKtlError* ktlErrObj() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? static_cast<TKtlError*>(st->errorObjectData) : nullptr;
}

void ktlErrObjReset() {
  if (TKtlError* e = ktlErrObj()) resetObject(e);
}

void ktlErrObjSetErr(void* object) {
  TKtlError* e = ktlErrObj();
  if (!e) return;
  ktlValClear(&e->err);
  ktlValSet(&e->err, kValObject, object);
}

void ktlErrObjSetErrValue(const ScriptValue* cell) {
  if (TKtlError* e = ktlErrObj(); e && cell) ktlValCopy(cell, &e->err);
}

ScriptValue* ktlErrObjErrCell() {
  TKtlError* e = ktlErrObj();
  return e ? &e->err : nullptr;
}

// Raising error 63 throws with the code kept here; a reset puts kTrapRuntimeError back.
void ktlErrObjSetRethrow(int32_t code) {
  if (TKtlError* e = ktlErrObj()) e->rethrow = code;
}

int32_t ktlErrObjRethrow() {
  const TKtlError* e = ktlErrObj();
  return e ? e->rethrow : kTrapRuntimeError;
}

// The text is cut to 79 characters and shown by AxMes. The answer is the error handler depth, 0
// without a state.
int32_t ktlSetAxError(const char* text, int32_t code1, int32_t code2) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  if (TKtlError* e = ktlErrObj()) {
    std::snprintf(e->extraBuf, sizeof e->extraBuf, "%s", text ? text : "");
    e->extraCode1 = code1;
    e->extraCode2 = code2;
  }
  return st->errorHandlerDepth;
}

void ktlErrorLine(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const TKtlError* e = ktlErrObj();
  if (!e) {
    buffer[0] = '\0';
    return;
  }
  if (e->line == -1)
    std::snprintf(buffer, size, "error %d: %s %s", e->code, ktlErrorText(e->code), e->text);
  else
    std::snprintf(buffer, size, "%s(%d,%d): ERROR %d: %s %s", e->module, e->line, e->column,
                  e->code, ktlErrorText(e->code), e->text);
}

// The error source is an object of the object bridge, which this system
// does not offer: without it nothing is written.
int32_t ktlShowError() {
  void* source = nullptr;
  ktlHostMsg(kMsgErrorSource, &source);
  const TKtlError* e = ktlErrObj();
  return source && e ? e->code : -1;
}

// The bridge code is stored first because the raise may throw and not come back. The error code
// must be of a kind that takes one text or no argument.
int32_t ktcomRaise(int32_t code, const char* text, int32_t bridgeCode) {
  ktcomSetError(bridgeCode);
  return ktlRaiseError(code, text);
}
