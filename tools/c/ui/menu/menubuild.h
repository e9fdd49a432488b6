// Copies of menu trees and the menus attached to a panel's menu line.
//
// menuBuildItems (items, count) -> one allocation (uiAlloc) holding a copy
// of the whole tree, the sub-item pointers redirected into the copy (texts
// stay borrowed).  menuBuildSubItems (items, &count, attached) the same
// with the items of every attached menu inserted after its anchor (the
// item found by its command or text, menuFindItem; at the end of the top
// items when none is found); the count grows with insertions at the top,
// and when anything was inserted the top items' columns are numbered again
// (menuNumberColumns).  A list is never made longer than 255 items: what
// would not fit is left out.  Null when memory runs out or count is 0.
// menuNumberColumns (items, count): each top item's column is 1 plus the
// lengths without "~" of the texts before it.  menuLeaf (text, command,
// hint): an item of its own, no sub-items, no action, no hot key yet (an
// empty text is a separator in a pop-up).
//
// The attached menus (AttachedMenu) live in the panel extension's
// menu-resource list.  panelAttachMenu (panel, items, count, command, text)
// adds one (its items borrowed, text copied): 0, or -1 without extension
// or memory.  panelAttachLoaded adds one holding a loaded menu it owns.
// menuFindAttached (text, list, command): the first record whose command is
// command (when non-zero) or whose text equals text (uiTextEqualNoTilde).
// menuFreeItems (panel) frees the attached menus.
// panelSetMenu (panel, items, count) makes the items the panel's menu line,
// freeing a loaded menu (panelFreeLoadedMenu) unless they are its own.
#pragma once

#include <cstddef>

#include "lists/ringlist.h"
#include "ui/menu/menuitem.h"
#include "ui/panel/loadedmenu.h"
#include "ui/panel/panel.h"

struct AttachedMenu {
  RingLink link;
  MenuItem* items;
  int32_t count;
  LoadedMenu* loaded;  // owned
  int32_t command;
  char* text;  // owned copy, may be null
};

MenuItem* menuBuildItems(const MenuItem* items, std::size_t count);
MenuItem* menuBuildSubItems(const MenuItem* items, std::size_t* count, RingList* attached);
void menuNumberColumns(MenuItem* items, std::size_t count);
MenuItem menuLeaf(const char* text, int command, const char* hint = nullptr);

int panelAttachMenu(Panel* panel, MenuItem* items, int count, int command, const char* text);
int panelAttachLoaded(Panel* panel, LoadedMenu* loaded, int command, const char* text);
AttachedMenu* menuFindAttached(const char* text, RingList* list, int command);
void menuFreeItems(Panel* panel);
void panelSetMenu(Panel* panel, MenuItem* items, int count);
void panelFreeLoadedMenu(Panel* panel);
