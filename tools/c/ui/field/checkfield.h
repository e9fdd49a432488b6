// Check fields: one-character fields whose value's first character holds
// the state, "X" on, "?" the third state, empty off.  The third state is
// allowed only where the field's first user word carries kCheckThirdState.
//
// checkFieldToggle (field): empty becomes "X"; "X" becomes "?" when the
// third state is allowed, else empty; "?" becomes empty.
// By index into the panel's fields, -1 (false) for an index outside them:
// checkFieldAllowThird (panel, index, on) sets or clears the flag;
// checkFieldState (panel, index) -> 1 for "X", else 0; checkFieldSet
// (panel, index, state: 1 "X", 2 "?", another empty) -> whether it was "X".
// checkFieldEnable (panel, index, on) clears the state bits that keep the
// focus off the field, or sets them (and empties the field).
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

inline constexpr uint32_t kCheckThirdState = 0x100;

void checkFieldToggle(PanelField* field);
int checkFieldAllowThird(Panel* panel, int index, bool on);
int checkFieldState(Panel* panel, int index);
int checkFieldSet(Panel* panel, int index, int state);
int checkFieldEnable(Panel* panel, int index, bool on);
