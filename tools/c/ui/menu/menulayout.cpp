/*
 * Computes where a bar's fields and a pop-up's box go, by arithmetic alone and without drawing.
 * Bar and pop-up measure a text the same way, and the pop-up's width and row count are the sizes
 * that the placing step takes.
 */
#include "ui/menu/menulayout.h"

#include <algorithm>
#include <cstring>

#include "ui/menu/menufind.h"

namespace {

// The blanks the menus add around a text that lacks them.
int padding(const char* text) {
  const std::size_t n = std::strlen(text);
  // An empty text gets both blanks, and testing n first keeps text[n - 1] from reading before the
  // start.
  return (n == 0 || text[0] != ' ') + (n == 0 || text[n - 1] != ' ');
}

int popupTextWidth(const MenuItem& item) {
  if (menuSeparatorText(item.text)) return 0;
  int width = menuTextWidth(item.text) + padding(item.text);
  if (item.subCount > 0 && !std::strchr(item.text, '\x10')) width += 2;
  return width;
}

}  // namespace

bool menuSeparatorText(const char* text) {
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != ' ' && static_cast<unsigned char>(*c) != 0xC4) return false;
  return true;
}

std::vector<MenuPlace> menuBarLayout(const MenuItem* items, std::size_t count,
                                     const MenuItem* extra) {
  std::vector<MenuPlace> places;
  int end = 0;
  auto place = [&](const MenuItem& item) {
    // After a field at column 0 with width 8, an item with column 5 starts at 8, while one with
    // column 12 keeps 12 and leaves a gap.
    const int x = std::max(item.command, end);
    const int width = menuTextWidth(item.text) + padding(item.text);
    places.push_back({x, width});
    end = x + width;
  };
  for (std::size_t i = 0; i < count; ++i) place(items[i]);
  if (extra) place(*extra);
  return places;
}

int menuPopupWidth(const MenuItem* items, std::size_t count, const MenuItem* extraItems,
                   std::size_t extraCount) {
  int width = 0;
  // Hidden items are measured too, although menuPopupRows leaves them out, so the width does not
  // depend on what is hidden.
  for (std::size_t i = 0; i < count; ++i) width = std::max(width, popupTextWidth(items[i]));
  for (std::size_t i = 0; i < extraCount; ++i)
    width = std::max(width, popupTextWidth(extraItems[i]));
  return width;
}

int menuPopupRows(const MenuItem* items, std::size_t count, std::size_t extraCount) {
  int rows = extraCount > 0 ? static_cast<int>(extraCount) + 1 : 0;
  for (std::size_t i = 0; i < count; ++i) rows += !(items[i].state & kMenuHidden);
  return rows;
}

bool menuPopupPlace(int width, int rows, int x, int y, int cols, int screenRows, MenuBox* box) {
  if (x < 0) x = (cols - width - 2) / 2;
  if (y < 0) y = (screenRows - rows - 2) / 2;
  *box = {x, y, x + width + 1, y + rows + 1};
  // With 80 columns and width 20, an x1 above 56 is set to 56, which puts x2 at 77.
  if (cols - width - box->x1 - 4 < 0) *box = {cols - width - 4, box->y1, cols - 3, box->y2};
  if (const int below = screenRows - box->y2 - 2; below < 0) {
    box->y1 += below;
    box->y2 += below;
  }
  // The box is moved but never shrunk, and it is filled in even when the answer is false. Row 0 is
  // refused for y1.
  return box->x1 >= 0 && box->y1 > 0 && box->x2 < cols && box->y2 < screenRows - 1;
}
