// condemo's sub-commands of the application core:
//   exitorder [LIMIT]  registers A (5), B (5, after A), C (-1) and D (0),
//                      runs the exit procedures up to LIMIT (9999) and
//                      prints the calls
//   throw KIND [VALUE] throws (int, str, null, std, kt, num, other) from a
//                      body run by conMainRun and exits with its result
//   abort LEVEL CODE   registers procedures of priority -1 and 0 that
//                      print their names, prints "ending" and calls appExit
// Answers false when the words are none of these.
#pragma once

#include <string>
#include <vector>

bool demoAppCommand(const std::vector<std::string>& args, int* exitCode);
