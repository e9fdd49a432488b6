/*
 * Keeps the parameters in one static ring list whose entries own heap copies of their name and
 * value. Lookup walks the ring with a comparing callback, and setting a value adds, replaces or
 * removes an entry after that same lookup. The texts that get and next hand out belong to the
 * entries, so they last only until that entry is changed or removed.
 */
#include "app/apparams.h"

#include <cstdlib>
#include <cstring>

namespace {

// The link lies inside the block, so it is unlinked before the block is freed.
int entryFree(void* element) {
  auto* e = static_cast<AppParamEntry*>(element);
  ownedStrFree(&e->name);
  ownedStrFree(&e->value);
  ringUnlinkSelf(&e->link);
  std::free(e);
  return 0;
}

// Constant-initialised as appParamsInit leaves it, so the list is sound even
// before the start-up has run.
constinit AppParamList params = {{nullptr, 0, RING_OWNER_LINKS, false, nullptr, 0}, entryFree};

int sameName(void* element, void* name) {
  return std::strcmp(static_cast<AppParamEntry*>(element)->name.text,
                     static_cast<const char*>(name)) == 0;
}

AppParamEntry* findEntry(const char* name) {
  return static_cast<AppParamEntry*>(ringFind(&params.list, sameName, const_cast<char*>(name)));
}

}  // namespace

void appParamsInit() {
  ringInit(&params.list, RING_OWNER_LINKS, 0);
  params.entryFree = entryFree;
}

void appParamsDone() { ringClear(&params.list, params.entryFree); }

const char* appParamGet(const char* name) {
  if (!name) return nullptr;
  AppParamEntry* e = findEntry(name);
  return e ? e->value.text : nullptr;
}

bool appParamSet(const char* name, const char* value) {
  if (!name) return false;
  AppParamEntry* e = findEntry(name);
  if (!e) {
    // Zeroed memory matters: ownedStrSet first frees the old text, and skips a null one.
    e = static_cast<AppParamEntry*>(std::calloc(1, sizeof(AppParamEntry)));
    if (!e) return false;
    if (!ownedStrSet(&e->name, name) || !ownedStrSet(&e->value, value)) {
      ownedStrFree(&e->name);
      memFreeCb(e);
      return false;
    }
    ringAppend(&params.list, e);
    return true;
  }
  if (!value) {
    ringDelete(&params.list, e, params.entryFree);
    return true;
  }
  // Copying before freeing keeps the old value when memory is missing, and lets value point into
  // the old text.
  OwnedStr fresh{};
  if (!ownedStrSet(&fresh, value)) return false;
  ownedStrFree(&e->value);
  e->value = fresh;
  return true;
}

AppParamEntry* appParamNext(AppParamEntry* entry, AppParamPair* pair) {
  void* next = entry ? ringNext(&params.list, entry) : ringFirst(&params.list);
  auto* e = static_cast<AppParamEntry*>(next);
  if (pair) *pair = e ? AppParamPair{e->name.text, e->value.text} : AppParamPair{nullptr, nullptr};
  return e;
}
