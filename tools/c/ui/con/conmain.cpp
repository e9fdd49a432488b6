/*
 * Stores the program's arguments before running its body, so code called from the body can already
 * fetch them.
 */
#include "ui/con/conmain.h"

namespace {

int keptArgc = 0;
char** keptArgv = nullptr;

}  // namespace

int conRunMain(ConMainFn body, ConExitFn exitProc, int argc, char** argv) {
  keptArgc = argc;
  keptArgv = argv;
  const int result = body(argc, argv);
  if (exitProc) exitProc(0);
  return result;
}

int conGetArgc() { return keptArgc; }

char** conGetArgv() { return keptArgv; }
