/*
 * Gives scripts an object carrying the details of a failed database call, two integers and three
 * texts. ktlRegisterDbError must run first, because ktlRecordDbError looks the class up by name
 * and returns quietly when it is absent. An instance gets its values either from call parameters
 * through init or directly from ktlRecordDbError, which then passes the object to the state's
 * error object. The constructors make the text cells valid before anything reads them, and the
 * destructor clears them again.
 */
#include "ktl/ktldberror.h"

#include <cstddef>
#include <string>

#include "ktl/ktlapi.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

struct DbErrorData {
  int32_t stat;
  int32_t oper;
  ScriptValue table;
  ScriptValue message;
  ScriptValue extMessage;
};

DbErrorData* dataOf(void* data) { return static_cast<DbErrorData*>(data); }

void setInt(ScriptValue* out, int32_t v) {
  ktlValClear(out);
  ktlValSet(out, kValInteger, &v);
}

// A null text is stored as an empty string, so the cell holds a string either way.
void setText(ScriptValue* cell, const char* text) {
  ktlValClear(cell);
  ktlValSet(cell, kValString, text ? text : "");
}

// What out held is cleared before the copy replaces it; the instance keeps its own value.
void copyOut(const ScriptValue* from, ScriptValue* out) {
  ktlValClear(out);
  ktlValCopy(from, out);
}

int32_t getStat(void* d, ScriptValue* out) {
  setInt(out, dataOf(d)->stat);
  return 0;
}
int32_t getOper(void* d, ScriptValue* out) {
  setInt(out, dataOf(d)->oper);
  return 0;
}
int32_t getTable(void* d, ScriptValue* out) {
  copyOut(&dataOf(d)->table, out);
  return 0;
}
int32_t getMessage(void* d, ScriptValue* out) {
  copyOut(&dataOf(d)->message, out);
  return 0;
}
int32_t getExtMessage(void* d, ScriptValue* out) {
  copyOut(&dataOf(d)->extMessage, out);
  return 0;
}

int32_t toString(void* d, ScriptValue* result) {
  const ScriptValue& m = dataOf(d)->message;
  // Until a message is set the cell is undefined rather than a string, and the result is then just
  // the prefix.
  const std::string text =
      std::string("TDbError: ") + (m.type == kValString && m.s ? m.s : "");
  if (result) setText(result, text.c_str());
  return 0;
}

// Init: the call's parameters from the one given on: Stat, Oper (each an
// INTEGER), then Table, Message and ExtMessage (each a STRING); a value of
// another type leaves its field as it is.
int32_t init(void* d, void* word) {
  ScriptThreadState* st = ktlThreadState();
  const int32_t count = ktlFrameArgCount(st);
  // word is matched by address to find where this call's own parameters begin in the frame. With
  // word at argument 2, Stat is argument 2, Oper is 3, and Table, Message and ExtMessage are 4 to
  // 6.
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  if (n == count) return 0;
  DbErrorData* e = dataOf(d);
  auto param = [&](int32_t k) { return ktlFrameArg(n + k, st); };
  if (const ScriptValue* c = param(0); c && c->type == kValInteger) e->stat = c->i;
  if (const ScriptValue* c = param(1); c && c->type == kValInteger) e->oper = c->i;
  ScriptValue* fields[] = {&e->table, &e->message, &e->extMessage};
  for (int32_t k = 0; k < 3; ++k)
    if (const ScriptValue* c = param(2 + k); c && c->type == kValString) copyOut(c, fields[k]);
  return 0;
}

// The cells hold no valid value yet, so they are initialised, not cleared; the later ktlValClear
// and ktlValCopy calls rely on this.
void markUndefined(DbErrorData* e) {
  ktlValInit(&e->table);
  ktlValInit(&e->message);
  ktlValInit(&e->extMessage);
}

intptr_t constructor2(void* d, void*) {
  markUndefined(dataOf(d));
  return reinterpret_cast<intptr_t>(d);
}
int32_t constructor(void* d, void*) {
  markUndefined(dataOf(d));
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  ktlValClear(&dataOf(d)->extMessage);
  ktlValClear(&dataOf(d)->message);
  ktlValClear(&dataOf(d)->table);
  return 0;
}

// The member table mixes functions of different signatures, so each is stored as an untyped
// pointer.
template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

KtlMemberRec members[] = {
    {"Stat", -1, kMemberAccessor, fn(getStat), nullptr, 0, 0, 0, 0},
    {"Oper", -1, kMemberAccessor, fn(getOper), nullptr, 0, 0, 0, 0},
    {"Table", -1, kMemberAccessor, fn(getTable), nullptr, 0, 0, 0, 0},
    {"Message", -1, kMemberAccessor, fn(getMessage), nullptr, 0, 0, 0, 0},
    {"ExtMessage", -1, kMemberAccessor, fn(getExtMessage), nullptr, 0, 0, 0, 0},
    {"toString", -1, kMemberMethod, fn(toString), nullptr, 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc dbErrorClass = {
    "TDbError", sizeof(DbErrorData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void ktlRegisterDbError() { ktlCreateObject(&dbErrorClass, 1, 1); }

void ktlRecordDbError(int32_t status, int32_t operation, const char* table, const char* message,
                      const char* extMessage) {
  ExtClassObj* cls = extClassFind("TDbError");
  if (!cls) return;
  void* data = nullptr;
  void* object = extObjMember(cls, 0, &data);
  if (!object || !data) return;
  DbErrorData* e = dataOf(data);
  e->stat = status;
  e->oper = operation;
  setText(&e->table, table);
  setText(&e->message, message);
  setText(&e->extMessage, extMessage);
  ScriptValue cell;
  // The cell must be valid before its type and pointer are set by hand, and it is cleared only
  // after the error object has received it.
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = object;
  ktlErrObjSetErrValue(&cell);
  ktlValClear(&cell);
}
