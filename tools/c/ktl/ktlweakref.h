// Weak references: objects that point at a target without keeping it
// alive.  A target that ends clears the target word of each weak reference
// attached to it; from then on the weak reference answers as gone (class
// name "Null WeakRef", its forwarding slots -1, slot 18 0).  Counts are 32
// bits.
#pragma once

#include <cstdint>

struct ExtObjTable;

// The weak-reference table, whose identity word marks a weak reference.
const ExtObjTable* ktlWeakRefTable();
bool ktlIsWeakRef(void* object);
// The target; runtime error 42 "Null WeakRef used!" when it is gone.
void* ktlWeakRefTarget(void* weakRef);
// Clears the target word behind an anchor a target keeps.
void ktlWeakRefDetach(void* anchor);
// Registers the weak references' global provider: its set-up readies the
// state's list, its clean-up frees every weak reference left.
void ktlWeakRefRegister();
// The number of weak references alive in the current state.
int32_t ktlWeakRefCount();

// The built-ins WeakRef(object), IsWeakRef(value) and StrongRef(value).
void ktlBiWeakRef();
void ktlBiIsWeakRef();
void ktlBiStrongRef();
