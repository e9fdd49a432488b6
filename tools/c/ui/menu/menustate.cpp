/*
 * Holds the menu-active flag and the last command for the whole process, without any locking.
 */
#include "ui/menu/menustate.h"

namespace {

bool active = false;
int lastCommand = 0;

}  // namespace

bool menuFlagGet() { return active; }

void menuFlagSet(bool flag) {
  active = flag;
  if (!flag) lastCommand = 0;
}

int menuLastCommand() { return lastCommand; }

void menuSetLastCommand(int command) { lastCommand = command; }
