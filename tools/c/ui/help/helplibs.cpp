/*
 * Keeps one process-wide ring of help libraries keyed by topic range and opens each library
 * lazily. Both lookups go through search, which walks the ring, opens the first covering entry if
 * needed and reports the open's result; openLibOf then turns an entry that is not open into null.
 * The pointers handed out lead into the entries themselves, so helpRemoveLibraries ends their
 * life.
 */
#include "ui/help/helplibs.h"

#include <cstddef>
#include <new>
#include <string>

#include "lists/ringlist.h"

namespace {

struct HelpLibEntry {
  RingLink link;
  ResLib lib;
  uint8_t opened = 0;
  int32_t firstTopic;
  int32_t lastTopic;
  std::string fileName;
};

int freeEntry(void* element) {
  auto* entry = static_cast<HelpLibEntry*>(element);
  if (entry->opened) resLibClose(&entry->lib);
  delete entry;
  return 0;
}

// The registry lives for the whole process; its end closes what it opened.
class Registry {
 public:
  // The ring gets the offset of the link inside the entry, so its element pointers are whole
  // HelpLibEntry objects.
  Registry() { ringInit(&list_, 0, offsetof(HelpLibEntry, link)); }
  ~Registry() { ringDone(&list_, freeEntry); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  RingList* list() { return &list_; }
  void clear() { ringClear(&list_, freeEntry); }

 private:
  RingList list_{};
};

Registry registry;

// With first 100 and last 0, topic 150 passes the loose test through the zero case, while the
// strict one asks 150 <= 0 and fails.
bool covers(const HelpLibEntry& entry, int32_t topic, bool strict) {
  if (topic < entry.firstTopic) return false;
  return (entry.lastTopic == 0 && !strict) || topic <= entry.lastTopic;
}

HelpLibEntry* search(int32_t topic, bool strict, int* error) {
  RingList* list = registry.list();
  for (void* e = ringFirst(list); e; e = ringNext(list, e)) {
    auto* entry = static_cast<HelpLibEntry*>(e);
    if (!covers(*entry, topic, strict)) continue;
    int rc = 0;
    if (!entry->opened) {
      rc = hlpLibOpen(&entry->lib, entry->fileName.c_str(), kResOpenLoad);
      // Set only when the open succeeds; freeEntry relies on it to close nothing that never
      // opened.
      entry->opened = rc == 0;
    }
    if (error) *error = rc;
    return entry;
  }
  if (error) *error = kHelpNoEntry;
  return nullptr;
}

ResLib* openLibOf(HelpLibEntry* entry) { return entry && entry->opened ? &entry->lib : nullptr; }

}  // namespace

bool helpAddLibrary(int32_t first, int32_t last, const char* fileName) {
  if (!fileName) return false;
  try {
    auto* entry = new HelpLibEntry{{}, {}, 0, first, last, fileName};
    ringAppend(registry.list(), entry);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ResLib* helpFindLibrary(int32_t topic, int* error) {
  return openLibOf(search(topic, false, error));
}

ResLib* helpFindLibraryEx(int32_t topic, int* error, const char** fileName, int32_t* searched) {
  HelpLibEntry* entry = search(topic, true, error);
  // The second search overwrites error, so the outcome of the failed strict search is lost.
  if (!entry) {
    topic = 0;
    entry = search(topic, false, error);
  }
  if (fileName) *fileName = entry ? entry->fileName.c_str() : nullptr;
  if (searched) *searched = topic;
  return openLibOf(entry);
}

void helpRemoveLibraries() { registry.clear(); }
