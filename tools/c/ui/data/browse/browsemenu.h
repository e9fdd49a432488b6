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

// The browser's entries of the " Р~а~зное " pop-up: help, the two
// calculators and exit (the fixed entries of every panel), the quick
// filter, the filter panel (header style only), print and export, the
// marking commands (when marking is offered) and the reread, with
// separators between the groups: 10, 11, 15 or 16 entries.  The entries
// that need a record carry the mark state.  browseMenuEntries fills
// entries (kBrowseMenuMax) and answers their count.
inline constexpr int kBrowseMenuMax = 16;
int browseMenuEntries(MenuItem entries[kBrowseMenuMax], bool header, bool marking);
