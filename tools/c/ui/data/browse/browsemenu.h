// Greying of the browser's record-dependent menu entries.
//
// browseMenuCheck (items, count, on) walks the items and their sub-menus:
// an item that carries the mark state (0x4) is disabled (0x8) while on and
// enabled again when off; one that carries the group state (0x40) instead
// is hidden (0x80) or shown.  browseMenuCheckAll (panel, on) does it for
// the items of the panel's menu.
#pragma once

#include <cstddef>

#include "ui/menu/menuitem.h"

void browseMenuCheck(MenuItem* items, std::size_t count, bool on);
void browseMenuCheckAll(Panel* panel, bool on);
