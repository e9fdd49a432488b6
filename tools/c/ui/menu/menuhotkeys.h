// Hot keys of menu items.
//
// menuAssignHotKeys (extra, items, count): an item whose text has a "~"
// followed by a character gets that character's position; the others of a
// list (sub-lists first), unless their text starts with C4h, get a letter
// of their own words: up to three word starts are found (the first after
// leading characters of " /-.,;:", each further one after the next of those
// characters, while the character there is none of the skipped ones), and
// in passes the words in turn offer their current character; the first
// whose upper case is not used yet in the list is taken, otherwise that
// word moves on by one character, dropping out at the end of the text, a
// control character or a skipped one (a blank does not stop it, but is
// never offered).  Skipped: control characters and
// "<>=-+*/:;,.!?@#$%\t()0123456789", also at a word's start.  Items left
// without a letter get kMenuNoHotKey.
// With an extra structure (a bar with the Miscellaneous item) the
// Miscellaneous item's letter counts as used in every list but its own
// fixed entries (which keep only their marked letters) and the extra
// command items, for which the fixed entries' letters count instead, since
// both are shown in one pop-up.
#pragma once

#include <cstddef>

#include "ui/menu/menuitem.h"

struct MenuExtra {
  MenuItem* misc;  // the Miscellaneous item, its fixed entries as sub-items
  MenuItem* commands;
  std::size_t commandCount;
};

void menuAssignHotKeys(const MenuExtra* extra, MenuItem* items, std::size_t count);

// menuHotKeySelect (menuPanel, key): from the field after the current one,
// wrapping, each field once, every selectable item (kind without
// kKindSkip) whose letter (menuItemLetter) is the key in upper case counts;
// the first becomes current.  True when exactly one item matched.
bool menuHotKeySelect(Panel* menuPanel, int key);

// The item of a menu panel's field: the record's items, then for a bar the
// extra item, for a pop-up with extra command items a separator (null) and
// those items.
MenuItem* menuFieldItem(Panel* menuPanel, int field);

// The upper-case letter an item answers to: its hot-key letter, or its
// first non-blank character without one.
int menuItemLetter(const MenuItem& item);
