/*
 * Implements a circular singly linked list whose links sit inside the caller's elements; the list
 * points to the last link, whose next is the first. Public calls convert elements to links through
 * linkOffset; insertions end in linkIn and single removals in ringUnlink, and both count a change.
 * Guard holds the optional lock, and guarded functions call one another, so the lock has to let
 * its holder enter again. With RING_OWNER_LINKS a link also records its list, so that an insertion
 * can first take it out of the list it was in.
 */
#include "lists/ringlist.h"

#include <new>

namespace {

class Guard {
 public:
  explicit Guard(RingList* list) : lock_(list->lock) {
    if (lock_) lock_->lock();
  }
  ~Guard() {
    if (lock_) lock_->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  RingLock* lock_;
};

// linkOffset is the byte distance from an element to its link: with 16, an element at 1000 has its
// link at 1016. Null stays null in both directions.
RingLink* linkOf(const RingList* list, void* element) {
  return element ? reinterpret_cast<RingLink*>(static_cast<char*>(element) + list->linkOffset)
                 : nullptr;
}

void* itemOf(const RingList* list, RingLink* link) {
  return link ? reinterpret_cast<char*>(link) - list->linkOffset : nullptr;
}

// The cast holds just for links that begin a RingOwnedLink, so callers test ownerLinks first.
RingOwnedLink* owned(RingLink* link) { return reinterpret_cast<RingOwnedLink*>(link); }

bool ownerLinks(const RingList* list) { return list->flags & RING_OWNER_LINKS; }

RingLink* first(const RingList* list) { return list->last ? list->last->next : nullptr; }

// The link before the given one, null when it is not in the ring.
RingLink* predecessor(const RingList* list, RingLink* link) {
  // Links point forward, so the link before is found by walking the ring. A lone link is its own
  // predecessor, which ringUnlink uses to tell that the ring becomes empty.
  RingLink* p = list->last;
  if (!p) return nullptr;
  do {
    if (p->next == link) return p;
    p = p->next;
  } while (p != list->last);
  return nullptr;
}

// Puts a link after another, or at the front (after == null, front) or the
// back (after == null, !front).  The caller holds the lock.
void linkIn(RingList* list, RingLink* link, RingLink* after, bool front) {
  ++list->changes;
  if (ownerLinks(list)) owned(link)->owner = list;
  if (!list->last) {
    link->next = link;
    list->last = link;
    return;
  }
  if (!after) {
    after = list->last;
    if (front) {
      link->next = after->next;
      after->next = link;
      return;
    }
  }
  // A back insertion arrives with after set to the last link: with A, B and last B, adding C gives
  // B to C, C to A and last C. The front case returned above because it makes the same splice but
  // must leave last at B.
  link->next = after->next;
  after->next = link;
  if (after == list->last) list->last = link;
}

// Takes an element out of the RING_OWNER_LINKS list it is in before it goes
// into another; that list's lock is taken for it, not nested in ours.
void leaveOwner(RingList* list, RingLink* link) {
  if (ownerLinks(list)) ringUnlinkSelf(owned(link));
}

void insertAfterLink(RingList* list, RingLink* link, RingLink* after, bool front) {
  leaveOwner(list, link);
  Guard g(list);
  linkIn(list, link, after, front);
}

}  // namespace

void ringInit(RingList* list, uint8_t flags, int32_t linkOffset) {
  list->last = nullptr;
  list->linkOffset = linkOffset;
  list->flags = flags;
  list->ownsLock = false;
  list->lock = nullptr;
  list->changes = 0;
}

void ringInitShared(RingList* list, uint8_t flags, int32_t linkOffset, RingLock* lock) {
  ringInit(list, flags, linkOffset);
  list->lock = lock;
}

void ringInitLocked(RingList* list, uint8_t flags, int32_t linkOffset, RingLockStore* store) {
  ringInit(list, flags, linkOffset);
  if (store) {
    // The lock is built in the caller's store, which has to outlast its use; ringDone therefore
    // calls the destructor and frees no memory.
    list->lock = new (store->bytes) RingLock;
    list->ownsLock = true;
  }
}

void ringDone(RingList* list, RingFreeFn freeFn) {
  // Clearing goes first because it still takes the lock. A lock given to ringInitShared is
  // forgotten, not destroyed.
  ringClear(list, freeFn);
  if (list->ownsLock) list->lock->~RingLock();
  list->lock = nullptr;
  list->ownsLock = false;
}

void ringLinkInit(RingOwnedLink* link) { link->owner = nullptr; }

void* ringFirst(RingList* list) {
  Guard g(list);
  return itemOf(list, first(list));
}

void* ringLast(RingList* list) {
  Guard g(list);
  return itemOf(list, list->last);
}

RingLink* ringFirstLink(RingList* list) {
  Guard g(list);
  return first(list);
}

RingLink* ringNextLink(RingList* list, RingLink* link) {
  Guard g(list);
  return link == list->last ? nullptr : link->next;
}

RingLink* ringPrevLinkOf(RingList* list, RingLink* link) {
  Guard g(list);
  return link == first(list) ? nullptr : predecessor(list, link);
}

void* ringItemOfLink(RingList* list, RingLink* link) { return itemOf(list, link); }

void* ringNext(RingList* list, void* element) {
  return itemOf(list, ringNextLink(list, linkOf(list, element)));
}

void* ringPrev(RingList* list, void* element) {
  return itemOf(list, ringPrevLinkOf(list, linkOf(list, element)));
}

void* ringAt(RingList* list, int32_t index) {
  Guard g(list);
  if (!list->last) return nullptr;
  // A negative index means the last element. One past the end wraps round: index 4 of three
  // elements gives the second.
  if (index < 0) return itemOf(list, list->last);
  RingLink* p = first(list);
  while (index--) p = p->next;
  return itemOf(list, p);
}

int32_t ringIndexOf(RingList* list, void* element) {
  Guard g(list);
  RingLink* link = linkOf(list, element);
  RingLink* p = first(list);
  for (int32_t i = 0; p; ++i) {
    if (p == link) return i;
    p = p == list->last ? nullptr : p->next;
  }
  return -1;
}

uint32_t ringChanges(RingList* list) {
  Guard g(list);
  return list->changes;
}

int32_t ringCount(RingList* list) {
  Guard g(list);
  int32_t n = 0;
  for (RingLink* p = first(list); p; p = p == list->last ? nullptr : p->next) ++n;
  return n;
}

void* ringForEachEx(RingList* list, RingVisitor visit, void* user, int* answer) {
  Guard g(list);
  if (answer) *answer = 0;
  // The lock stays held during the visits. A visitor must not free the element after its own, as
  // that link is already saved for the next step.
  RingLink* p = first(list);
  while (p) {
    // Taken before the visit, which may remove the element it is given.
    RingLink* next = p == list->last ? nullptr : p->next;
    void* item = itemOf(list, p);
    if (int r = visit(item, user)) {
      if (answer) *answer = r;
      return item;
    }
    p = next;
  }
  return nullptr;
}

int ringForEach(RingList* list, RingVisitor visit, void* user) {
  int answer;
  ringForEachEx(list, visit, user, &answer);
  return answer;
}

void* ringFind(RingList* list, RingVisitor visit, void* user) {
  return ringForEachEx(list, visit, user, nullptr);
}

void* ringForEachBackEx(RingList* list, RingVisitor visit, void* user, int* answer) {
  Guard g(list);
  if (answer) *answer = 0;
  RingLink* p = list->last;
  while (p) {
    // Each step back searches the ring, so a full backward walk takes quadratic time.
    RingLink* prev = p == first(list) ? nullptr : predecessor(list, p);
    void* item = itemOf(list, p);
    if (int r = visit(item, user)) {
      if (answer) *answer = r;
      return item;
    }
    p = prev;
  }
  return nullptr;
}

int ringForEachBack(RingList* list, RingVisitor visit, void* user) {
  int answer;
  ringForEachBackEx(list, visit, user, &answer);
  return answer;
}

void* ringFindBack(RingList* list, RingVisitor visit, void* user) {
  return ringForEachBackEx(list, visit, user, nullptr);
}

void ringAppend(RingList* list, void* element) { ringInsertAfter(list, element, nullptr); }

// Without an element to follow, the flag picks the end, so ringAppend adds at the front of a
// RING_PREPEND list.
void ringInsertAfter(RingList* list, void* element, void* after) {
  insertAfterLink(list, linkOf(list, element), linkOf(list, after),
                  !after && (list->flags & RING_PREPEND));
}

void ringInsertBefore(RingList* list, void* element, void* before) {
  if (!before) return ringAppend(list, element);
  RingLink* link = linkOf(list, element);
  leaveOwner(list, link);
  Guard g(list);
  RingLink* at = linkOf(list, before);
  // linkIn adds behind a link, so a place before the first needs its front case. If before is not
  // in the list, the predecessor is null and the element goes to the back.
  if (at == first(list))
    linkIn(list, link, nullptr, true);
  else
    linkIn(list, link, predecessor(list, at), false);
}

void ringInsertAt(RingList* list, void* element, int32_t index) {
  // Done ahead of the guard so that the repeat in ringInsertBefore finds no owner and takes no
  // other list's lock while this one is held.
  leaveOwner(list, linkOf(list, element));
  Guard g(list);
  ringInsertBefore(list, element, ringAt(list, index));
}

void ringInsertSorted(RingList* list, void* element, RingCompare compare, void* user) {
  RingLink* link = linkOf(list, element);
  leaveOwner(list, link);
  Guard g(list);
  RingLink* after = nullptr;
  for (RingLink* p = first(list); p; p = p == list->last ? nullptr : p->next) {
    // Equal elements are passed over: a new 3 put into 1, 3, 5 lands behind the old 3. If the
    // first element is already greater, after stays null and the link goes to the front.
    if (compare(itemOf(list, p), element, user) > 0) break;
    after = p;
  }
  linkIn(list, link, after, true);
}

// An insertion sort: it empties the ring and feeds the old links to ringInsertSorted in their
// former order, so equal elements keep that order.
void ringSort(RingList* list, RingCompare compare, void* user) {
  Guard g(list);
  RingLink* oldLast = list->last;
  if (!oldLast) return;
  list->last = nullptr;
  ++list->changes;
  RingLink* p = oldLast->next;
  for (;;) {
    // Read before the insertion, which rewrites p->next.
    RingLink* next = p->next;
    bool end = p == oldLast;
    // Without an owner, leaveOwner in ringInsertSorted does not search the half-built ring for
    // this link.
    if (ownerLinks(list)) owned(p)->owner = nullptr;
    ringInsertSorted(list, itemOf(list, p), compare, user);
    if (end) break;
    p = next;
  }
}

void* ringSetLast(RingList* list, void* element) {
  void* was = itemOf(list, list->last);
  list->last = linkOf(list, element);
  ++list->changes;
  return was;
}

void ringUnlink(RingList* list, RingLink* link) {
  Guard g(list);
  RingLink* pred = predecessor(list, link);
  // A link that is not in this ring, null included, changes nothing, not even the change count.
  if (!pred) return;
  ++list->changes;
  if (pred == link) {
    list->last = nullptr;
  } else {
    pred->next = link->next;
    if (link == list->last) list->last = pred;
  }
  link->next = nullptr;
  if (ownerLinks(list)) owned(link)->owner = nullptr;
}

void ringRemove(RingList* list, void* element) { ringUnlink(list, linkOf(list, element)); }

int ringDelete(RingList* list, void* element, RingFreeFn freeFn) {
  if (!element) return 0;
  ringRemove(list, element);
  if ((list->flags & RING_NOT_OWNER) || !freeFn) return 0;
  return freeFn(element);
}

void ringClear(RingList* list, RingFreeFn freeFn) {
  Guard g(list);
  RingLink* p = first(list);
  bool dispose = !(list->flags & RING_NOT_OWNER);
  while (p) {
    // The next link is read and the owner cleared before freeFn, which may release the memory they
    // are in. The list still points at its old last link until the loop ends, so freeFn must not
    // use the list.
    RingLink* next = p == list->last ? nullptr : p->next;
    if (ownerLinks(list)) owned(p)->owner = nullptr;
    if (dispose && freeFn) freeFn(itemOf(list, p));
    p = next;
  }
  list->last = nullptr;
  ++list->changes;
}

void* ringPopFirst(RingList* list) {
  Guard g(list);
  void* item = itemOf(list, first(list));
  // The outer guard spans lookup and removal, so two threads sharing the lock cannot pop the same
  // element.
  if (item) ringRemove(list, item);
  return item;
}

void* ringRemoveNext(RingList* list, void* element) {
  Guard g(list);
  // This follows the ring round: given the last element it removes the first, and a lone element
  // removes itself.
  RingLink* next = linkOf(list, element)->next;
  ringUnlink(list, next);
  return itemOf(list, next);
}

void ringUnlinkSelf(RingOwnedLink* link) {
  if (RingList* owner = link->owner) ringUnlink(owner, &link->link);
}

void listElemUnlink(RingOwnedLink* link) { ringUnlinkSelf(link); }
