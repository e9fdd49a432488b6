// condemo's calculator sub-command:
//   calc [--field TYPE VALUE]
//                       runs a panel with one text-entry field (a string
//                       one, or of value type TYPE holding VALUE, written
//                       as for valtext) and the calculator's hooks on
//                       Shift/Ctrl/Alt-F1 until Esc; then prints the
//                       calculator's display and, with --field, the
//                       field's value on a second line
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoCalcCommand(const std::vector<std::string>& args);
