// The state of a list box (and of a combo's drop-down): its lines, the
// selected one (-1 for none), the first line shown and the first column
// shown.  Selecting a line scrolls it into view: a line above the view
// comes to its top, one below to its bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DlgList {
  std::vector<std::string> lines;
  int selected = -1;
  int top = 0;
  int left = 0;

  int count() const { return static_cast<int>(lines.size()); }
  // index is clamped to the lines; rows is how many the view shows.
  void select(int index, int rows);
  // Keeps the view inside the lines after the view changed size.
  void fit(int rows);
  // Up, Down, PgUp, PgDn, Home, End move the selection; Left and Right
  // scroll sideways.  False for any other key.
  bool key(uint16_t vk, int rows, int cols);
  std::size_t widest() const;
};
