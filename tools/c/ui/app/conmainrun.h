// The main wrappers of console programs: the runtime started around the
// program's body, the body run inside the catch handlers, the exit
// procedures run after it.
//
// conMainRun (argc, argv, body, flag): KTRTLInit (its answer is not looked
// at), then the body through conRunMain with runExit as its exit procedure,
// then KTRTLDoneAll; answers the body's result.  Inside, the start hook
// (when set) gets the start record first and an answer of 0 skips the
// body (result -1); the body runs in a fault guard, and every exception
// that leaves it is traced, shown in a message box and gives -1:
//   XKTComError         the "KTCOM errors" box (comerror.h) of its object
//   Numeric96OverflowErr, Numeric96DivByZeroErr  "Numeric: %s"
//   KTSystemException   its fatal-hook report (which ends the program when
//                       the application's fatal hook is installed)
//   KTException         "KTException Handler|%s"
//   std::exception      "STD Exception Handler|%s"
//   a text              "String Handler|%s" ("NULL-pointer" for null)
//   an int              "Integer Handler|%d"
//   anything else       "Unknown Exception Handler|c\conmain, line %d"
// Whatever the outcome, the exit procedures up to 9999 run before the
// result is answered.
// conMainRunCmd (command line, body, flag): splits the line as Windows does
// into at most 255 arguments behind the program's path, sets appUiMode 2
// and goes on as conMainRun; answers the body's result, or the code kept
// by appSetExitCode when the result is 0.
#pragma once

#include <cstdint>

#include "ui/con/conmain.h"

inline constexpr int kConMainMaxArgs = 255;

struct ConMainStartRec {
  int32_t result;  // -1 until the hook says otherwise
  int argc;
  char** argv;
  int32_t termAttached;
  int32_t fromCommandLine;  // appUiMode 2
};

// Answers 0 to skip the body.
typedef int (*ConMainStartHook)(ConMainStartRec* record);

int conMainRun(int argc, char** argv, ConMainFn body, int flag);
int conMainRunCmd(const char* commandLine, ConMainFn body, int flag);
void conMainSetStartHook(ConMainStartHook hook);
