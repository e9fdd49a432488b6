// The form designer's start (designer.h).
#include "edit/remote/designer.h"

#include <cstdio>

#include "data/files/termfiles.h"
#include "edit/remote/editmgr.h"
#include "process/extapp.h"
#include "ui/notify/notify.h"

namespace {

constexpr const char* kProgram = "Formwright.exe";
constexpr const char* kTitle = "Formwright";

intptr_t process = 0;

}  // namespace

bool designerStart() {
  const bool terminal = termAttached();
  if (process) {
    if (extAppActivate(static_cast<int32_t>(process), kTitle, terminal)) return true;
    // No window to bring forward: a designer still running is the one, so
    // that every start does not add another.  An ended one is let go.
    if (extAppWait(process, 0, terminal) == kExtAppRunning) return true;
    process = 0;
  }
  notifyBroadcast(kNotifyDebugger, 1);
  char args[32];
  std::snprintf(args, sizeof args, "/ed:%ld", static_cast<long>(edmDesignerHandle()));
  const intptr_t started = extAppStart(kProgram, args, terminal, false);
  process = started == -1 ? 0 : started;
  return process != 0;
}

bool designerSend(const char* text) {
  if (!designerStart()) return false;
  return extAppSendText(static_cast<int32_t>(process), kTitle, text ? text : "", termAttached()) ==
         0;
}

void designerSetProcess(intptr_t handle) { process = handle; }

intptr_t designerProcess() { return process; }
