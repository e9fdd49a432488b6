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
// Answers false for another command.
#pragma once

#include <string>
#include <vector>

bool demoOperCommand(const std::vector<std::string>& args, int* status);
