// Selection lists opened under a field, and the pick list a panel procedure
// may offer while a focus jump is pending.
//
// The list text holds the entries separated by "|" or line breaks (at most
// 25).  panelFieldDropList draws the current field's edit text, then runs
// the list window (cwinMsgText, the entries as its buttons) under the field,
// or above it when the screen has no room below, and answers the chosen
// entry's index or 27; a chosen entry is also pushed back into the key
// queue, so that the panel loop reads it as its next key.
//
// panelPickList: while the panel has a requested field (a focus jump is
// pending) the list, title and help are only stored (at most 255, 80 and
// 80 bytes, with the current help context) and 0 is answered; the panel
// loop's next turn calls it without a list, which shows the stored one
// under its stored help context and clears it.  Otherwise the list drops
// down under the current field (27 while screen output is off), or without
// one the list window runs until it answers 27 or 517.  An empty list
// answers 27.  panelPickListPlain has no title and help; panelPickListHelp
// runs under the help identifier given; panelPickListModal inside a help
// context of its own, restored afterwards.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

int panelFieldDropList(const char* list, Panel* panel, const char* title, const char* help);
int panelPickList(const char* list, Panel* panel, const char* title, const char* help);
int panelPickListPlain(const char* list, Panel* panel);
int panelPickListHelp(const char* list, Panel* panel, int32_t helpId);
int panelPickListModal(const char* list, Panel* panel, const char* title, const char* help,
                       const char* helpName, int32_t helpId);
// True while a stored list waits for the panel loop's next turn.
bool panelPickListPending();
