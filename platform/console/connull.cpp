/*
 * Answers a blocking or endless wait with a close event and sleeps through a bounded one, without
 * producing input.
 */
#include "console/connull.h"

#include <time.h>

#include "console/conclock.h"

uint64_t NullConsole::tickMs() const { return conMonotonicMs(); }

void NullConsole::waitInput(uint32_t ms, bool blocking) {
  if (blocking || ms == kConInfinite) {
    postControl(ConControl::close);
    return;
  }
  const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}
