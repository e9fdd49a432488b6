// The Miscellaneous pop-up of a panel's menu line and the panel command
// registry whose commands it lists after a separator.
//
// menuMiscEntries (entries): the four fixed entries, 36 characters wide
// with their two "~" marks: help F1 (315), the calculator Alt-F1 (360,
// help 344), the calculator taking the field's value Ctrl-F1 (350, help
// 344), exit Esc (27), with their hints and words A/B.
//
// panelRegisterCommand (resourceName, key, callback, userData, menuText,
// hint, helpId): a process-wide record; with a menu text it keeps an own
// copy formatted by keyNameText to the entries' width.  resourceName, hint
// and userData are borrowed.  panelCommandKey (panel, key): for every
// record of the panel's resource name and that key, the key is replaced by
// the callback's answer, an answer of 0 stopping with 0.
// panelCommandItems (panel): the panel's extra command items (owned), one
// per distinct key of its records that have a menu text; at most 255.
// panelCommandCount () and panelCommandClear () (every record and its text
// freed).  One registry for all threads, under its own lock.
#pragma once

#include <cstdint>

#include "ui/menu/menuitem.h"

inline constexpr int kMenuMiscCount = 4;
inline constexpr int kMenuMiscWidth = 36;

// The Miscellaneous item's text, " Р~а~зное " in CP866.
extern const char* const kMenuMiscText;

void menuMiscEntries(MenuItem entries[kMenuMiscCount]);

typedef int (*PanelCommandFn)(Panel* panel, int key, intptr_t userData);

int panelRegisterCommand(const char* resourceName, int key, PanelCommandFn callback,
                         intptr_t userData, const char* menuText, const char* hint, int32_t helpId);
int panelCommandKey(Panel* panel, int key);
void panelCommandItems(Panel* panel);
int panelCommandCount();
void panelCommandClear();
