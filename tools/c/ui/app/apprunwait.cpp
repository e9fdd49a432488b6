#include "ui/app/apprunwait.h"

#include "process/extapp.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"

namespace {

constexpr uint32_t kWaitStepMs = 1000;
constexpr int kBreakExit = 3;

}  // namespace

int extAppRunWait(const char* program, const char* args, bool terminal) {
  const intptr_t handle = extAppStart(program, args, terminal, false);
  if (handle <= 0) return handle < 0 ? -1 : 0;
  for (;;) {
    const int result = extAppWait(handle, kWaitStepMs, terminal);
    if (result != kExtAppRunning) return result == 0 ? 0 : -1;
    conDispatchControl();
    if (brkConfirm() && extAppTerminate(handle, kBreakExit, terminal) == 0) return -2;
  }
}
