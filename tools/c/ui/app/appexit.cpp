/*
 * Ends the program after running the exit procedures; the sign of the level chooses between the
 * normal exit and the immediate one.
 */
#include "ui/app/appexit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "btrv/trnlog.h"
#include "trace/kttrace.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/con/conopen.h"
#include "ui/hostseam.h"

int appUiMode = 1;

namespace {

int keptExitCode = 0;

}  // namespace

void runExit(int level) {
  exitProcRunUpTo(level);
  if (level >= 0) return;
  CloseTrnLog();
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, "c\\conmain", __LINE__, "ToolsTrace", "KTTraceRelease", 4, "%s", "runExit");
  rtlReleaseToolsTrace();
}

void appExit(int level, int exitCode) {
  runExit(level < 0 ? level : kExitRunAll);
  if (level >= 0) std::exit(exitCode);
  conClose();
  std::fflush(nullptr);
  // _exit skips the atexit handlers and static destructors and flushes no C stream, hence the
  // explicit steps just before it.
  _exit(kAbnormalExitCode);
}

int appSetExitCode(int code) {
  if (!hostTermAttached()) keptExitCode = code;
  return 0;
}

int appKeptExitCode() { return keptExitCode; }
