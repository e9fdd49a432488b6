/*
 * Exercises a ring list whose links lie inside the elements, so the list reaches a link from an
 * element by a byte offset given at its start. Most tests build a list over the fixture's named
 * items, change it and compare the order read back as a string. Flags choose where an append goes,
 * whether the list disposes of its elements and whether each link records its list. The last tests
 * cover a link placed before the element pointer and lists guarded by a lock.
 */
#include "lists/ringlist.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// There is one link per item, so an item can stand in one list at a time.
struct Item {
  char name;
  int key = 0;
  RingOwnedLink link{};
};

constexpr int32_t kOffset = offsetof(Item, link);

// A small fixture: named items and a list over them, read back as a string.
class Ring : public ::testing::Test {
 protected:
  // Starts the list over but leaves the items' own links as they were.
  void make(uint8_t flags, RingList* l = nullptr) { ringInit(l ? l : &list, flags, kOffset); }
  // Only 'A' to 'H' have a slot; another letter would index outside the array.
  Item* item(char name) { return &items[name - 'A']; }
  void append(const char* names, RingList* l = nullptr) {
    for (const char* p = names; *p; ++p) ringAppend(l ? l : &list, item(*p));
  }
  // The walk ends because ringNext answers null after the last element, although the links form a
  // ring.
  static std::string order(RingList* l) {
    std::string s;
    for (void* e = ringFirst(l); e; e = ringNext(l, e)) s += static_cast<Item*>(e)->name;
    return s;
  }
  std::string order() { return order(&list); }

  RingList list;
  Item items[8] = {{'A'}, {'B'}, {'C'}, {'D'}, {'E'}, {'F'}, {'G'}, {'H'}};
};

// With RING_PREPEND each append goes to the front: A, then BA, then CBA.
TEST_F(Ring, AppendOrderByFlags) {
  struct Case {
    uint8_t flags;
    const char* want;
  } cases[] = {{0, "ABC"}, {RING_PREPEND, "CBA"}, {RING_NOT_OWNER | RING_OWNER_LINKS, "ABC"}};
  for (const Case& c : cases) {
    make(c.flags);
    append("ABC");
    EXPECT_EQ(order(), c.want) << int(c.flags);
    EXPECT_EQ(ringCount(&list), 3);
  }
}

TEST_F(Ring, EveryChangeMovesTheChangeCountAndReadingDoesNot) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool changes;
  } cases[] = {
      {"append", [this] { ringAppend(&list, item('E')); }, true},
      {"insert at", [this] { ringInsertAt(&list, item('E'), 0); }, true},
      {"insert before",
       [this] { ringInsertBefore(&list, item('E'), item('C')); }, true},
      {"insert after", [this] { ringInsertAfter(&list, item('E'), item('B')); },
       true},
      {"remove", [this] { ringRemove(&list, item('B')); }, true},
      {"remove next", [this] { ringRemoveNext(&list, item('A')); }, true},
      {"pop first", [this] { ringPopFirst(&list); }, true},
      {"unlink self", [this] { ringUnlinkSelf(&item('C')->link); }, true},
      {"set last", [this] { ringSetLast(&list, item('B')); }, true},
      {"sort", [this] { ringSort(&list, [](void*, void*, void*) { return 0; }, nullptr); },
       true},
      {"clear", [this] { ringClear(&list, nullptr); }, true},
      {"remove of an element not in it", [this] { ringRemove(&list, item('H')); },
       false},
      {"reading",
       [this] {
         ringFirst(&list);
         ringLast(&list);
         ringAt(&list, 2);
         ringCount(&list);
         ringIndexOf(&list, item('C'));
         ringNext(&list, item('A'));
         ringPrev(&list, item('C'));
       },
       false},
  };
  for (const Case& c : cases) {
    // Owner links are needed here: "unlink self" passes a link alone, and the list whose count
    // must move is found through its owner.
    make(RING_NOT_OWNER | RING_OWNER_LINKS);
    EXPECT_EQ(ringChanges(&list), 0u) << c.what;
    append("ABCD");
    const uint32_t before = ringChanges(&list);
    // A fresh list counts from 0 and each append adds one. The sort case must move the count too,
    // though its comparison calls all elements equal.
    EXPECT_EQ(before, 4u) << c.what;
    c.act();
    EXPECT_EQ(ringChanges(&list) != before, c.changes) << c.what;
  }
}

TEST_F(Ring, ReadingPositions) {
  make(0);
  EXPECT_EQ(ringFirst(&list), nullptr);
  EXPECT_EQ(ringAt(&list, 0), nullptr);
  EXPECT_EQ(ringIndexOf(&list, item('A')), -1);
  EXPECT_EQ(ringCount(&list), 0);
  append("ABC");
  EXPECT_EQ(ringLast(&list), item('C'));
  EXPECT_EQ(ringAt(&list, 5), item('C'));  // wraps around the ring
  EXPECT_EQ(ringAt(&list, 3), item('A'));
  // Positions wrap both ways: with three items, 5 and -1 both reach index 2. ringNext and ringPrev
  // stop at the ends instead.
  EXPECT_EQ(ringAt(&list, -1), item('C'));
  EXPECT_EQ(ringIndexOf(&list, item('A')), 0);
  EXPECT_EQ(ringIndexOf(&list, item('C')), 2);
  EXPECT_EQ(ringIndexOf(&list, item('D')), -1);
  EXPECT_EQ(ringNext(&list, item('C')), nullptr);
  EXPECT_EQ(ringPrev(&list, item('A')), nullptr);
  EXPECT_EQ(ringPrev(&list, item('C')), item('B'));
  RingLink* l = ringFirstLink(&list);
  EXPECT_EQ(ringItemOfLink(&list, l), item('A'));
  EXPECT_EQ(ringItemOfLink(&list, ringNextLink(&list, l)), item('B'));
  EXPECT_EQ(ringPrevLinkOf(&list, l), nullptr);
  EXPECT_EQ(ringItemOfLink(&list, nullptr), nullptr);
}

TEST_F(Ring, InsertingAndRemoving) {
  make(0);
  append("AC");
  ringInsertAfter(&list, item('B'), item('A'));
  ringInsertBefore(&list, item('D'), item('A'));
  ringInsertAfter(&list, item('E'), item('C'));  // after the last: the new last
  // A null neighbour stands for the end of the list, so F becomes the new last.
  ringInsertBefore(&list, item('F'), nullptr);
  EXPECT_EQ(order(), "DABCEF");
  EXPECT_EQ(ringLast(&list), item('F'));
  // The new item takes index 2 and pushes B, which was there, to 3.
  ringInsertAt(&list, item('G'), 2);
  EXPECT_EQ(order(), "DAGBCEF");
  ringRemove(&list, item('G'));
  EXPECT_EQ(ringRemoveNext(&list, item('F')), item('D'));  // after the last: the first
  EXPECT_EQ(ringPopFirst(&list), item('A'));
  EXPECT_EQ(order(), "BCEF");
  ringRemove(&list, item('F'));
  EXPECT_EQ(ringLast(&list), item('E'));
  // The answer is the old last. BCE becomes CEB: no link changes order, only the place where the
  // ring is taken to end.
  EXPECT_EQ(ringSetLast(&list, item('B')), item('E'));  // rotates
  EXPECT_EQ(order(), "CEB");
  EXPECT_EQ(ringSetLast(&list, nullptr), item('B'));  // detaches the chain
  EXPECT_EQ(ringFirst(&list), nullptr);

  make(0);
  ringInsertAt(&list, item('A'), 4);  // into an empty list
  EXPECT_EQ(ringPopFirst(&list), item('A'));
  EXPECT_EQ(ringFirst(&list), nullptr);
  EXPECT_EQ(ringPopFirst(&list), nullptr);
}

// Negative when the element in the list has the smaller key. Insertion passes over elements that
// compare less or equal, so equal keys keep their order of arrival.
int byKey(void* inList, void* added, void*) {
  return static_cast<Item*>(inList)->key - static_cast<Item*>(added)->key;
}

TEST_F(Ring, SortedInsertionAndSortAreStable) {
  make(RING_OWNER_LINKS);
  // The list grows as A, BA, BAC, DBAC, DBEAC, DBEACF: E with key 1 goes behind B and ahead of A.
  const int keys[] = {2, 1, 2, 0, 1, 2};  // A..F
  for (int i = 0; i < 6; ++i) items[i].key = keys[i];
  for (char c : std::string("ABCDEF")) ringInsertSorted(&list, item(c), byKey, nullptr);
  EXPECT_EQ(order(), "DBEACF");
  item('G')->key = 1;
  ringInsertSorted(&list, item('G'), byKey, nullptr);  // after both equal ones
  EXPECT_EQ(order(), "DBEGACF");

  make(RING_OWNER_LINKS);
  append("ABCDEF");
  ringSort(&list, byKey, nullptr);
  EXPECT_EQ(order(), "DBEACF");
  // Sorting relinks the elements but must leave each one's owner in place.
  for (char c : std::string("ABCDEF")) EXPECT_EQ(item(c)->link.owner, &list);
}

// Frees nothing: the key -1 marks the item as disposed, and 7 shows that ringDelete hands the
// disposer's result back.
int countFree(void* e) {
  static_cast<Item*>(e)->key = -1;
  return 7;
}

TEST_F(Ring, DeleteAndClearDisposeOnlyOwnedElements) {
  make(0);
  append("ABC");
  EXPECT_EQ(ringDelete(&list, item('B'), countFree), 7);
  EXPECT_EQ(item('B')->key, -1);
  EXPECT_EQ(ringDelete(&list, nullptr, countFree), 0);
  ringClear(&list, countFree);
  EXPECT_EQ(item('A')->key, -1);
  EXPECT_EQ(item('C')->key, -1);
  EXPECT_EQ(ringFirst(&list), nullptr);

  // Keys go back to 0, so a disposer wrongly called below would leave a visible -1.
  for (Item& i : items) i.key = 0;
  make(RING_NOT_OWNER | RING_OWNER_LINKS);
  append("ABC");
  // A list that is not the owner unlinks the element without calling the disposer, hence 0 and not
  // 7.
  EXPECT_EQ(ringDelete(&list, item('A'), countFree), 0);
  ringClear(&list, countFree);
  for (char c : std::string("ABC")) {
    EXPECT_EQ(item(c)->key, 0);
    EXPECT_EQ(item(c)->link.owner, nullptr);
  }
  EXPECT_EQ(ringCount(&list), 0);
}

TEST_F(Ring, OwnerLinksMoveElementsBetweenLists) {
  RingList other;
  make(RING_OWNER_LINKS);
  make(RING_OWNER_LINKS, &other);
  // An insertion looks at the link's owner to take the item out of its former list, so the owner
  // must start as null.
  for (Item& i : items) ringLinkInit(&i.link);
  append("ABC");
  append("D", &other);
  ringAppend(&other, item('B'));
  EXPECT_EQ(order(), "AC");
  EXPECT_EQ(order(&other), "DB");
  EXPECT_EQ(item('B')->link.owner, &other);
  // All keys are 0, so A goes behind its equals: DBA. C at position 0 then gives CDBA, and taking
  // D out leaves CBA.
  ringInsertSorted(&other, item('A'), byKey, nullptr);
  ringInsertAt(&other, item('C'), 0);
  EXPECT_EQ(order(), "");
  ringUnlinkSelf(&item('D')->link);
  EXPECT_EQ(item('D')->link.owner, nullptr);
  EXPECT_EQ(order(&other), "CBA");
  ringUnlinkSelf(&item('D')->link);  // in no list: nothing
  EXPECT_EQ(ringCount(&other), 3);
}

struct Visit {
  std::string seen;
  char stopAt;
};

// A nonzero answer stops the walk. The Ex calls return the element it stopped at and store the
// answer apart; ringForEach returns the answer itself, or 0 when the walk runs out.
int visitor(void* e, void* user) {
  auto* v = static_cast<Visit*>(user);
  v->seen += static_cast<Item*>(e)->name;
  return static_cast<Item*>(e)->name == v->stopAt ? 5 : 0;
}

TEST_F(Ring, VisitingBothWays) {
  make(0);
  append("ABCD");
  Visit v{"", 'C'};
  int answer = -1;
  EXPECT_EQ(ringForEachEx(&list, visitor, &v, &answer), item('C'));
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(v.seen, "ABC");
  v = {"", 'B'};
  EXPECT_EQ(ringForEachBackEx(&list, visitor, &v, &answer), item('B'));
  EXPECT_EQ(v.seen, "DCB");
  // No item is named Z, so the walk visits all four.
  v = {"", 'Z'};
  EXPECT_EQ(ringForEach(&list, visitor, &v), 0);
  EXPECT_EQ(v.seen, "ABCD");
  v = {"", 'Z'};
  EXPECT_EQ(ringFindBack(&list, visitor, &v), nullptr);
  EXPECT_EQ(v.seen, "DCBA");
  v = {"", 'A'};
  EXPECT_EQ(ringFind(&list, visitor, &v), item('A'));
  EXPECT_EQ(ringForEachBack(&list, visitor, &v), 5);
}

// The element pointer may lie after its link: the offset is then negative.
TEST(RingOffsets, NegativeLinkOffset) {
  struct Node {
    RingLink link;
    int payload;
  } nodes[3] = {{{}, 10}, {{}, 20}, {{}, 30}};
  RingList list;
  // The list's element pointer is the payload's address. With the payload at byte 16 of the node,
  // the offset would be -16, leading back to the link at byte 0.
  ringInit(&list, 0, -static_cast<int32_t>(offsetof(Node, payload)));
  for (Node& n : nodes) ringAppend(&list, &n.payload);
  EXPECT_EQ(*static_cast<int*>(ringAt(&list, 1)), 20);
  EXPECT_EQ(ringFirstLink(&list), &nodes[0].link);
  EXPECT_EQ(ringIndexOf(&list, &nodes[2].payload), 2);
}

int appendAgain(void* e, void* user) {
  // Re-entering the list from its own visitor must not deadlock.
  auto* list = static_cast<RingList*>(user);
  // Both calls take the list's lock again on the thread that holds it for the visit. The answer is
  // 1 just at the last element: index 1999 of 2000.
  return ringIndexOf(list, e) == ringCount(list) - 1 ? 1 : 0;
}

TEST(RingLocked, ConcurrentAppendsAndReentrantVisits) {
  // The lock lives in this store, so it must outlast the list's use; declared first, it is
  // destroyed after the list.
  RingLockStore store;
  RingList list;
  ringInitLocked(&list, 0, kOffset, &store);
  std::vector<Item> pool(4 * 500);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread t fills slots t*500 to t*500+499. No two threads share an item, so the list is all
      // they contend for, and a lost append would leave the count under 2000.
      for (int i = 0; i < 500; ++i) ringAppend(&list, &pool[t * 500 + i]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ringCount(&list), 2000);
  EXPECT_EQ(ringFind(&list, appendAgain, &list), ringLast(&list));
  ringDone(&list, nullptr);
  EXPECT_EQ(list.lock, nullptr);

  RingLock shared;
  ringInitShared(&list, 0, kOffset, &shared);
  ringAppend(&list, &pool[0]);
  ringDone(&list, nullptr);
  EXPECT_TRUE(shared.try_lock());  // a shared lock is the caller's: still there
  // Matches the try_lock above, as a lock must not be destroyed while held.
  shared.unlock();
}

}  // namespace
