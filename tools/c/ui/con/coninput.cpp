#include "ui/con/coninput.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ui/con/constate.h"

namespace {

constexpr int kAbnormalEndExit = 3;

ConControlFn controlHandler = nullptr;

const char* controlName(ConControl event) {
  switch (event) {
    case ConControl::ctrlC:
      return "Ctrl-C";
    case ConControl::ctrlBreak:
      return "Ctrl-Break";
    case ConControl::close:
      return "close";
    case ConControl::logoff:
      return "log-off";
    case ConControl::shutdown:
      return "shutdown";
  }
  return "control event";
}

}  // namespace

ConControlFn conSetControlHandler(ConControlFn handler) {
  return std::exchange(controlHandler, handler);
}

void conDispatchControl() {
  ConControl event;
  while (conBackend().takeControl(event)) {
    if (controlHandler && controlHandler(event)) continue;
    std::fprintf(stderr, "console: %s and no handler took it; exit %d\n", controlName(event),
                 kAbnormalEndExit);
    std::exit(kAbnormalEndExit);
  }
}

int conReadInput(int mask, int) {
  ConEvent event;
  if (!conBackend().read(event)) return 0;
  if (event.kind == ConEventKind::key && event.key.down && (mask & 1)) return event.key.ch;
  return 0;
}

int conWaitInput(int mask) {
  for (;;) {
    conBackend().wait(kConInfinite);
    conDispatchControl();
    if (const int code = conReadInput(mask, 1)) return code;
  }
}

int conGetKey() { return conWaitInput(3); }
