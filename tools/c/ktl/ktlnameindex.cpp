// The global name index and the kinds' texts.
#include "ktl/ktlnameindex.h"

#include <cstddef>
#include <cstring>

#include "ktl/ktlservices.h"

const char* ktlSymKindText(int kind) {
  static const char* const texts[] = {
      "",       "Global Var", "Local Var", "Module",   "Procudure", "File",
      "Record", "Array",      "Txt File",  "Tmp",      "Class",     "ExtClass",
      "Method", "Property",   "InitClass", "DBF File",
  };
  return kind >= 1 && kind <= 15 ? texts[kind] : "";
}

// Bytes are read unsigned, so the result does not depend on whether char is signed; a null name
// hashes to 0. For "AB" the hash is 65 x 33 + 66 = 2211, which goes to bucket 2211 % 512 = 163.
uint32_t ktlNameHash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
    h = h * 33 + *p;
  return h;
}

namespace {

RingList* bucketOf(GlobalNameIndex* index, const char* name) {
  return &index->buckets[ktlNameHash(name) % kNameIndexBuckets].list;
}

}  // namespace

GlobalNameIndex* ktlNameIndexNew() {
  auto* index = static_cast<GlobalNameIndex*>(ktlAlloc(sizeof(GlobalNameIndex)));
  if (!index) return nullptr;
  for (GlobalNameBucket& b : index->buckets) {
    // The offset makes the ring run through indexLink, so a symbol can sit in a bucket and in its
    // scope's list at once.
    ringInit(&b.list, RING_NOT_OWNER | RING_OWNER_LINKS,
             int32_t(offsetof(ScriptSymbol, indexLink)));
    b.freeCallback = nullptr;
  }
  index->bucketCount = kNameIndexBuckets;
  return index;
}

void ktlNameIndexAdd(GlobalNameIndex* index, ScriptSymbol* symbol) {
  if (index && symbol && symbol->name) ringAppend(bucketOf(index, symbol->name), symbol);
}

ScriptSymbol* ktlNameIndexFind(GlobalNameIndex* index, const char* name, bool classesOnly) {
  if (!index || !name) return nullptr;
  RingList* bucket = bucketOf(index, name);
  ScriptSymbol* result = nullptr;
  ScriptSymbol* extClass = nullptr;
  for (auto* s = static_cast<ScriptSymbol*>(ringFirst(bucket)); s && !result;
       s = static_cast<ScriptSymbol*>(ringNext(bucket, s))) {
    if (std::strcmp(s->name, name) != 0) continue;
    if (classesOnly) {
      if (s->kind == kSymClass || s->kind == kSymExtClass) result = s;
    } else if (s->kind == kSymExtClass) {
      // The walk goes on: a later symbol that is no ExtClass still wins, and a later ExtClass
      // replaces this one.
      extClass = s;
    } else {
      result = s;
    }
  }
  if (!result) result = extClass;
  // Tested only after the choice, so a suspended owner's symbol hides later ones of its name.
  if (result && result->owner && (result->owner->flags & kSymSuspended)) return nullptr;
  return result;
}

void ktlNameIndexFree(GlobalNameIndex* index) {
  if (!index) return;
  // Unlinking the first symbol brings up the next, and leaves no indexLink pointing into the freed
  // buckets.
  for (GlobalNameBucket& b : index->buckets)
    while (void* s = ringFirst(&b.list)) ringUnlinkSelf(&static_cast<ScriptSymbol*>(s)->indexLink);
  ktlFree(index);
}
