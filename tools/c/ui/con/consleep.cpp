#include "ui/con/consleep.h"

#include <cerrno>
#include <ctime>

#include "console/conheadless.h"
#include "ui/con/constate.h"

void conSleep(uint32_t ms) {
  // What was drawn before the pause shows during it.
  conBackend().flush();
  if (auto* headless = dynamic_cast<HeadlessConsole*>(&conBackend())) {
    headless->sleep(ms);
    return;
  }
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}
