/*
 * Turns the monotonic clock's seconds and nanoseconds into whole milliseconds, rounding down.
 */
#include "console/conclock.h"

#include <time.h>

uint64_t conMonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}
