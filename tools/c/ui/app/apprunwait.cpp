/*
 * Runs an external program and polls it in one-second steps, so that console events, screen
 * refresh and a confirmed break get their turn between waits.
 */
#include "ui/app/apprunwait.h"

#include "money/cp866lit.h"
#include "process/extapp.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/engine/refresh.h"
#include "ui/engine/waitwin.h"

namespace {

constexpr uint32_t kWaitStepMs = 1000;
constexpr int kBreakExit = 3;

const auto kRunning = cp866Lit("Выполняется программа...");
const auto kBreakHint = cp866Lit(" ~Ctrl-Break~ Прервать");

int waitFor(intptr_t handle, bool terminal) {
  for (;;) {
    const int result = extAppWait(handle, kWaitStepMs, terminal);
    if (result != kExtAppRunning) return result == 0 ? 0 : -1;
    // Handled before brkConfirm, so a pending Ctrl-Break can set the flag that is tested in this
    // same round.
    conDispatchControl();
    uiRefresh();
    // If the termination fails, the loop goes on waiting.
    if (brkConfirm() && extAppTerminate(handle, kBreakExit, terminal) == 0) return -2;
  }
}

}  // namespace

int extAppRunWait(const char* program, const char* args, bool terminal) {
  const intptr_t handle = extAppStart(program, args, terminal, false);
  if (handle <= 0) return handle < 0 ? -1 : 0;
  Panel* window = waitWinOpen(kRunning.data(), kBreakHint.data());
  const int result = waitFor(handle, terminal);
  waitWinClose(window);
  return result;
}
