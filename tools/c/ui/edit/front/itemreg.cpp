/*
 * Keeps one process-wide vector of borrowed pointers in the order they were added, which is what
 * makes the lookups answer the earliest item. An item must be removed before its owner destroys
 * it, because lookups read through the pointer.
 */
#include "edit/front/itemreg.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<RegisteredItem*>& items() {
  static std::vector<RegisteredItem*> held;
  return held;
}

}  // namespace

std::size_t itemAdd(RegisteredItem* item) {
  auto& held = items();
  if (item && std::find(held.begin(), held.end(), item) == held.end()) held.push_back(item);
  return held.size();
}

void itemRemove(RegisteredItem* item) {
  auto& held = items();
  held.erase(std::remove(held.begin(), held.end(), item), held.end());
}

RegisteredItem* itemFirst() { return items().empty() ? nullptr : items().front(); }

RegisteredItem* itemFind(int32_t id) {
  for (RegisteredItem* item : items())
    if (item->id == id) return item;
  return nullptr;
}
