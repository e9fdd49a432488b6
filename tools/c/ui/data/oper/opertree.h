// The operator menu tree: the entries of "opermenu" for one operator and
// letter turned into MenuItem arrays, one level per menu number.
//
// An entry's record: operator (0), letter (2), entry number (4: the number
// of the sub-menu it opens when its operation code is 0, else the number of
// its menu parameter), menu number (6: the menu it belongs to), operation
// code (10), help-lookup flag (12), name (13), hint (94), help id (175),
// argument text (177), system letter (209).
//
// operBuildMenu (tree, count, operator, letter) -> status: opens the menu,
// parameter and system-item files that are closed, keeps the operator and
// letter, builds menu 0 by the seam operMenuBuildTree and closes what it
// opened; a failed open or build shows btrvShowError ("Формирование меню
// операциониста").  operMenuFree (tree, count) frees a tree.
// operMenuBuildLevel (items, count, menu) -> 0, -1 out of memory, or the
// status that stopped the reading: the menu's entries in the order of
// their entry numbers, at most 100.  Names: menu 0 one trailing blank;
// others filled to the widest name (its "~" marks not counted) plus 3.
// The argument is the "operparm" text of kind 77 under the entry number
// when there is one, else the entry's own; a missing help id of an entry
// with the lookup flag comes from its system item (byte 7, else 245 for
// kind 1, else 443).  Built-in codes carry a second command (wordA) and
// the flag 1 (wordB).  A sub-menu number that is negative or already on the
// path from menu 0 opens nothing; the first failing sub-menu's status is
// the level's.  operMenuPadName (name, blanks) -> the place behind the
// terminator: a name of only '-' and '─' after its leading blanks becomes
// all '─', then the blanks are appended.
#pragma once

#include <cstdint>

struct MenuItem;

struct OperMenuItemData {
  int32_t systemLetter;
  const char* argument;
};

inline constexpr int kOperMenuMostItems = 100;

int32_t operBuildMenu(MenuItem** tree, int* count, int16_t oper, int16_t letter);
void operMenuFree(MenuItem* tree, int count);
int32_t operMenuBuildLevel(MenuItem** items, int* count, int16_t menu);
char* operMenuPadName(char* name, int blanks);
