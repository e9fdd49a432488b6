// The global name index of a thread state: 512 hash buckets through which
// searches across modules find a global symbol by its upper-cased name.
// Buckets never own their symbols; a symbol is in at most one bucket and
// its index link names it, so a symbol leaves by ringUnlinkSelf on its
// index link.  One thread uses an index; it has no lock.
#pragma once

#include <cstdint>

#include "ktl/ktlsymbol.h"
#include "lists/ringlist.h"

inline constexpr int kNameIndexBuckets = 512;

struct GlobalNameBucket {
  RingList list;
  void* freeCallback;  // always null
};

struct GlobalNameIndex {
  GlobalNameBucket buckets[kNameIndexBuckets];
  int32_t bucketCount;
};

// h = h x 33 + byte over the name's bytes, unsigned 32-bit.
uint32_t ktlNameHash(const char* name);

// Null when memory is short.
GlobalNameIndex* ktlNameIndexNew();
// Appends the symbol to the bucket of its name; a null index is ignored.
void ktlNameIndexAdd(GlobalNameIndex* index, ScriptSymbol* symbol);
// The first symbol of the name (classes and ExtClasses only with
// classesOnly; otherwise the first that is no ExtClass, else the last
// ExtClass of the name).  A result owned by a suspended module answers
// null.
ScriptSymbol* ktlNameIndexFind(GlobalNameIndex* index, const char* name, bool classesOnly);
// Empties every bucket (the symbols stay) and frees the index.
void ktlNameIndexFree(GlobalNameIndex* index);
