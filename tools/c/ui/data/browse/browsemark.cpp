/*
 * Keeps the marks of a browser in two structures at once: a ring that holds marking order and a
 * store that indexes the entries by position and owns their blocks. browseMarkAdd fills an entry
 * from the file's current buffer and puts it in both; browseMarkRemove takes it out of both before
 * its memory goes. Whether a position counts as marked depends on allMarked, which turns the
 * entries into exceptions. The caption and the row colours are derived from this state, and
 * massState and massRunning hold them back.
 */
#include "ui/data/browse/browsemark.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "btrv/btrvfile.h"
#include "core/crc32buf.h"
#include "ui/engine/captions.h"
#include "ui/help/uisilent.h"

namespace {

constexpr int32_t kLinkAt = static_cast<int32_t>(offsetof(BrowseMarkEntry, link));

BrowseMarkEntry* entryOfLink(RingLink* link) {
  return reinterpret_cast<BrowseMarkEntry*>(reinterpret_cast<char*>(link) -
                                            offsetof(BrowseMarkEntry, link));
}

// ownCopy and ownKey tell a separately allocated buffer from the entry's own tail, which goes with
// the block. The entry must be out of the ring and the index by now, or both would point at
// released memory.
void freeEntry(BrowseMarking* m, BrowseMarkEntry* entry) {
  if (entry->ownCopy) std::free(entry->copy);
  if (entry->ownKey) std::free(entry->keyCopy);
  m->store->release(entry, entry->blockSize);
}

// Every entry freed, the ring and the index emptied.
void clearEntries(BrowseMarking* m) {
  // The ring is circular and known by its last link, so last->next is the first entry. The entry
  // is detached before it is freed because its link lies inside the block. The prev pointers are
  // not mended, as no entry survives the loop.
  while (RingLink* last = m->marks.last) {
    RingLink* first = last->next;
    BrowseMarkEntry* entry = entryOfLink(first);
    if (first == last)
      m->marks.last = nullptr;
    else
      last->next = first->next;
    freeEntry(m, entry);
  }
  m->store->clear();
  m->store->rewind();
}

// The entry's check value from the record in the file's buffer.
bool renew(const BrowseMarking* m, BrowseMarkEntry* entry, const BtrvFile* file) {
  // The record may be longer than the buffer: with dataLen 300 and bufLen 256, just 256 bytes are
  // there to read.
  const uint32_t length = file->dataLen < file->bufLen ? file->dataLen : file->bufLen;
  if (m->checkMode == kMarkCheckCrc) {
    entry->crc = crc32Buf(file->data, length);
  } else if (m->checkMode == kMarkCheckCopy) {
    if (length > entry->copyLength || !entry->copy) {
      // A tail copy cannot be passed to realloc, so null is passed instead and a new block made;
      // the old tail stays unused until the entry is freed. The old bytes need no saving, since
      // they are overwritten below. A length of 0 asks for one byte, so that null means failure.
      auto* copy = static_cast<uint8_t*>(
          std::realloc(entry->ownCopy ? entry->copy : nullptr, length ? length : 1));
      if (!copy) return false;
      entry->copy = copy;
      entry->ownCopy = 1;
    }
    std::memcpy(entry->copy, file->data, length);
    entry->copyLength = length;
  }
  return true;
}

bool takeKey(BrowseMarkEntry* entry, const BtrvFile* file) {
  // Without a key the entry keeps the key copy it had, and this counts as success.
  if (!file->key || file->keyLen == 0) return true;
  if (entry->keyLength < file->keyLen || !entry->keyCopy) {
    auto* copy =
        static_cast<uint8_t*>(std::realloc(entry->ownKey ? entry->keyCopy : nullptr, file->keyLen));
    if (!copy) return false;
    entry->keyCopy = copy;
    entry->ownKey = 1;
  }
  std::memcpy(entry->keyCopy, file->key, file->keyLen);
  entry->keyLength = file->keyLen;
  return true;
}

// The ring keeps each entry's predecessor beside it, so that an entry
// leaves it in constant time wherever it stands.
void appendEntry(BrowseMarking* m, BrowseMarkEntry* entry) {
  // prev is set before ringAppend, while marks.last still names the old last entry. With A and B
  // in the ring, adding C sets C.prev to B and A.prev to C. A lone entry is its own predecessor.
  if (RingLink* last = m->marks.last) {
    BrowseMarkEntry* first = entryOfLink(last->next);
    entry->prev = entryOfLink(last);
    first->prev = entry;
  } else {
    entry->prev = entry;
  }
  ringAppend(&m->marks, entry);
}

void unlinkEntry(BrowseMarking* m, BrowseMarkEntry* entry) {
  RingLink* link = &entry->link;
  if (link->next == link) {
    m->marks.last = nullptr;
  } else {
    BrowseMarkEntry* prev = entry->prev;
    BrowseMarkEntry* next = entryOfLink(link->next);
    prev->link.next = link->next;
    next->prev = prev;
    // When the last of A, B, C leaves, A.prev becomes B and B becomes the ring's last; without
    // this the ring would still start from the removed link.
    if (m->marks.last == link) m->marks.last = &prev->link;
  }
  link->next = nullptr;
  entry->prev = nullptr;
}

Panel* captionPanel(BrowsePanel* b) { return &b->panel; }

bool rejected(BtrvFile* file) {
  return (file->rangeLimit && file->rangeLimit(file)) || (file->filter && file->filter(file));
}

}  // namespace

int browseMarkingNew(BrowseMarking** place, uint32_t owned, uint32_t checkMode,
                     uint32_t markFlags) {
  // calloc leaves every flag and counter at 0 and the journal null. The store and the colour
  // vector are C++ objects made with new, so they are deleted, while the record itself is freed.
  auto* m = static_cast<BrowseMarking*>(std::calloc(1, sizeof(BrowseMarking)));
  if (!m) return 1;
  m->store = new (std::nothrow) BrowseMarkStore();
  m->ownColours = new (std::nothrow) std::vector<uint32_t>();
  if (!m->store || !m->ownColours) {
    delete m->store;
    delete m->ownColours;
    std::free(m);
    return 1;
  }
  m->owned = owned;
  m->checkMode = checkMode;
  m->markFlags = markFlags;
  ringInit(&m->marks, 0, kLinkAt);
  ringInit(&m->actions, 0, 0);
  *place = m;
  return 0;
}

int browseMarkingNewDefault(BrowseMarking** place) {
  return browseMarkingNew(place, 1, kMarkCheckCopy, 0);
}

int browseDisableMarking(BrowsePanel* browser) {
  // The reference lets a newly made record land directly in the browser. Marks already in an
  // existing record stay there.
  BrowseMarking*& marking = browser->browse.marking;
  if (!marking && browseMarkingNewDefault(&marking) != 0) return 1;
  marking->disabled = 1;
  return 0;
}

void browseMarkingClear(BrowseMarking* marking) {
  if (!marking) return;
  clearEntries(marking);
  ringClear(&marking->actions, [](void* action) {
    std::free(action);
    return 0;
  });
}

void browseMarkingFree(BrowseMarking* marking) {
  if (!marking) return;
  browseMarkingClear(marking);
  // The entries' blocks belong to the store, so browseMarkingClear has to run before the store is
  // deleted.
  delete marking->store;
  delete marking->ownColours;
  std::free(marking->journal);
  std::free(marking);
}

BrowseMarkEntry* browseMarkAdd(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  BtrvFile* file = browser->browse.file;
  // Position 0 stands for no current record, so nothing is marked there.
  if (!m || m->disabled || file->savedPos == 0) return nullptr;
  const auto position = static_cast<uint32_t>(file->savedPos);
  if (BrowseMarkEntry* known = browseMarkOf(m, position)) return known;
  // The entry, its record copy and its key copy in one block.
  const uint32_t length = m->allMarked || m->checkMode != kMarkCheckCopy
                              ? 0
                              : (file->dataLen < file->bufLen ? file->dataLen : file->bufLen);
  const uint32_t keyLength = m->allMarked || !file->key ? 0 : file->keyLen;
  // One block holds the entry, then the record copy, then the key: 200 record bytes and a 10 byte
  // key put the key at offset 200 of the tail. blockSize is kept because the store needs it for
  // the release.
  const uint32_t blockSize = static_cast<uint32_t>(sizeof(BrowseMarkEntry)) + length + keyLength;
  auto* entry = static_cast<BrowseMarkEntry*>(m->store->allocate(blockSize));
  if (!entry) return nullptr;
  std::memset(entry, 0, sizeof *entry);
  entry->blockSize = blockSize;
  auto* tail = reinterpret_cast<uint8_t*>(entry + 1);
  if (length) {
    entry->copy = tail;
    entry->copyLength = length;
  }
  if (keyLength) {
    entry->keyCopy = tail + length;
    entry->keyLength = keyLength;
  }
  entry->position = position;
  // The tail was sized for this very record and key, so takeKey and renew copy into it without
  // allocating. The ring comes last, so a failure here has just the block to give back.
  if ((!m->allMarked && (!takeKey(entry, file) || !renew(m, entry, file))) ||
      !m->store->insert(position, entry)) {
    freeEntry(m, entry);
    return nullptr;
  }
  appendEntry(m, entry);
  return entry;
}

BrowseMarkEntry* browseMarkOf(const BrowseMarking* marking, uint32_t position) {
  return marking ? marking->store->find(position) : nullptr;
}

void browseMarkRemove(BrowseMarking* marking, BrowseMarkEntry* entry) {
  if (!marking || !entry) return;
  // The index is touched only if it holds this very entry for the position.
  if (marking->store->find(entry->position) == entry) marking->store->erase(entry->position);
  unlinkEntry(marking, entry);
  freeEntry(marking, entry);
}

void browseMarkReserve(BrowseMarking* marking, uint32_t count) {
  // Without the room the index grows as marks come.
  if (marking) marking->store->reserve(count);
}

int32_t browseMarkCount(const BrowseMarking* marking) {
  return marking ? static_cast<int32_t>(marking->store->size()) : 0;
}

int browseCheckMarked(BrowsePanel* browser, BrowseMarkEntry* entry) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->allMarked) return 0;
  BtrvFile* file = browser->browse.file;
  // This moves the file to the entry's record and does not move it back; a caller that needs its
  // old place must restore it.
  if (btrvGotoPos(file, static_cast<int32_t>(entry->position)) != 0 || rejected(file)) return 1;
  renew(m, entry, file);
  return 0;
}

int browseHasMarked(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  // All marked with nothing taken out is every record marked.
  if (!m || m->disabled) return 0;
  if (m->allMarked) return 1;
  if (m->store->size() == 0) return 0;
  BtrvFile* file = browser->browse.file;
  // Two positions are kept: savedPos as the caller left it, and the one btrvGetPos reports, which
  // is used to read the record back after the search. The search stops at the first mark whose
  // record can be read.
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
  // The pointer is stored, not the text, so the string must outlive its use here.
  m->banText = text;
}

int browseMarkCurrent(BrowsePanel* browser) {
  if (!browseMarkAdd(browser)) return -1;
  browseMarkCaption(browser);
  return 0;
}

void browseToggleMark(BrowsePanel* browser) {
  const auto position = static_cast<uint32_t>(browser->browse.file->savedPos);
  // A nonzero answer means no entry was there to remove, so one is made. In all-marked mode the
  // same step takes the record out of the set or puts it back.
  if (browseUnmark(position, browser) != 0) browseMarkCurrent(browser);
}

int browseUnmark(uint32_t position, BrowsePanel* browser) {
  return browseUnmarkEntry(browser, browseFindMark(browser, position));
}

int browseUnmarkEntry(BrowsePanel* browser, BrowseMarkEntry* entry) {
  if (!entry) return 1;
  browseMarkRemove(browser->browse.marking, entry);
  browseMarkCaption(browser);
  return 0;
}

void browseUnmarkAll(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  if (!m) return;
  clearEntries(m);
  m->allMarked = 0;
  Panel* panel = captionPanel(browser);
  panelHideCaption(panel, kMarkCountCaption);
  panelSetCaptionText(panel, kMarkCountCaption, "");
  panelSetCaptionWidth(panel, kMarkCountCaption, 3);
}

BrowseMarkEntry* browseFindMark(BrowsePanel* browser, uint32_t position) {
  if (position == 0) position = static_cast<uint32_t>(browser->browse.file->savedPos);
  return browseMarkOf(browser->browse.marking, position);
}

void browseRenewMark(BrowsePanel* browser, BrowseMarkEntry* entry) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || !entry) return;
  takeKey(entry, browser->browse.file);
  renew(m, entry, browser->browse.file);
}

bool browseIsMarked(const BrowsePanel* browser, uint32_t position) {
  const BrowseMarking* m = browser->browse.marking;
  if (!m || m->disabled || position == 0) return false;
  // The two tests are compared for difference: an entry means marked in normal mode and unmarked
  // when allMarked is set; no entry means the reverse.
  return (browseMarkOf(m, position) != nullptr) != (m->allMarked != 0);
}

void browseMarkRowColour(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->disabled || m->massRunning) return;
  const auto position = static_cast<uint32_t>(browser->browse.file->savedPos);
  BrowseMarkEntry* entry = m->allMarked ? nullptr : browseMarkOf(m, position);
  const bool marked = m->allMarked ? position != 0 && !browseMarkOf(m, position) : entry != nullptr;
  if (entry) browseRenewMark(browser, entry);
  const uint32_t colour =
      uiIsSilent() ? 0 : (m->allMarked ? kAllMarkedRowColour : kMarkedRowColour);
  Panel& p = browser->panel;
  std::vector<uint32_t>& own = *m->ownColours;
  if (own.size() < static_cast<std::size_t>(p.fieldCount))
    own.resize(static_cast<std::size_t>(p.fieldCount));
  // A column keeps its own colour word for the rows that are not marked.
  for (int i = 0; i < p.fieldCount; ++i) {
    PanelField& f = p.fields[i];
    const bool wasMarked = f.user[1] & kMarkedRowBit;
    // The bit tells whether f.color is still the column's own. A column of colour 7 has 7 saved,
    // then turns 1024 on a marked row; on a second marked row the bit stops 1024 from being saved
    // over the 7, which the next unmarked row gets back.
    if (!wasMarked) own[static_cast<std::size_t>(i)] = f.color;
    if (marked) {
      f.color = colour;
      f.user[1] |= kMarkedRowBit;
    } else {
      if (wasMarked) f.color = own[static_cast<std::size_t>(i)];
      f.user[1] &= ~kMarkedRowBit;
    }
  }
  Panel& row = browser->list.rowPanel;
  for (int i = 0; row.fields && i < row.fieldCount; ++i) {
    PanelField& f = row.fields[i];
    // The row panel may start at a later column: with firstColumn 3, its field 0 takes the colour
    // of column 3, already set above.
    const int column = browser->list.firstColumn + i;
    if (column < p.fieldCount) f.color = p.fields[column].color;
    if (marked)
      f.user[1] |= kMarkedRowBit;
    else
      f.user[1] &= ~kMarkedRowBit;
  }
}

void browseMarkCaption(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  if (!m || m->disabled || m->massState > 0) return;
  Panel* panel = captionPanel(browser);
  const int32_t count = browseMarkCount(m);
  if (count == 0) {
    panelHideCaption(panel, kMarkCountCaption);
    return;
  }
  const std::string text = std::to_string(count);
  // The width grows with the count, 4 for "1234", and is not narrowed here when the count falls;
  // browseUnmarkAll sets it back to 3.
  if (text.size() > 3)
    panelSetCaptionWidth(panel, kMarkCountCaption, static_cast<int32_t>(text.size()));
  panelSetCaptionText(panel, kMarkCountCaption, text.c_str());
  panelShowCaption(panel, kMarkCountCaption);
}

void browseMarkingSuspendCaption(BrowsePanel* browser) {
  if (BrowseMarking* m = browser->browse.marking) ++m->massState;
}

void browseMarkingResumeCaption(BrowsePanel* browser) {
  BrowseMarking* m = browser->browse.marking;
  // The test for 0 keeps an unmatched resume from wrapping the unsigned counter. Suspensions nest:
  // after two, the first resume draws nothing and the second draws the caption.
  if (!m || m->massState == 0) return;
  if (--m->massState == 0) browseMarkCaption(browser);
}
