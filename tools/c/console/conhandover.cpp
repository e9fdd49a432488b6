/*
 * Passes console handover to two optional hooks and, apart from them, waits for Esc directly on
 * the terminal.
 */
#include "console/conhandover.h"

#include <termios.h>
#include <unistd.h>

namespace {

ConHandoverFn suspendHook = nullptr;
ConHandoverFn reopenHook = nullptr;

}  // namespace

void conSuspend() {
  if (suspendHook) suspendHook();
}

void conReopen() {
  if (reopenHook) reopenHook();
}

void conSetHandoverHooks(ConHandoverFn suspend, ConHandoverFn reopen) {
  suspendHook = suspend;
  reopenHook = reopen;
}

void conWaitEsc() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // In line mode the read would wait for Enter, and with echo on the keys would show.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  // Also ends when the read fails or the input closes, so the settings below are still restored.
  while (read(STDIN_FILENO, &key, 1) == 1 && key != 27) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
