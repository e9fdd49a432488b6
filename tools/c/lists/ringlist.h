// RingList: the runtime's intrusive circular list.  Each element carries a
// RingLink at a fixed signed offset from its start; the header points to the
// last link, whose next pointer leads to the first, so first, last, append,
// prepend and pop-first cost constant time and everything else walks the
// ring.  The list never allocates.
//
// Flags: RING_NOT_OWNER, the list never calls the free callback;
// RING_PREPEND, appending puts elements at the front; RING_OWNER_LINKS, the
// links are RingOwnedLinks naming the list that holds the element, which may
// be in one such list at a time (inserting it elsewhere moves it).
//
// A list may have a re-entrant lock: every operation then runs under it,
// iteration holds it while the visitor runs, and a visitor may call the same
// list again.  Removing an element that is not in the list, or positioning
// against an element of another list, is the caller's error.
#pragma once

#include <cstdint>
#include <mutex>

using RingLock = std::recursive_mutex;

// Caller-provided room for a list's own lock (ringInitLocked).
struct RingLockStore {
  alignas(RingLock) unsigned char bytes[sizeof(RingLock)];
};

struct RingList;

struct RingLink {
  RingLink* next;
};

struct RingOwnedLink {
  RingLink link;
  RingList* owner;  // null while the element is in no list
};

struct RingList {
  RingLink* last;  // null for an empty list
  int32_t linkOffset;
  uint8_t flags;
  bool ownsLock;  // the lock was made by ringInitLocked and ends with ringDone
  RingLock* lock;
  // Counts every change of the ring (an element in or out, a rotation, a
  // clear), so an index kept beside a list can tell it is still current.
  uint32_t changes;
};

inline constexpr uint8_t RING_NOT_OWNER = 1;
inline constexpr uint8_t RING_PREPEND = 2;
inline constexpr uint8_t RING_OWNER_LINKS = 4;

// 0 to go on, anything else to stop.
using RingVisitor = int (*)(void* element, void* user);
// Disposes of an element; its answer is ringDelete's.
using RingFreeFn = int (*)(void* element);
// Greater than 0 when the element in the list sorts after the new one.
using RingCompare = int (*)(void* inList, void* added, void* user);

void ringInit(RingList* list, uint8_t flags, int32_t linkOffset);
void ringInitShared(RingList* list, uint8_t flags, int32_t linkOffset, RingLock* lock);
void ringInitLocked(RingList* list, uint8_t flags, int32_t linkOffset, RingLockStore* store);
void ringDone(RingList* list, RingFreeFn freeFn);
void ringLinkInit(RingOwnedLink* link);

void* ringFirst(RingList* list);
void* ringLast(RingList* list);
void* ringNext(RingList* list, void* element);
void* ringPrev(RingList* list, void* element);
// Counted from the first, wrapping around; a negative index is the last.
void* ringAt(RingList* list, int32_t index);
int32_t ringIndexOf(RingList* list, void* element);
int32_t ringCount(RingList* list);
// The list's change count (RingList::changes) under its lock.
uint32_t ringChanges(RingList* list);
RingLink* ringFirstLink(RingList* list);
RingLink* ringNextLink(RingList* list, RingLink* link);
RingLink* ringPrevLinkOf(RingList* list, RingLink* link);
void* ringItemOfLink(RingList* list, RingLink* link);

void* ringForEachEx(RingList* list, RingVisitor visit, void* user, int* answer);
int ringForEach(RingList* list, RingVisitor visit, void* user);
void* ringFind(RingList* list, RingVisitor visit, void* user);
void* ringForEachBackEx(RingList* list, RingVisitor visit, void* user, int* answer);
int ringForEachBack(RingList* list, RingVisitor visit, void* user);
void* ringFindBack(RingList* list, RingVisitor visit, void* user);

void ringAppend(RingList* list, void* element);
void ringInsertAfter(RingList* list, void* element, void* after);
void ringInsertBefore(RingList* list, void* element, void* before);
void ringInsertAt(RingList* list, void* element, int32_t index);
// Before the first element that sorts after it: equal elements keep their
// order and the new one goes after them.
void ringInsertSorted(RingList* list, void* element, RingCompare compare, void* user);
// A stable sort by repeated sorted insertion.
void ringSort(RingList* list, RingCompare compare, void* user);
// Rotates the ring so the element is last and returns the previous last; a
// null element empties the header and leaves the links alone.  No lock.
void* ringSetLast(RingList* list, void* element);
void ringRemove(RingList* list, void* element);
void ringUnlink(RingList* list, RingLink* link);
int ringDelete(RingList* list, void* element, RingFreeFn freeFn);
void ringClear(RingList* list, RingFreeFn freeFn);
void* ringPopFirst(RingList* list);
// Removes the element after the given one (the first after the last).
void* ringRemoveNext(RingList* list, void* element);
// Removes an element of a RING_OWNER_LINKS list from the list it is in;
// listElemUnlink is the same.
void ringUnlinkSelf(RingOwnedLink* link);
void listElemUnlink(RingOwnedLink* link);
