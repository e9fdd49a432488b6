// Menu panels: a bar along one screen row and pop-ups, each one block of a
// panel (colour set 3, single frame, style kStyleMenu), its fields and the
// menu record its user data points to.  A field's value is its item's
// text; it answers to the item's help id.  The items stay the caller's.
//
// menuBarNew (items, count, row, extra): hot keys assigned
// (menuAssignHotKeys), one field per item and one for the extra item when
// an extra structure is given, placed by menuBarLayout along the whole
// screen row; every field selectable except the top items already
// disabled or hidden (a hidden one 0 wide), so that states set before the
// bar was made still hold.  menuBarNewSimple without extra; menuBarCreate
// and menuBarCreateEx also show the bar, null (nothing left behind) when
// showing fails.
// menuPopupNew (items, count, x, y, flat, extra): one field per item from
// row 1 down, hidden items taking no row; blank texts and texts of C4h
// characters are the separator line; with extra command items a separator
// and one field per command follow.  Items disabled, hidden, separators
// and those with neither sub-items, an action nor a command are not
// selectable.  Placed by menuPopupPlace; a pop-up that does not fit the
// console shows "Размеры консольного окна недостаточны для отображения
// меню" and gives null.  The procedure is the flat one (Left and Right move
// to the neighbour pop-up of the bar) when flat is set.  menuPopupAt:
// without extra.
// A menu panel is freed with panelFree.  Null also when memory runs out
// or the fields would be more than 255.
#pragma once

#include <cstddef>

#include "ui/menu/menuhotkeys.h"
#include "ui/menu/menuitem.h"
#include "ui/panel/panel.h"

Panel* menuBarNew(MenuItem* items, std::size_t count, int row, const MenuExtra* extra);
Panel* menuBarNewSimple(MenuItem* items, std::size_t count, int row);
Panel* menuBarCreate(MenuItem* items, std::size_t count, int row);
Panel* menuBarCreateEx(MenuItem* items, std::size_t count, int row, const MenuExtra* extra);
Panel* menuPopupNew(MenuItem* items, std::size_t count, int x, int y, bool flat,
                    const MenuExtra* extra);
Panel* menuPopupAt(MenuItem* items, std::size_t count, int x, int y, bool flat);

// The menu record of a menu panel.
MenuRecord* menuRecordOf(Panel* menuPanel);
// The item of the current field, null without one or on a separator.
MenuItem* menuCurrentItem(Panel* menuPanel);
