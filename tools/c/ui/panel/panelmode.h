// Read-only mode and field kinds.
//
// panelSetMode (panel, flags): on the first call the kind byte of every
// field is recorded (the panel is then "in mode": no focus or edit-state
// messages reach its procedure); flag 1 makes every field not selectable
// (0x10), flag 2 turns kinds 1, 2, 7 into 5 and kind 4 into 8.  Flags of the
// previous mode that the new one lacks are undone from the record: 0x10
// cleared only where the record did not have it, kinds 5 and 8 back as
// recorded.  When a kind changed and the panel is open on a saved screen,
// its fields are redrawn (panelModeRedrawHook).  0, or -1 when memory runs
// out.  panelResetMode undoes the mode and drops the record.
//
// panelSaveKinds / panelRestoreKinds copy all kind bytes to an array (a
// new one, replacing the old) and back (freeing it when asked); the
// variants without an array use one process-wide slot.  Save answers 0 or
// -1, restore 0 or -1 (no array, no fields).
// panelLockToFirst: field 0 an item, every other field not selectable.
// panelMakeInputs: every field but kinds 4 and 8 a plain input field.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

int panelSetMode(Panel* panel, uint32_t flags);
void panelResetMode(Panel* panel);
bool panelInMode(Panel* panel);
int panelSaveKinds(Panel* panel, uint8_t** kinds);
int panelRestoreKinds(Panel* panel, int freeIt, uint8_t** kinds);
int panelSaveKinds(Panel* panel);
int panelRestoreKinds(Panel* panel, int freeIt);
void panelLockToFirst(Panel* panel);
void panelMakeInputs(Panel* panel);

// Redraws the fields of an open panel; set by the panel engine (none until
// then).
extern void (*panelModeRedrawHook)(Panel* panel);
