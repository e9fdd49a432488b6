// The marking record of a browser: the records the operator marked, each
// with a check value that tells whether the record changed since (mode 1
// its CRC-32 over the data length, mode 2 a copy of its bytes).  An index
// by position beside the list finds a position's mark at once.
//
// browseMarkingNew (&place, owned, checkMode, markFlags) -> 0, 1 when
// memory runs out; browseMarkingNewDefault: owned, mode 2.  browseMarkingFree
// frees the record, its entries and their buffers.
// browseMarkAdd (browser): marks the current record (the one in the file's
// buffer at its saved position) with its key copy (the file's key buffer)
// and its check value, neither in all-marked mode, where the entry takes
// the record out of the marked set; the entry (the one there already when
// the position is marked), null when memory runs out or there is no
// marking.  browseMarkOf (marking, position): the entry of a position, or
// null, at once through the index.  browseMarkRemove (marking, entry): in
// constant time.  browseMarkCount (marking): the number of entries.
// browseCheckMarked (browser, entry) -> 0 kept, 1 gone: 0 at once with
// allMarked; otherwise the entry's record is read by its position, a
// failure or a record the file's filters reject answering 1, and the check
// value is renewed from it.
// browseHasMarked (browser) -> 1 when a marked record still exists (0
// without marking, when disabled or empty; 1 at once with allMarked, even
// with nothing taken out); the file's saved position and record are put
// back.
// browseBanMassOps (browser, banned, text).
// browseDisableMarking (browser) -> 0, 1 when memory runs out: the browser
// gets an owned marking record (check mode 2, made when it has none) with
// marking disabled; no menu entries are added.
//
// The current record below is the one in the file's buffer at its saved
// position.  browseMarkCurrent (browser) -> 0, or -1 when memory runs out:
// browseMarkAdd and the caption.  browseToggleMark: the current record's
// entry removed when there is one, else made.  browseUnmark (position, 0
// the current record, browser) and browseUnmarkEntry (browser, entry) ->
// 0, 1 when not marked; the caption follows.  browseUnmarkAll: every entry
// gone, all-marked mode off, caption 1 hidden, emptied and 3 wide.
// browseFindMark (browser, position or 0); browseRenewMark (browser,
// entry): key copy and check value taken again from the current record.
// browseIsMarked (browser, position): in the list, or in all-marked mode
// not in it.
// browseMarkRowColour (browser), as a row is rendered for the current
// record, unless a mass processing runs: a marked row gets the colour word
// 1024 (512 in all-marked mode; 0 without screen output) on every column
// and every field of the row header, and bit 0x1 of their second user
// word; an unmarked row gets the bit cleared and each field's own colour
// word back.  A marked row's entry is renewed first.
// browseMarkCaption (browser): unless suspended (massState above 0) or
// disabled, caption 1 shows the number of entries, widened past 3
// characters, hidden at 0.  browseMarkingSuspendCaption /
// browseMarkingResumeCaption count the suspension down and up; the resume
// that ends it draws the caption.
// browseMarkingClear (marking): both lists emptied.
#pragma once

#include <cstdint>
#include <vector>

#include "lists/ringlist.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/markstore.h"

struct BrowseMarkEntry {
  RingLink link;
  uint32_t position;
  uint32_t crc;   // check mode 1
  uint8_t* copy;  // check mode 2
  uint32_t copyLength;
  uint8_t* keyCopy;  // the file's key buffer as the record was marked
  uint32_t keyLength;
  BrowseMarkEntry* prev;    // in the ring: the first entry's is the last
  uint8_t ownCopy, ownKey;  // the buffers are blocks of their own, not the entry's tail
  uint32_t blockSize;       // of the entry's block in the store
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
  void* massStatus;                   // the status line a running action pushed
  BrowseMarkStore* store;             // the entries' index by position and their blocks
  std::vector<uint32_t>* ownColours;  // the columns' colour words off marked rows
};

inline constexpr uint32_t kMarkCheckCrc = 1;
inline constexpr uint32_t kMarkCheckCopy = 2;
inline constexpr uint32_t kMarkReadOnly = 0x2;
inline constexpr uint32_t kMarkByWalk = 0x4;   // key order walks the file
inline constexpr uint32_t kMarkMassOwn = 0x8;  // the action reports per record itself
inline constexpr int kMarkCountCaption = 1;
inline constexpr uint32_t kMarkedRowColour = 1024;
inline constexpr uint32_t kAllMarkedRowColour = 512;
inline constexpr uint32_t kMarkedRowBit = 0x1;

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
int32_t browseMarkCount(const BrowseMarking* marking);
// Room for count entries in the index, before marking many at once.
void browseMarkReserve(BrowseMarking* marking, uint32_t count);
int browseMarkCurrent(BrowsePanel* browser);
void browseToggleMark(BrowsePanel* browser);
int browseUnmark(uint32_t position, BrowsePanel* browser);
int browseUnmarkEntry(BrowsePanel* browser, BrowseMarkEntry* entry);
void browseUnmarkAll(BrowsePanel* browser);
BrowseMarkEntry* browseFindMark(BrowsePanel* browser, uint32_t position);
void browseRenewMark(BrowsePanel* browser, BrowseMarkEntry* entry);
bool browseIsMarked(const BrowsePanel* browser, uint32_t position);
void browseMarkRowColour(BrowsePanel* browser);
void browseMarkCaption(BrowsePanel* browser);
void browseMarkingSuspendCaption(BrowsePanel* browser);
void browseMarkingResumeCaption(BrowsePanel* browser);
void browseMarkingClear(BrowseMarking* marking);
