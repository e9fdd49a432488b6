/*
 * Lets a script hold an object without keeping it alive. A weak reference is itself a counted
 * object whose table, weakTable, passes calls on to the target while there is one. Making one
 * gives the target the address of the anchor, through which the target word is cleared when the
 * target ends; a weak reference freed first sends a detach message instead. With a thread state at
 * hand it also sits in that state's ring, so that the provider's clean-up can free what is left.
 */
#include "ktl/ktlweakref.h"

#include <cstddef>
#include <new>

#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlgc.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

constexpr int32_t kErrRuntime = 42;

// The target is given the address of anchor, not of the object, and ktlWeakRefDetach reaches
// target as the word after it, so these two fields must stay neighbours.
struct WeakRefObject {
  const ExtObjTable* table;
  void* anchor;  // what the target keeps among its attached items
  void* target;  // follows the anchor; null once the target is gone
  int32_t refs;
  RingLink link;
};
static_assert(offsetof(WeakRefObject, target) == offsetof(WeakRefObject, anchor) + sizeof(void*),
              "the target word follows the anchor");

extern const ExtObjTable weakTable;

WeakRefObject* weakOf(void* o) { return static_cast<WeakRefObject*>(o); }
void* targetOf(void* o) { return weakOf(o)->target; }
const ExtObjTable* targetTable(void* o) { return ktlObjTable(targetOf(o)); }

// An unset last word marks a ring not yet set up, so whichever caller comes first prepares it. The
// ring links the objects through link and does not own them; freeing is left to freeWeak.
RingList* weakList(ScriptThreadState* st) {
  if (!st) return nullptr;
  if (!st->weakRefs.last)
    ringInit(&st->weakRefs, RING_NOT_OWNER, int32_t(offsetof(WeakRefObject, link)));
  return &st->weakRefs;
}

// Detaches before freeing, since the target still keeps the address of w->anchor. A target that
// ended first has had its word nulled here, and no message goes to it.
void freeWeak(WeakRefObject* w) {
  if (RingList* list = weakList(ktlThreadState())) ringRemove(list, w);
  if (w->target) {
    const ExtObjTable* t = ktlObjTable(w->target);
    if (ktlObjHas(t, 17, t ? t->message : nullptr)) t->message(w->target, kObjMsgDetach, &w->anchor);
    w->target = nullptr;
  }
  ktlFree(w);
}

int32_t wAddRef(void* o) { return ++weakOf(o)->refs; }
int32_t wRelease(void* o) {
  WeakRefObject* w = weakOf(o);
  // Kept in a local because freeWeak gives back the block that holds refs.
  const int32_t left = --w->refs;
  if (left == 0) freeWeak(w);
  return left;
}

// Forwarding: -1 (or the given answer) without the target or its slot.
#define KT_FORWARD(n, field, fail, ...)                                     \
  const ExtObjTable* t = targetTable(o);                                   \
  return ktlObjHas(t, n, t ? t->field : nullptr) ? t->field(targetOf(o), __VA_ARGS__) : fail

// The number is the slot ktlObjHas checks before the field is called. The macro supplies a whole
// body, declaration and return, but for the last semicolon.
int32_t wSetByName(void* o, const char* name, ScriptValue* v, int32_t* id) {
  KT_FORWARD(3, setPropByName, -1, name, v, id);
}
int32_t wSetById(void* o, int32_t id, ScriptValue* v) { KT_FORWARD(4, setPropById, -1, id, v); }
int32_t wGetByName(void* o, const char* name, ScriptValue* out, int32_t* id) {
  KT_FORWARD(5, getPropByName, -1, name, out, id);
}
int32_t wGetById(void* o, int32_t id, ScriptValue* out) { KT_FORWARD(6, getPropById, -1, id, out); }
int32_t wCallByName(void* o, const char* name, int32_t* id) {
  KT_FORWARD(7, callByName, -1, name, id);
}
int32_t wCallById(void* o, int32_t id) { KT_FORWARD(8, callById, -1, id); }
int32_t wOptional9(void* o, intptr_t word) { KT_FORWARD(9, optional9, -1, word); }
int32_t wMemberId(void* o, const char* name) { KT_FORWARD(15, memberId, -1, name); }
int32_t wMemberKind(void* o, int32_t id, int32_t* index) {
  KT_FORWARD(16, memberKind, -1, id, index);
}
intptr_t wOptional18(void* o, int32_t n) { KT_FORWARD(18, optional18, 0, n); }
#undef KT_FORWARD

int32_t wByReference(void* o) {
  const ExtObjTable* t = targetTable(o);
  return ktlObjHas(t, 10, t ? t->byReference : nullptr) ? t->byReference(targetOf(o)) : -1;
}
int32_t wBindHandler(void* o, const char* name, void* handler) {
  const ExtObjTable* t = targetTable(o);
  return ktlObjHas(t, 14, t ? t->bindHandler : nullptr) ? t->bindHandler(targetOf(o), name, handler)
                                                         : -1;
}
const char* wClassName(void* o) {
  const ExtObjTable* t = targetTable(o);
  // Tells a target that is gone from one whose table has no class name, which gives an empty text.
  if (!targetOf(o)) return "Null WeakRef";
  return ktlObjHas(t, 11, t ? t->className : nullptr) ? t->className(targetOf(o)) : "";
}
const char* wSecondName(void*) { return ""; }
// The low 32 bits of the table's address: the same for each weak reference, and what ktlIsWeakRef
// compares.
uint32_t wIdentity(void*) { return uint32_t(reinterpret_cast<uintptr_t>(&weakTable)); }
int32_t wMessage(void* o, int32_t code, void* data) {
  if (code == kObjMsgMark) return 0;  // marks do not pass through a weak reference
  const ExtObjTable* t = targetTable(o);
  return ktlObjHas(t, 17, t ? t->message : nullptr) ? t->message(targetOf(o), code, data) : -1;
}

const ExtObjTable weakTable = {
    kExtObjTableSize, wAddRef,     wRelease,   wSetByName,   wSetById,   wGetByName, wGetById,
    wCallByName,      wCallById,   wOptional9, wByReference, wClassName, wSecondName, wIdentity,
    wBindHandler,     wMemberId,   wMemberKind, wMessage,    wOptional18,
};

void providerInit(void** data) {
  weakList(ktlThreadState());
  *data = nullptr;
}

void providerCleanup(void*) {
  // Ignores the reference counts. The loop ends because freeWeak takes each object out of the ring
  // before freeing it.
  RingList* list = weakList(ktlThreadState());
  while (auto* w = static_cast<WeakRefObject*>(list ? ringFirst(list) : nullptr)) freeWeak(w);
}

void* providerCreate(void*, const char*) { return nullptr; }

ScriptValue* arg0() {
  ScriptValue* cell = nullptr;
  ktlGetParm(0, &cell);
  return cell;
}

void retObject(void* o) {
  // The cell borrows o without counting it, so it is not cleared here: that would drop a reference
  // it never took.
  ScriptValue cell;
  ktlValInit(&cell);
  cell.type = kValObject;
  cell.p = o;
  ktlSetRetCell(&cell);  // the copy takes its own reference
}

}  // namespace

const ExtObjTable* ktlWeakRefTable() { return &weakTable; }

bool ktlIsWeakRef(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 13, t ? t->identity : nullptr) && t->identity(object) == wIdentity(nullptr);
}

void* ktlWeakRefTarget(void* weakRef) {
  void* target = ktlIsWeakRef(weakRef) ? targetOf(weakRef) : nullptr;
  if (!target) ktlRaiseError(kErrRuntime, "Null WeakRef used!");
  return target;
}

void ktlWeakRefDetach(void* anchor) {
  // Index 1 is the target field: with 8-byte pointers, the word 8 bytes after the anchor.
  if (anchor) static_cast<void**>(anchor)[1] = nullptr;
}

void ktlWeakRefRegister() { ktlAddGlobalProvider(providerInit, providerCleanup, providerCreate, nullptr); }

int32_t ktlWeakRefCount() {
  RingList* list = weakList(ktlThreadState());
  return list ? ringCount(list) : 0;
}

void ktlBiWeakRef() {
  ScriptValue* cell = arg0();
  if (!cell || cell->type != kValObject || !cell->p) {
    ktlRaiseError(kErrRuntime, "Bad params");
    return;
  }
  void* object = cell->p;
  if (ktlIsWeakRef(object)) {
    retObject(object);
    return;
  }
  const ExtObjTable* t = ktlObjTable(object);
  if (!ktlObjHas(t, 17, t ? t->message : nullptr) ||
      t->message(object, kObjMsgIsScript, nullptr) == -1) {
    ktlRaiseError(kErrRuntime, "The class does not support WeakRef");
    return;
  }
  auto* w = static_cast<WeakRefObject*>(ktlAlloc(sizeof(WeakRefObject)));
  if (!w) {
    ktlRaiseError(kErrRuntime, "Bad params");
    return;
  }
  // The count starts at 1 for this function, rises to 2 when the return cell is copied, and
  // wRelease brings it back to 1.
  new (w) WeakRefObject{&weakTable, nullptr, object, 1, {}};
  if (RingList* list = weakList(ktlThreadState())) ringAppend(list, w);
  t->message(object, kObjMsgAttach, &w->anchor);
  retObject(w);
  wRelease(w);  // the return value holds it now
}

void ktlBiIsWeakRef() {
  ScriptValue* cell = arg0();
  const uint8_t yes = cell && cell->type == kValObject && ktlIsWeakRef(cell->p) ? 1 : 0;
  ktlSetRetVal(kValBool, &yes);
}

void ktlBiStrongRef() {
  ScriptValue* cell = arg0();
  // Neither a wrong argument nor a target that is gone raises an error; no return value is set
  // then.
  if (!cell || cell->type != kValObject || !cell->p) return;
  void* object = ktlIsWeakRef(cell->p) ? targetOf(cell->p) : cell->p;
  if (object) retObject(object);
}
