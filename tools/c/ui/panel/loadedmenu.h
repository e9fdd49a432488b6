// The head of a loaded menu (a menu resource read for a panel's menu line):
// the menu-bar panel once created, the count of top items, the title copy,
// and the resource name and library file it was read from.  The item array
// and the texts follow it in the same block.
#pragma once

#include <cstdint>

struct Panel;

struct LoadedMenu {
  Panel* bar;
  uint16_t topCount;
  char* title;
  const char* resourceName;
  const char* resourceFile;
};
