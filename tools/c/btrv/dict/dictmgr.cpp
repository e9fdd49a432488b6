// The process-wide dictionary manager: its lists, its cache and the search
// for a description.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictload.h"

namespace {

// One dictionary of the search list. Its file is opened at the first search that needs it and
// stays open until the entry is destroyed, which closes it. Entries are held by unique_ptr, so
// exactly one owner does the closing.
struct DictEntry {
  std::string name;
  std::string opened;  // the name the file was opened under
  BtrvFile* file = nullptr;

  ~DictEntry() {
    if (file) btrvClose(&file);
  }
};

// A loaded description and the number of its users. At zero it stays cached for later searches
// until dictPurge frees it.
struct CacheEntry {
  DictStruct* desc;
  int32_t refs;
};

// refs counts the dictInit calls. Destroying the manager frees every cached description, even one
// still referenced, so pointers must not be used after the last dictDone.
struct DictManager {
  intptr_t refs = 0;
  char dirs[kDictDirsMax + 1] = {};
  std::vector<std::unique_ptr<DictEntry>> entries;
  std::vector<CacheEntry> cache;

  ~DictManager() {
    for (const CacheEntry& c : cache) std::free(c.desc);
  }
};

DictManager* manager = nullptr;

bool badName(const char* name) { return !name || !*name || !manager; }

auto findEntry(const char* name) {
  return std::find_if(manager->entries.begin(), manager->entries.end(),
                      [&](const auto& e) { return strcasecmp(e->name.c_str(), name) == 0; });
}

bool inList(const char* name) { return findEntry(name) != manager->entries.end(); }

void addEntry(const char* name) {
  auto entry = std::make_unique<DictEntry>();
  entry->name = name;
  manager->entries.push_back(std::move(entry));
}

// Looks a description up by address, not by content. The result points into the vector and holds
// only until the cache is next changed.
CacheEntry* cached(const DictStruct* desc) {
  if (!manager) return nullptr;
  for (CacheEntry& c : manager->cache)
    if (c.desc == desc) return &c;
  return nullptr;
}

// Both kinds of slash separate directories: "a\\b/orders" gives "orders", and a name that ends in
// a slash gives an empty string.
const char* baseName(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// The order of the dictionary list decides which description wins, not the order of caching.
// Structure names must match in case, dictionary names need not. A hit adds a reference that the
// caller must release.
DictStruct* fromCache(const char* name) {
  for (const auto& entry : manager->entries) {
    for (CacheEntry& c : manager->cache) {
      if (std::strcmp(c.desc->name, name) == 0 &&
          strcasecmp(c.desc->dictName, entry->name.c_str()) == 0) {
        ++c.refs;
        return c.desc;
      }
    }
  }
  return nullptr;
}

// A dictionary that does not open is skipped and tried again at the next search. A failed load
// ends the search, so a structure of the same name in a later dictionary does not take its place.
DictStruct* fromFiles(const char* name, bool headerOnly) {
  for (const auto& entry : manager->entries) {
    if (!entry->file)
      entry->file = dictOpenFile(entry->name.c_str(), manager->dirs, &entry->opened);
    if (!entry->file) continue;
    DictStruct* desc = nullptr;
    switch (dictLoadStruct(entry->file, entry->opened.c_str(), name, headerOnly, &desc)) {
      case DictLoad::kAbsent:
        continue;
      case DictLoad::kFailed:
        return nullptr;
      case DictLoad::kFound:
        // The caller is the first user. Room was reserved by dictFindStruct, so the push cannot
        // throw and lose desc. Header-only descriptions are not cached; they belong to the caller,
        // who gives them back through dictFreeStruct.
        if (!headerOnly) manager->cache.push_back({desc, 1});
        return desc;
    }
  }
  return nullptr;
}

}  // namespace

// The first call answers the manager's address, later ones the new reference count, and 0 means
// that memory was short. Callers can rely only on zero or nonzero.
intptr_t dictInit() {
  if (manager) return ++manager->refs;
  manager = new (std::nothrow) DictManager;
  if (!manager) return 0;
  manager->refs = 1;
  return reinterpret_cast<intptr_t>(manager);
}

// Answers -1 without a manager, 0 while other users remain and 1 when the manager was destroyed.
int dictDone() {
  if (!manager) return -1;
  if (--manager->refs > 0) return 0;
  delete manager;
  manager = nullptr;
  return 1;
}

int dictSetDirs(const char* dirs) {
  if (!manager) return -1;
  const char* text = dirs ? dirs : "";
  const size_t n = std::strlen(text);
  // A list that is too long is refused whole and the old one stays. The array has one byte more
  // than the limit, for the terminator.
  if (n > kDictDirsMax) return -1;
  std::memcpy(manager->dirs, text, n + 1);
  return 0;
}

void dictSetPath(const char* names) {
  if (!manager) return;
  // Replaces the whole list and closes the open dictionaries; cached descriptions stay. Empty
  // items and repeats in any case are dropped, so "a;;b;A" gives a and b, and null gives an empty
  // list.
  manager->entries.clear();
  for (const char* p = names ? names : ""; *p;) {
    const char* semi = std::strchr(p, ';');
    const std::string item(p, semi ? semi : p + std::strlen(p));
    if (!item.empty() && !inList(item.c_str())) addEntry(item.c_str());
    if (!semi) break;
    p = semi + 1;
  }
}

int dictAddFile(const char* name) {
  if (badName(name)) return -1;
  if (inList(name)) return 1;
  addEntry(name);
  return 0;
}

int dictRemoveFile(const char* name) {
  if (badName(name)) return -1;
  const auto at = findEntry(name);
  if (at == manager->entries.end()) return 1;
  manager->entries.erase(at);
  return 0;
}

int dictHasFile(const char* name) {
  if (badName(name)) return -1;
  return inList(name) ? 0 : 1;
}

// Answers the length without the terminator, so a call with null out measures. Text is copied only
// if it fits whole: "a;b;" has length 4 and needs a size of 5. An empty list writes nothing.
size_t dictGetPath(char* out, size_t size) {
  if (!manager) return 0;
  std::string text;
  for (const auto& entry : manager->entries) text += entry->name + ';';
  if (out && !text.empty() && text.size() < size) std::memcpy(out, text.c_str(), text.size() + 1);
  return text.size();
}

void dictPurge() {
  if (!manager) return;
  std::erase_if(manager->cache, [](const CacheEntry& c) {
    if (c.refs != 0) return false;
    std::free(c.desc);
    return true;
  });
}

DictStruct* dictFindStruct(const char* name, int flags) {
  if (!manager || !name) return nullptr;
  const char* base = baseName(name);
  try {
    if (DictStruct* desc = fromCache(base)) return desc;
    // Makes room for the cache entry before anything is loaded, so that memory running out here
    // leaves no description without an owner.
    manager->cache.reserve(manager->cache.size() + 1);
    return fromFiles(base, flags & kDictHeaderOnly);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

DictStruct* dictFileStruct(const BtrvFile* file) {
  if (!file || !file->name || !*file->name) return nullptr;
  return dictFindStruct(file->name, 0);
}

void dictReleaseStruct(DictStruct** desc) {
  if (!desc) return;
  // Only the count goes down; the memory stays with the cache. A description that is not cached is
  // not freed here, the caller's pointer is merely cleared.
  if (CacheEntry* c = cached(*desc); c && c->refs > 0) --c->refs;
  *desc = nullptr;
}

void dictReleaseStruct(BtrvFile*, DictStruct** desc) { dictReleaseStruct(desc); }

void dictFreeStruct(DictStruct* desc) {
  // Built-in descriptions are never freed. A cached one only loses a reference, and what remains,
  // such as a header-only description, is freed at once.
  if (!manager || !desc || dictIsBuiltin(desc)) return;
  if (CacheEntry* c = cached(desc)) {
    if (c->refs > 0) --c->refs;
    return;
  }
  std::free(desc);
}
