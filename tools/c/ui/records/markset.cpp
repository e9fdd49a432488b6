/*
 * Keeps a set of keys as heap copies on a ring list and finds them by walking it and comparing
 * bytes, so the cost of a lookup grows with the set. Functions that take an object reach its key
 * through keyOf, while markFind takes the key itself. Additions and removals go through appendKey
 * and removeEntry, which keep count in step with the ring.
 */
#include "ui/records/markset.h"

#include <cstddef>
#include <cstring>

#include "ui/panel/uialloc.h"

namespace {

const void* keyOf(const MarkSet* set, const void* object) {
  return static_cast<const char*>(object) + set->keyOffset;
}

int freeEntry(void* entry) {
  markEntryFree(static_cast<MarkEntry*>(entry));
  return 0;
}

}  // namespace

MarkSet* markSetNew(int32_t keyOffset, int32_t keySize) {
  if (keySize <= 0 || keyOffset < 0) return nullptr;
  auto* set = static_cast<MarkSet*>(uiAlloc(sizeof(MarkSet)));
  if (!set) return nullptr;
  set->keyOffset = keyOffset;
  set->keySize = keySize;
  // The ring links entries through the link member inside them, so it needs that member's offset.
  ringInit(&set->entries, 0, offsetof(MarkEntry, link));
  return set;
}

void markSetFree(MarkSet* set) {
  if (!set) return;
  // The entries hang off the set, so they have to be freed while it still exists.
  markClear(set);
  uiFree(set);
}

void markClear(MarkSet* set) {
  if (!set) return;
  ringClear(&set->entries, freeEntry);
  set->count = 0;
}

MarkEntry* markFind(MarkSet* set, const void* key) {
  if (!set || !key) return nullptr;
  for (MarkEntry* e = markFirst(set); e; e = markNext(set, e))
    if (std::memcmp(e->key, key, static_cast<std::size_t>(set->keySize)) == 0) return e;
  return nullptr;
}

namespace {

// The key appended as a new entry; false when memory runs out.
bool appendKey(MarkSet* set, const void* key) {
  auto* entry = static_cast<MarkEntry*>(uiAlloc(sizeof(MarkEntry)));
  if (!entry) return false;
  entry->key = uiAlloc(static_cast<std::size_t>(set->keySize));
  // The entry joins the ring only once it has its key, so a failed allocation leaves the set
  // unchanged.
  if (!entry->key) {
    uiFree(entry);
    return false;
  }
  std::memcpy(entry->key, key, static_cast<std::size_t>(set->keySize));
  ringAppend(&set->entries, entry);
  ++set->count;
  return true;
}

void removeEntry(MarkSet* set, MarkEntry* entry) {
  // Unlinked first, because the link lies inside the memory about to be freed.
  ringRemove(&set->entries, entry);
  markEntryFree(entry);
  --set->count;
}

}  // namespace

bool markAdd(const void* object, MarkSet* set) {
  if (!set || !object || markFind(set, keyOf(set, object))) return false;
  return appendKey(set, keyOf(set, object));
}

bool markRemove(const void* object, MarkSet* set) {
  if (!set || !object || set->count == 0) return false;
  if (MarkEntry* entry = markFind(set, keyOf(set, object))) removeEntry(set, entry);
  return true;
}

// False means the object is not marked now, which covers both a removal and an addition that ran
// out of memory.
bool markToggle(const void* object, MarkSet* set) {
  if (!set || !object) return false;
  if (MarkEntry* entry = markFind(set, keyOf(set, object))) {
    removeEntry(set, entry);
    return false;
  }
  return appendKey(set, keyOf(set, object));
}

bool markHas(const void* object, MarkSet* set) {
  return set && object && markFind(set, keyOf(set, object)) != nullptr;
}

MarkEntry* markFirst(MarkSet* set) {
  return set ? static_cast<MarkEntry*>(ringFirst(&set->entries)) : nullptr;
}

// The entry must still be linked: a loop that removes entries has to fetch the next one first.
MarkEntry* markNext(MarkSet* set, MarkEntry* entry) {
  return set && entry ? static_cast<MarkEntry*>(ringNext(&set->entries, entry)) : nullptr;
}

int32_t markCount(const MarkSet* set) { return set ? set->count : 0; }

void markEntryFree(MarkEntry* entry) {
  if (!entry) return;
  uiFree(entry->key);
  uiFree(entry);
}
