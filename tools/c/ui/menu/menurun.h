// Running menu panels.
//
// menuLoop (menuPanel, stayOpen) -> the loop's result negated (501 when a
// command was chosen): panelLoop with the menu panel as the current
// modeless panel, again while stayOpen is 0 and the loop asks to re-open
// (-256); the menu-active flag is set meanwhile and cleared, with the last
// chosen command, afterwards.  The record's stay-open flag is stayOpen.
// menuBarRun (bar, keyboard) -> the chosen command or 0: from the mouse
// (keyboard false) only with an item under it, which becomes current; the
// pushed-back key is dropped; message 5005 (object a MenuRunRequest, data
// the menu record) may answer the command itself (1: its result; the
// matching item becomes the UI context), else the UI context is cleared
// and the bar runs; a chosen command goes out with 5006, whose handler may
// replace it (1).  The modifier bit 0x400 is cleared.
// menuBarKey (bar, key): F10 runs the bar from the keyboard, a left press
// from the mouse; a command is the answer, otherwise the key.
// menuRunPopup (popup, mode) -> command or 0: shows the pop-up, 5014 (as
// 5005) or menuLoop (popup, mode), closes it, 5015 (as 5006) with a
// command, and frees it.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

struct MenuRunRequest {
  int32_t result;
  int32_t keyboard;
};

inline constexpr int kMsgMenuBarRun = 5005;
inline constexpr int kMsgMenuBarChosen = 5006;
inline constexpr int kMsgMenuPopupRun = 5014;
inline constexpr int kMsgMenuPopupChosen = 5015;

int menuLoop(Panel* menuPanel, int stayOpen);
int menuBarRun(Panel* bar, bool keyboard);
int menuBarKey(Panel* bar, int key);
int menuRunPopup(Panel* popup, int mode);
