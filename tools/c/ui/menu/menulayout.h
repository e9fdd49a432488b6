// Where a menu's fields go: the bar's fields along one row and a pop-up's
// box on the screen.
//
// menuBarLayout (items, count, extra, places): one place per item, then
// one for the extra item when given; each at the item's column (its
// command), no earlier than the end of the field before; as wide as the
// text without "~" plus a blank before and after unless the text has them.
// menuSeparatorText (text): null, empty, or only blanks and C4h: the
// item is drawn as the separator line.
// menuPopupWidth (items, count, extraItems, extraCount): the longest text
// without "~" (separators left out: they are cut to the width), +2 for the
// sub-menu mark of an item with sub-items unless its text holds the
// character 10h, +1 each when the text does not start or end with a blank.  menuPopupRows: one row
// per item that is not hidden, with extra command items one more for their separator and one each.
// menuPopupPlace (width, rows, x, y, cols, screenRows, &box): the framed
// box with its first inner cell at (x + 1, y + 1); x or y below 0 centres;
// a box past the right edge is moved to end at cols - 3, one past the
// bottom moved up to end at screenRows - 2.  True when it then fits: x1 >=
// 0, y1 > 0, x2 < cols, y2 < screenRows - 1.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/menu/menuitem.h"

struct MenuPlace {
  int x;
  int width;
};

struct MenuBox {
  int x1, y1, x2, y2;
};

bool menuSeparatorText(const char* text);
std::vector<MenuPlace> menuBarLayout(const MenuItem* items, std::size_t count,
                                     const MenuItem* extra);
int menuPopupWidth(const MenuItem* items, std::size_t count, const MenuItem* extraItems,
                   std::size_t extraCount);
int menuPopupRows(const MenuItem* items, std::size_t count, std::size_t extraCount);
bool menuPopupPlace(int width, int rows, int x, int y, int cols, int screenRows, MenuBox* box);
