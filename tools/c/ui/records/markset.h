// A set of marked objects, each known by a key: keySize bytes at keyOffset
// inside the object.  The set keeps a heap copy of every key, so an object
// may move or go away while its mark stays (marks over a table of record
// pointers key on the pointer itself).
//
// markSetNew (key offset, key size): an empty set, null when the size is
// not positive or memory runs out.  markSetFree frees the entries and the
// set; markClear only the entries.
// markAdd (object, set): adds the object's key unless it is present; false
// when present, for no object or when memory runs out.  markRemove: removes
// the key's entry when present; false only for an empty set or no object.
// markToggle: removes a present key or adds a missing one; true when the
// object is marked afterwards.  markHas: whether the key is present.
// markFind (set, key): the entry whose key bytes equal the given ones.
// markFirst, markNext (set, entry): the entries in the order they were
// added, null after the last.  markEntryFree frees an entry taken out of
// its set.
#pragma once

#include <cstdint>

#include "lists/ringlist.h"

struct MarkEntry {
  RingLink link;
  void* key;  // keySize bytes, owned
};

struct MarkSet {
  int32_t keyOffset;
  int32_t keySize;
  int32_t count;
  RingList entries;
};

MarkSet* markSetNew(int32_t keyOffset, int32_t keySize);
void markSetFree(MarkSet* set);
void markClear(MarkSet* set);
bool markAdd(const void* object, MarkSet* set);
bool markRemove(const void* object, MarkSet* set);
bool markToggle(const void* object, MarkSet* set);
bool markHas(const void* object, MarkSet* set);
MarkEntry* markFind(MarkSet* set, const void* key);
MarkEntry* markFirst(MarkSet* set);
MarkEntry* markNext(MarkSet* set, MarkEntry* entry);
int32_t markCount(const MarkSet* set);
void markEntryFree(MarkEntry* entry);
