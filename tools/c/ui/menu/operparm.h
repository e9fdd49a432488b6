// The operator menu's parameter: a number and a text an operator command
// leaves for the window it is sent to (key 770 with the command in the
// modifier flags).  Empty at start.  operSetParm refuses a text of 512
// characters or more (-1, the parameter unchanged); else 0.
#pragma once

#include <cstdint>

int operSetParm(int32_t number, const char* text);
int32_t operParmNumber();
const char* operParmText();

// Key 770 as an editor takes it, by its modifier word: 1 opens the
// parameter's file (when the text names one), 2 saves every document, 3
// reads changed documents again; other words do nothing.
template <class Open, class SaveAll, class ReloadAll>
void operEditorKey(int modifiers, Open open, SaveAll saveAll, ReloadAll reloadAll) {
  switch (modifiers) {
    case 1:
      if (*operParmText()) open(operParmText());
      break;
    case 2:
      saveAll();
      break;
    case 3:
      reloadAll();
      break;
    default:
      break;
  }
}
