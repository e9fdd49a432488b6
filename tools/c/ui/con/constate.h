// The console port's state and its back end.  One per process, owned by
// the user-interface thread and never locked.  The back end is chosen from
// the environment on first use (console/conselect.h); conInstallBackend
// puts another in place (a headless one inside a test), closing nothing.
#pragma once

#include <memory>
#include <vector>

#include "console/conbackend.h"

struct ConsoleState {
  bool open = false;
  bool sizeSet = false;  // opened with an explicit size: closing gives the old one back
  ConCursor cursorAtOpen{};
  ConSize sizeAtOpen{};
  int cols = 0;
  int rows = 0;
  uint8_t textAttr = 0;
  std::vector<ConCell> rowBuffer;  // one row, the scratch of every write
  int modeCode = 3;                // the screen mode last asked for, -1 when left as found
  int frameSet = 0;                // the frame set last drawn
};

ConsoleState& conState();
ConsoleBackend& conBackend();
void conInstallBackend(std::unique_ptr<ConsoleBackend> backend);
// Columns and rows read again from the back end, the row buffer made anew.
void conReread();
