#include "ui/data/browse/browsemark.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "btrv/btrvfile.h"
#include "core/crc32buf.h"

namespace {

constexpr int32_t kLinkAt = static_cast<int32_t>(offsetof(BrowseMarkEntry, link));

int freeEntry(void* element) {
  auto* entry = static_cast<BrowseMarkEntry*>(element);
  std::free(entry->copy);
  std::free(entry->extra);
  std::free(entry);
  return 0;
}

// The entry's check value from the record in the file's buffer.
bool renew(const BrowseMarking* m, BrowseMarkEntry* entry, const BtrvFile* file) {
  const uint32_t length = file->dataLen < file->bufLen ? file->dataLen : file->bufLen;
  if (m->checkMode == kMarkCheckCrc) {
    entry->crc = crc32Buf(file->data, length);
  } else if (m->checkMode == kMarkCheckCopy) {
    if (length > entry->copyLength || !entry->copy) {
      auto* copy = static_cast<uint8_t*>(std::realloc(entry->copy, length ? length : 1));
      if (!copy) return false;
      entry->copy = copy;
    }
    std::memcpy(entry->copy, file->data, length);
    entry->copyLength = length;
  }
  return true;
}

bool rejected(BtrvFile* file) {
  return (file->rangeLimit && file->rangeLimit(file)) || (file->filter && file->filter(file));
}

}  // namespace

int browseMarkingNew(BrowseMarking** place, uint32_t owned, uint32_t checkMode,
                     uint32_t markFlags) {
  auto* m = static_cast<BrowseMarking*>(std::calloc(1, sizeof(BrowseMarking)));
  if (!m) return 1;
  m->byPosition = new (std::nothrow) std::unordered_map<uint32_t, BrowseMarkEntry*>();
  if (!m->byPosition) {
    std::free(m);
    return 1;
  }
  m->owned = owned;
  m->checkMode = checkMode;
  m->markFlags = markFlags;
  ringInit(&m->marks, 0, kLinkAt);
  ringInit(&m->actions, RING_NOT_OWNER, 0);
  *place = m;
  return 0;
}

int browseMarkingNewDefault(BrowseMarking** place) {
  return browseMarkingNew(place, 1, kMarkCheckCopy, 0);
}

int browseDisableMarking(BrowsePanel* browser) {
  BrowseMarking*& marking = browser->browse.marking;
  if (!marking && browseMarkingNewDefault(&marking) != 0) return 1;
  marking->disabled = 1;
  return 0;
}

void browseMarkingFree(BrowseMarking* marking) {
  if (!marking) return;
  ringClear(&marking->marks, freeEntry);
  delete marking->byPosition;
  std::free(marking->journal);
  std::free(marking);
}

BrowseMarkEntry* browseMarkAdd(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  BtrvFile* file = browser->browse.file;
  if (!m || m->disabled || file->savedPos == 0) return nullptr;
  const auto position = static_cast<uint32_t>(file->savedPos);
  if (BrowseMarkEntry* known = browseMarkOf(m, position)) return known;
  auto* entry = static_cast<BrowseMarkEntry*>(std::calloc(1, sizeof(BrowseMarkEntry)));
  if (!entry) return nullptr;
  entry->position = position;
  try {
    if (!renew(m, entry, file)) throw std::bad_alloc();
    m->byPosition->emplace(position, entry);
  } catch (const std::bad_alloc&) {
    freeEntry(entry);
    return nullptr;
  }
  ringAppend(&m->marks, entry);
  return entry;
}

BrowseMarkEntry* browseMarkOf(const BrowseMarking* marking, uint32_t position) {
  if (!marking) return nullptr;
  const auto at = marking->byPosition->find(position);
  return at == marking->byPosition->end() ? nullptr : at->second;
}

void browseMarkRemove(BrowseMarking* marking, BrowseMarkEntry* entry) {
  if (!marking || !entry) return;
  const auto at = marking->byPosition->find(entry->position);
  if (at != marking->byPosition->end() && at->second == entry) marking->byPosition->erase(at);
  ringDelete(&marking->marks, entry, freeEntry);
}

int browseCheckMarked(BrowsePanel* browser, BrowseMarkEntry* entry) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->allMarked) return 0;
  BtrvFile* file = browser->browse.file;
  if (btrvGotoPos(file, static_cast<int32_t>(entry->position)) != 0 || rejected(file)) return 1;
  renew(m, entry, file);
  return 0;
}

int browseHasMarked(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->disabled || ringCount(&m->marks) == 0) return 0;
  if (m->allMarked) return 1;
  BtrvFile* file = browser->browse.file;
  const int32_t kept = file->savedPos;
  btrvGetPos(file);
  const int32_t current = file->savedPos;
  int found = 0;
  for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(&m->marks)); e && !found;
       e = static_cast<BrowseMarkEntry*>(ringNext(&m->marks, e)))
    found = btrvGotoPos(file, static_cast<int32_t>(e->position)) == 0 ? 1 : 0;
  if (current != 0) btrvGotoPos(file, current);
  file->savedPos = kept;
  return found;
}

void browseBanMassOps(BrowsePanel* browser, uint32_t banned, const char* text) {
  BrowseMarking* m = browser->browse.marking;
  if (!m) return;
  m->massBanned = banned;
  m->banText = text;
}
