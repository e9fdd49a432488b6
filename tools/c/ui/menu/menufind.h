// Finding and changing items of a menu tree.
//
// uiTextEqualNoTilde (a, b): 0 when the texts are equal skipping "~" marks
// and leading and trailing blanks, else -1 or 1 by the first differing
// character.
// menuFindItem (items, count, command, text, &parent): depth first, an
// item whose command is command (a nonzero command; items without
// sub-items and action only) or whose text equals text (when given);
// parent gets the top item of the branch it was found in, null for a top
// item.  menuFindTop: the same, but a top item matches by its text only.
// menuFindInPanel (panel, command, text, &parent): menuFindItem over a menu
// panel's own items, or over another panel's menu line.
// menuSetItemWordA / menuSetItemWordB (panel, command, text, word): the
// found item's word replaced; the word before, -1 when none was found.
// menuHasVisible (count, items): an item lacks kMenuHidden.
// menuCommandDisabled (items, count, command): -1 when an item carrying
// the command is enabled (none of kMenuCommandOff), else the number of
// disabled items carrying it; sub-menus of enabled items are searched too.
// menuSetItemState (items, count, command, text, bit, set, menuPanel) → the
// item's command or -1 when not found.  Setting: the bit is set; a hidden
// item below a top item whose sub-items are then all hidden hides (or for
// 0x40 marks) that top item as well.  Clearing kMenuHidden first shows a
// top item that had no visible sub-item; clearing kMenuStateMark also
// clears kMenuStateMarkDisabled, kMenuStateGroup also
// kMenuStateGroupHidden.  A top item shown in menuPanel (a bar made from
// these items) changes its field: disabled or hidden makes it not
// selectable, hidden also 0 wide and high; shown again it is as wide as its
// text without marks; the following fields are moved to start where the
// one before them ends.  A bar on screen is redrawn around the change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/menu/menuitem.h"

int uiTextEqualNoTilde(const char* a, const char* b);
MenuItem* menuFindItem(MenuItem* items, std::size_t count, int command, const char* text,
                       MenuItem** parent);
MenuItem* menuFindTop(MenuItem** parent, MenuItem* items, std::size_t count, int command,
                      const char* text);
MenuItem* menuFindInPanel(Panel* panel, int command, const char* text, MenuItem** parent);
int64_t menuSetItemWordA(Panel* panel, int command, const char* text, uint32_t word);
int64_t menuSetItemWordB(Panel* panel, int command, const char* text, uint32_t word);
bool menuHasVisible(std::size_t count, const MenuItem* items);
int menuCommandDisabled(const MenuItem* items, std::size_t count, int command);
int menuSetItemState(MenuItem* items, std::size_t count, int command, const char* text,
                     uint16_t bit, bool set, Panel* menuPanel);

// The length of a text without its "~" marks.
int menuTextWidth(const char* text);
