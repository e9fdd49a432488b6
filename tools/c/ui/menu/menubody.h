// The reader of a menu resource body (kind 15), little-endian:
//   u8 title length, the title (no terminator), u16 total items of all
//   levels, u16 text size (the item texts with one terminator each), then
//   the top item list.
// A list is a u16 count and that many items; an item a u16 kind: 1 command,
// 2 pop-up, 3 separator.  A separator has nothing more (its text is the
// 67-character line of C4h).  The others have u16 help id, i16 text length
// and text, i16 hint length and hint; a command then u16 command and, from
// content version 2 on, u32 words C, A and B; a pop-up then its sub-list.
//
// menuBodyRead (body, size, version, name, &loaded, file) builds one
// block: the loaded-menu head, the item array sized from the total (each
// list contiguous, the top list first), the text area sized from the text
// size, the hints' area and copies of the resource name and of the library
// file (when given); the title is a terminated copy of its own (null
// without a title).  A body that
// ends early, needs more items or text bytes than it declares, has a kind
// outside 1-3, a negative length, a pop-up of more than 255 items or
// nesting deeper than kMenuMaxDepth is refused with kResRead and builds
// nothing.  loadedMenuItems gives the top items; menuFree frees the record,
// its title and a bar created for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/menu/menuitem.h"
#include "ui/panel/loadedmenu.h"

inline constexpr int kMenuMaxDepth = 32;

// The separator item's text: 67 characters C4h.
extern const char kMenuSeparatorText[68];

int menuBodyRead(const uint8_t* body, std::size_t size, int version, const char* name,
                 LoadedMenu** loaded, const char* file = nullptr);
MenuItem* loadedMenuItems(LoadedMenu* loaded);
const MenuItem* loadedMenuItems(const LoadedMenu* loaded);
void menuFree(LoadedMenu* loaded);
