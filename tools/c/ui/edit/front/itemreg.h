// A process-wide registry of items, each known by a 32-bit identifier its
// owner keeps in it.  Items are borrowed: the registry never frees one.
//   itemAdd (item): adds it (once: an item already held is not added
//   again); answers the count after adding; a null item adds nothing.
//   itemRemove (item): takes it out; nothing when not held.
//   itemFirst (): the earliest added item still held, or null.
//   itemFind (identifier): the earliest added item with that identifier,
//   or null.
#pragma once

#include <cstddef>
#include <cstdint>

struct RegisteredItem {
  int32_t id;
};

std::size_t itemAdd(RegisteredItem* item);
void itemRemove(RegisteredItem* item);
RegisteredItem* itemFirst();
RegisteredItem* itemFind(int32_t id);
