// condemo's commands of the operator menu tree:
//   mkmenu DIR FILE
//                 makes the menu files in DIR and adds the records of the
//                 tab-separated lines of FILE: "E" opermenu (operator,
//                 letter, menu, entry, opcode, name, hint, help id, help
//                 flag, system word, argument; the hint and what follows
//                 may be left out), "P" operparm (operator, letter, number,
//                 kind, text), "I" itemsyst (letter, opcode, kind, help ids
//                 at 7, 245 and 443)
//   dump-menu DIR OPER LETTER
//                 builds the operator's menu tree and prints one line per
//                 item: two blanks per depth, [text] in UTF-8, the command
//                 and the second command, "help N" when it has one, and for
//                 an operation "letter N arg 'TEXT'"; then "status N"
//   pick-item DIR LETTER [--user]
//                 the items' pick list of the letter over itemsyst (or
//                 itemuser); prints "NUMBER NAME" or "status N"
//   menu-dict DIR OPER LETTER
//                 the menu entries' list; Enter prints "entry N NAME" and
//                 ends it; then "answer N"
//   macro-path PATH NAME
//                 the macro found along PATH: "0 FULLNAME" or "1 "
#pragma once

#include <string>
#include <vector>

bool demoOperTreeCommand(const std::vector<std::string>& args, int* status);
