// The null console: what a program gets with no screen to draw on (no
// terminal and no KTCON).  An 80 x 25 grid that nothing shows, no input:
// a blocking wait, which nothing could ever answer, posts a close on the
// control channel, as the end of a terminal's input does.  Time is the
// system's monotonic clock; a bounded wait sleeps its time.
#pragma once

#include "console/conbackend.h"

class NullConsole : public ConsoleBackend {
 public:
  NullConsole() : ConsoleBackend({80, 25}, {80, 25}) {}

  uint64_t tickMs() const override;

 protected:
  void waitInput(uint32_t ms, bool blocking) override;
};
