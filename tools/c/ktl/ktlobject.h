// The method table every script object starts with.
//
// An object is any record whose first word points to its ExtObjTable: a
// size word (the table's bytes, 76 for the full table), then the slots
// below in order.  A slot past the size word, or a null slot, is absent.
// Member calls pass their arguments and result through the current call
// frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktlapi.h"

struct ScriptValue;

struct ExtObjTable {
  uint32_t size;
  int32_t (*addRef)(void* object);   // 1: the new count
  int32_t (*release)(void* object);  // 2: at 0 destroyed
  int32_t (*setPropByName)(void* object, const char* name, ScriptValue* value, int32_t* id);  // 3
  int32_t (*setPropById)(void* object, int32_t id, ScriptValue* value);                       // 4
  int32_t (*getPropByName)(void* object, const char* name, ScriptValue* out, int32_t* id);    // 5
  int32_t (*getPropById)(void* object, int32_t id, ScriptValue* out);                         // 6
  int32_t (*callByName)(void* object, const char* name, int32_t* id);                         // 7
  int32_t (*callById)(void* object, int32_t id);                                              // 8
  // 9: per class (a script class instance: whether its class chain holds the class symbol)
  int32_t (*optional9)(void* object, intptr_t word);
  int32_t (*byReference)(void* object);                             // 10
  const char* (*className)(void* object);                           // 11
  const char* (*secondName)(void* object);                          // 12
  uint32_t (*identity)(void* object);                               // 13
  // 14: binds a handler (a procedure symbol) to the method of that name;
  // 0 done, -1 refused (no such method, or a class that binds none)
  int32_t (*bindHandler)(void* object, const char* name, void* handler);
  int32_t (*memberId)(void* object, const char* name);              // 15
  int32_t (*memberKind)(void* object, int32_t id, int32_t* index);  // 16
  int32_t (*message)(void* object, int32_t message, void* data);    // 17
  // 18: per class (native classes: their native structures by kind)
  intptr_t (*optional18)(void* object, int32_t number);
};

// The full table of this system: the size word and eighteen slots of the
// original 32-bit layout.
inline constexpr uint32_t kExtObjTableSize = 76;

inline const ExtObjTable* ktlObjTable(void* object) {
  return object ? *static_cast<const ExtObjTable* const*>(object) : nullptr;
}

// True when the object's table holds slot n (1 to 18) and it is not null.
// Slot n counts as present when the size word covers it in the original
// layout: 4 bytes of size word and 4 bytes a slot.
template <class Slot>
inline bool ktlObjHas(const ExtObjTable* table, int n, Slot slot) {
  return table && table->size >= uint32_t(4 + 4 * n) && slot != nullptr;
}

// Counts an object up or down through its table, when the table has the
// slot.
inline void ktlObjAddRef(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 1, t ? t->addRef : nullptr)) t->addRef(object);
}
inline void ktlObjRelease(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (ktlObjHas(t, 2, t ? t->release : nullptr)) t->release(object);
}

// Type information through slot 17: message 100 fills the counts record
// (ktlapi.h), 102 the member record of the property whose index the sender
// set (the sender zeroes the rest); -1 when the object does not answer.
inline constexpr int32_t kObjMsgMemberCounts = 100;
inline constexpr int32_t kObjMsgPropertyInfo = 102;
