/*
 * Combines a settable switch with the console state, asked only while the switch is 0.
 */
#include "ui/help/uisilent.h"

#include <utility>

#include "ui/term/conterm.h"

namespace {

int silent = 0;

}  // namespace

int uiSetSilent(int value) { return std::exchange(silent, value); }

int uiIsSilent() {
  if (silent) return silent;
  return conTermInputState(0, 0) & kTermOutputOff;
}
