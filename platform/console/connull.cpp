#include "console/connull.h"

#include <time.h>

uint64_t NullConsole::tickMs() const {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void NullConsole::waitInput(uint32_t ms, bool blocking) {
  if (blocking || ms == kConInfinite) {
    postControl(ConControl::close);
    return;
  }
  const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}
