// The menu-active flag, set while a menu loop runs, and the last chosen
// command (the focused item's while a menu runs), which help reads to
// explain the focused menu item.
// menuFlagSet (flag) sets the flag; clearing it also clears the command.
#pragma once

bool menuFlagGet();
void menuFlagSet(bool flag);
int menuLastCommand();
void menuSetLastCommand(int command);
