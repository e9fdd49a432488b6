// The menu line of a panel: the bar its run loop shows on the top screen
// row, with the Miscellaneous pop-up and the panel's registered commands.
//
// panelAddMiscMenu (panel, items, count, fixedItems, fixedCount) -> 0 when
// the Miscellaneous item was prepared: unless there are no items or the
// last is already the Miscellaneous item (1), the panel gets (owned) the
// item " Р~а~зное " with copies of the fixed entries as its sub-items, at
// the column after the last item's field, and its extra command items
// (panelCommandItems); -1 when memory runs out.
// menuLineOpen (panel, &kept), for the run loop: with menu items, they are
// copied (with the attached menus inserted when there are any), the copy
// becomes the panel's menu line for the loop, the Miscellaneous pop-up is
// prepared and the bar created and shown on row 0.  menuLineClose (panel,
// &kept) closes and frees the bar, the copy, the Miscellaneous and command
// items and puts the panel's own items back.
// menuLineKey (panel, key), the first step of every key the procedure of a
// panel with a bar gets: F10, or a left press on the top row, runs the bar
// (menuBarKey); another key (but 517) that is the command of menu items
// that are all disabled is swallowed (0).
// menuSetItem (panel, command, text, bit, set): menuSetItemState on a menu
// panel's own items (drawn again), or on a panel's menu line and its bar.
// menuDisableItem uses kMenuDisabled, menuHideItem kMenuHidden.
#pragma once

#include <cstdint>

#include "ui/menu/menuitem.h"
#include "ui/panel/panel.h"

struct MenuLineKept {
  void* items;
  uint32_t count;
  MenuItem* copy;
};

int panelAddMiscMenu(Panel* panel, MenuItem* items, int count, const MenuItem* fixedItems,
                     int fixedCount);
void menuLineOpen(Panel* panel, MenuLineKept* kept);
void menuLineClose(Panel* panel, MenuLineKept* kept);
int menuLineKey(Panel* panel, int key);

int menuSetItem(Panel* panel, int command, const char* text, uint16_t bit, bool set);
int menuDisableItem(Panel* panel, int command, const char* text, bool set);
int menuHideItem(Panel* panel, int command, const char* text, bool set);
