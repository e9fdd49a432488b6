// condemo's commands of the operator login and the operator menus; DIR is
// the tools folder, where "operator.dbt" (the operators file of these
// commands), "operpass.dbt" and the menu files lie:
//   mkoper DIR NUM PASS [--clear]
//                 makes or updates operator NUM (letters "ABC"); the
//                 password becomes a hash, or with --clear stays in the
//                 record's field as an old program wrote it ("" none)
//   login DIR [NUM [PASS]]
//                 runs the login (a preset number and password when given);
//                 the exit status is its answer (0 or 27)
//   passwd DIR NUM
//                 runs the password change for operator NUM as if the
//                 operator had logged in
//   mkitem DIR NUM [--letter L] [--kind K] [--type T] [--name N] [--file F]
//          [--param P] [--report R] [--page P]
//                 adds an item ("itemuser" up to 999, else "itemsyst"; the
//                 menu files made when missing); --file and --param fill
//                 the parameter area, a report (type 2) takes --report,
//                 --file (its macro) and --page
//   mkparm DIR OPER NUM [--letter L] [--marker M] [--file F] [--param P]
//                 adds an override of operator OPER for item or entry NUM
//   mkentry DIR OPER ENTRY [--letter L] [--item N] [--marker M] [--nocopy]
//          [--name N]
//                 adds a menu entry
//   menu DIR OPER [--letter L]
//                 prints the operator's entries ("entry E item I marker M
//                 NAME") and overrides ("override N marker M PARAM")
//   load-item DIR NUM [--oper O] [--letter L] [--menu-param P]
//                 loads the item for operator O (0) and letter L ("A") and
//                 prints the run record
//   run-item DIR NUM [--oper O] [--letter L] [--menu-param P]
//                 loads and runs it; a procedure item prints "procedure N
//                 PARAM"; the exit status 1 when the run answered non-zero
//   borrow DIR TO LETTER FROM, delmenu DIR OPER LETTER
//                 copy operator FROM's menu to TO / delete a menu, printing
//                 the change hook's calls and "status N"
//   choose-report DIR TEXTDIR, choose-macro DIR
//                 the prepared-report and debug-macro choosers (the name in
//                 an input window); print the editor's answer
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoOperCommand(const std::vector<std::string>& args, int* status);
