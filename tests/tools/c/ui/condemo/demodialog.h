// condemo's sub-commands of the runtime's dialogs (texts UTF-8 in single
// quotes; each prints the answer):
//   msgwin DEFAULT WIDTH [BUTTON...] -- LINE...   the message window
//   msgbox TEXT                   a message box
//   ask [--silent] TEXT DEFAULT   a yes/no question (silent: no screen
//                                 output)
//   input PROMPT TYPE LEN WIDTH [VALUE]
//                                 the input window; prints "<answer> <value>"
//                                 (a value of a type other than a string
//                                 given and written as the edit command
//                                 does)
//   info LINE...                  the information window
//   brkexit                       raises a break and ends with 203 when the
//                                 confirmation says yes
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoDialogCommand(const std::vector<std::string>& args);
