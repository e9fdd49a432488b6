// condemo's sub-commands of the application core:
//   exitorder [LIMIT]  registers A (5), B (5, after A), C (-1) and D (0),
//                      runs the exit procedures up to LIMIT (9999) and
//                      prints the calls
//   exitopen LIB       returns with the runtime started, the console open
//                      ("left open" drawn), LIB open as the help library,
//                      a timer and a message handler registered; prints
//                      the library's open result
//   throw KIND [VALUE] throws (int, str, null, std, kt, num, other) from a
//                      body run by conMainRun and exits with its result
//   abort LEVEL CODE   registers procedures of priority -1 and 0 that
//                      print their names, prints "ending" and calls appExit
//   app [--work] [--nobanner] [SWITCH...]
//                      a console program on the frame (title "Демо",
//                      version 1.2.3.4, no library) that waits for Esc, or
//                      with --work polls for it and for a confirmed break;
//                      --nobanner asks for no start screen
//   bapp-start DIR     the record-manager frame's start with DIR as the
//                      working folder; prints "started"
//   run [--timeout MS] [--type T] PROGRAM [ARGS...]
//                      starts the program (type 1 unless given) and prints
//                      what waiting for it (MS, else until it ends) answers
//   runwait PROGRAM [ARGS...]
//                      prints extAppRunWait's answer (the wait window on the
//                      console opened for it)
// The ARGS words are joined by blanks into the program's argument text.
// Answers false when the words are none of these.
#pragma once

#include <string>
#include <vector>

bool demoAppCommand(const std::vector<std::string>& args, int* exitCode);
