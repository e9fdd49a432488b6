/*
 * Counts nested waits in one shared state and calls the terminal only when the outermost wait
 * begins or the last one ends. Inner begins still overwrite the texts, number and flag in that
 * state. The console's own calls arrive here once termWaitInstall has set the hooks.
 */
#include "ui/term/termwait.h"

#include <cstring>

#include "console/waitind.h"
#include "ui/hostseam.h"
#include "ui/term/conterm.h"

namespace {

constexpr int32_t kHideDelayMs = 250;
constexpr int32_t kPlainDelay = 2000;

TermWaitState state{};

void keep(char (&field)[128], const char* text) {
  std::strncpy(field, text ? text : "", sizeof field - 1);
  field[sizeof field - 1] = 0;
}

void beginFromConsole(int timeout, const char* text, int flag) {
  waitBegin(timeout, text, nullptr, 0, flag);
}

void endLevel() {
  // An end without a begin is dropped, so depth stays at 0 or above and the next begin still shows
  // the indication.
  if (!appServerMode() || state.depth <= 0) return;
  if (--state.depth == 0) conTermWaitHide(kHideDelayMs);
}

}  // namespace

void waitBegin(int32_t delay, const char* text, const char* text2, int32_t number, int32_t flag) {
  if (!appServerMode()) return;
  keep(state.text, text);
  keep(state.text2, text2);
  state.number = number;
  state.flag = flag;
  if (state.depth == 0) conTermWaitShow(delay, &state);
  ++state.depth;
}

void waitBeginText(int32_t delay, const char* text, int32_t number) {
  waitBegin(delay, text, nullptr, number, 0);
}

void waitBeginPlain() { waitBegin(kPlainDelay, nullptr, nullptr, 0, 0); }

void waitEndQuiet() {
  // Closing the last level here sends no hide, and the next waitBegin calls conTermWaitShow again.
  if (appServerMode() && state.depth > 0) --state.depth;
}

void waitReset(int mode) {
  if (!appServerMode()) return;
  if (mode == 0) {
    conTermWaitHide(0);
    state.depth = 0;
  } else if (mode == 1 && conTermIsIdle()) {
    state.depth = 0;
  }
}

const TermWaitState& termWaitState() { return state; }

void termWaitInstall() {
  waitSetBeginHook(beginFromConsole);
  waitSetEndHook(endLevel);
}
