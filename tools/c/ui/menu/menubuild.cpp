/*
 * Copies menu trees into single allocations and keeps the menus attached to a panel. build works
 * in two passes, treeSize to count and place to fill, and both get their lists from expanded, so
 * the space counted matches the space used. menuBuildSubItems turns the attached records into
 * insertions first. The attached records sit in a ring of the panel extension, while the menu line
 * itself is held by the panel, which may also own the loaded menu behind it.
 */
#include "ui/menu/menubuild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/menu/menubody.h"
#include "ui/menu/menufind.h"
#include "ui/panel/uialloc.h"

namespace {

constexpr std::size_t kMaxList = 255;

// The anchor is compared by address, so it must point into the source tree. Copied items still
// hold their source subItems pointers, which is why anchors in deeper lists are found as well.
struct Insert {
  const MenuItem* after;  // null: at the end of the top items
  const MenuItem* items;
  std::size_t count;
};

// One list with the insertions that belong to it, at most kMaxList long
// below the top.
std::vector<MenuItem> expanded(const MenuItem* list, std::size_t count,
                               const std::vector<Insert>& inserts, bool top) {
  std::vector<MenuItem> out;
  // A sub-list's length has to fit the one-byte subCount; the top list is counted in a size_t and
  // has no limit here.
  const std::size_t limit = top ? SIZE_MAX : kMaxList;
  auto put = [&](const MenuItem& item) {
    if (out.size() < limit) out.push_back(item);
  };
  for (std::size_t i = 0; i < count; ++i) {
    // The limit cuts the tail, original items included: 250 items with 10 inserted after the first
    // make 260, and the last 5 originals are left out.
    put(list[i]);
    for (const Insert& in : inserts)
      if (in.after == &list[i])
        for (std::size_t k = 0; k < in.count; ++k) put(in.items[k]);
  }
  // Insertions without an anchor are added at the top only; otherwise they would turn up again in
  // each sub-list.
  if (top)
    for (const Insert& in : inserts)
      if (!in.after)
        for (std::size_t k = 0; k < in.count; ++k) put(in.items[k]);
  return out;
}

std::size_t treeSize(const std::vector<MenuItem>& list, const std::vector<Insert>& inserts) {
  std::size_t n = list.size();
  for (const MenuItem& item : list)
    if (item.subCount > 0)
      n += treeSize(expanded(item.subItems, item.subCount, inserts, false), inserts);
  return n;
}

// Copies a list to at and its sub-lists behind free, depth first.
void place(const std::vector<MenuItem>& list, MenuItem* at, MenuItem*& free,
           const std::vector<Insert>& inserts) {
  std::copy(list.begin(), list.end(), at);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].subCount == 0) continue;
    const std::vector<MenuItem> sub = expanded(list[i].subItems, list[i].subCount, inserts, false);
    at[i].subItems = free;
    at[i].subCount = static_cast<uint8_t>(sub.size());
    // The whole sub-list is reserved before the recursion. free is shared by reference, so deeper
    // lists land behind this one and not on top of it.
    free += sub.size();
    place(sub, at[i].subItems, free, inserts);
  }
}

MenuItem* build(const MenuItem* items, std::size_t* count, const std::vector<Insert>& inserts) {
  const std::vector<MenuItem> top = expanded(items, *count, inserts, true);
  const std::size_t total = treeSize(top, inserts);
  if (total == 0) return nullptr;
  auto* copy = static_cast<MenuItem*>(uiAlloc(sizeof(MenuItem) * total));
  if (!copy) return nullptr;
  // With 3 top items, one of them holding 2 sub-items, total is 5 and the sub-list starts at
  // copy[3].
  MenuItem* free = copy + top.size();
  place(top, copy, free, inserts);
  *count = top.size();
  return copy;
}

void freeAttached(AttachedMenu* menu) {
  menuFree(menu->loaded);
  uiFree(menu->text);
  uiFreeBlock(menu);
}

}  // namespace

MenuItem* menuBuildItems(const MenuItem* items, std::size_t count) {
  // count is a local copy here, and without insertions the top list keeps its length, so the
  // caller's number stays right.
  return build(items, &count, {});
}

MenuItem* menuBuildSubItems(const MenuItem* items, std::size_t* count, RingList* attached) {
  std::vector<Insert> inserts;
  for (void* at = attached ? ringFirst(attached) : nullptr; at; at = ringNext(attached, at)) {
    const auto* menu = static_cast<const AttachedMenu*>(at);
    if (!menu->items || menu->count <= 0) continue;
    MenuItem* parent = nullptr;
    // The search covers the source items, not the copy, because expanded compares source
    // addresses.
    const MenuItem* anchor =
        menuFindItem(const_cast<MenuItem*>(items), *count, menu->command, menu->text, &parent);
    inserts.push_back({anchor, menu->items, static_cast<std::size_t>(menu->count)});
  }
  MenuItem* copy = build(items, count, inserts);
  // build has already raised the count, so inserted top items are numbered too.
  if (copy && !inserts.empty()) menuNumberColumns(copy, *count);
  return copy;
}

MenuItem menuLeaf(const char* text, int command, const char* hint) {
  MenuItem item{};
  item.text = text;
  item.action = nullptr;
  item.command = command;
  item.hint = hint;
  item.hotKey = kMenuNoHotKey;
  return item;
}

void menuNumberColumns(MenuItem* items, std::size_t count) {
  int column = 1;
  for (std::size_t i = 0; i < count; ++i) {
    // A top item's command field holds its column: texts of width 6, 8 and 5 get columns 1, 7 and
    // 15.
    items[i].command = column;
    column += menuTextWidth(items[i].text);
  }
}

int panelAttachMenu(Panel* panel, MenuItem* items, int count, int command, const char* text) {
  if (!panel->ext) return -1;
  auto* menu = static_cast<AttachedMenu*>(uiAlloc(sizeof(AttachedMenu)));
  if (!menu) return -1;
  *menu = {{}, items, count, nullptr, command, nullptr};
  if (text) {
    menu->text = static_cast<char*>(uiAlloc(std::strlen(text) + 1));
    if (!menu->text) {
      uiFreeBlock(menu);
      return -1;
    }
    std::strcpy(menu->text, text);
  }
  ringAppend(&panel->ext->menuResources, menu);
  return 0;
}

int panelAttachLoaded(Panel* panel, LoadedMenu* loaded, int command, const char* text) {
  if (panelAttachMenu(panel, loadedMenuItems(loaded), loaded->topCount, command, text) != 0)
    return -1;
  // The record was just appended, so it is the last of the ring. Ownership passes only here; after
  // a failure the caller still has the loaded menu.
  static_cast<AttachedMenu*>(ringLast(&panel->ext->menuResources))->loaded = loaded;
  return 0;
}

AttachedMenu* menuFindAttached(const char* text, RingList* list, int command) {
  for (void* at = ringFirst(list); at; at = ringNext(list, at)) {
    auto* menu = static_cast<AttachedMenu*>(at);
    // Command 0 matches no record by number. uiTextEqualNoTilde answers 0 for equal texts, and the
    // first record that fits either way wins.
    if ((command != 0 && menu->command == command) ||
        (text && menu->text && uiTextEqualNoTilde(menu->text, text) == 0))
      return menu;
  }
  return nullptr;
}

void menuFreeItems(Panel* panel) {
  if (!panel->ext) return;
  RingList* list = &panel->ext->menuResources;
  while (void* at = ringFirst(list)) {
    // The record leaves the ring before it is freed, so the next ringFirst never sees released
    // memory.
    ringRemove(list, at);
    freeAttached(static_cast<AttachedMenu*>(at));
  }
}

void panelSetMenu(Panel* panel, MenuItem* items, int count) {
  auto* loaded = static_cast<LoadedMenu*>(panel->loadedMenu);
  // This comes before the new items are stored, because freeing the loaded menu may clear the
  // panel's item fields.
  if (loaded && items != loadedMenuItems(loaded)) panelFreeLoadedMenu(panel);
  panel->menuItems = items;
  panel->menuItemCount = count > 0 ? static_cast<uint32_t>(count) : 0;
}

void panelFreeLoadedMenu(Panel* panel) {
  auto* loaded = static_cast<LoadedMenu*>(panel->loadedMenu);
  if (!loaded) return;
  // The fields are cleared only while they show the loaded menu's own items; a list set from
  // elsewhere stays in place.
  if (panel->menuItems == loadedMenuItems(loaded)) {
    panel->menuItems = nullptr;
    panel->menuItemCount = 0;
  }
  menuFree(loaded);
  panel->loadedMenu = nullptr;
}
