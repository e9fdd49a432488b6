// The marking record of a browser: the records the operator marked, each
// with a check value that tells whether the record changed since (mode 1
// its CRC-32 over the data length, mode 2 a copy of its bytes).  An index
// by position beside the list finds a position's mark at once.
//
// browseMarkingNew (&place, owned, checkMode, markFlags) -> 0, 1 when
// memory runs out; browseMarkingNewDefault: owned, mode 2.  browseMarkingFree
// frees the record, its entries and their buffers.
// browseMarkAdd (browser): marks the current record (the one in the file's
// buffer at its saved position) with its check value; the entry, null when
// memory runs out or there is no marking.  browseMarkOf (marking, position):
// the entry of a position, or null.  browseMarkRemove (marking, entry).
// browseCheckMarked (browser, entry) -> 0 kept, 1 gone: 0 at once with
// allMarked; otherwise the entry's record is read by its position, a
// failure or a record the file's filters reject answering 1, and the check
// value is renewed from it.
// browseHasMarked (browser) -> 1 when a marked record still exists (0
// without marking, when disabled or empty; 1 at once with allMarked); the
// file's saved position and record are put back.
// browseBanMassOps (browser, banned, text).
// browseDisableMarking (browser) -> 0, 1 when memory runs out: the browser
// gets an owned marking record (check mode 2, made when it has none) with
// marking disabled; no menu entries are added.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "lists/ringlist.h"
#include "ui/data/browse/browsepanel.h"

struct BrowseMarkEntry {
  RingLink link;
  uint32_t position;
  uint32_t crc;   // check mode 1
  uint8_t* copy;  // check mode 2
  uint32_t copyLength;
  void* extra;  // a second buffer the entry owns
};

struct BrowseMarking {
  uint32_t disabled;
  uint32_t checkMode;
  uint32_t owned;
  uint32_t markFlags;
  uint32_t allMarked;
  uint32_t massRunning;
  char* journal;
  RingList marks;
  RingList actions;
  uint32_t massBanned;
  const char* banText;
  uint32_t massState;
  void* progress;
  std::unordered_map<uint32_t, BrowseMarkEntry*>* byPosition;
};

inline constexpr uint32_t kMarkCheckCrc = 1;
inline constexpr uint32_t kMarkCheckCopy = 2;
inline constexpr uint32_t kMarkReadOnly = 0x2;

int browseMarkingNew(BrowseMarking** place, uint32_t owned, uint32_t checkMode, uint32_t markFlags);
int browseMarkingNewDefault(BrowseMarking** place);
int browseDisableMarking(BrowsePanel* browser);
void browseMarkingFree(BrowseMarking* marking);
BrowseMarkEntry* browseMarkAdd(BrowsePanel* browser);
BrowseMarkEntry* browseMarkOf(const BrowseMarking* marking, uint32_t position);
void browseMarkRemove(BrowseMarking* marking, BrowseMarkEntry* entry);
int browseCheckMarked(BrowsePanel* browser, BrowseMarkEntry* entry);
int browseHasMarked(BrowsePanel* browser);
void browseBanMassOps(BrowsePanel* browser, uint32_t banned, const char* text);
