/*
 * Thin helpers over the console calls, with two file-level flags: one mutes the beep, the other
 * makes the final clear a one-time step until it is rearmed.
 */
#include "ui/engine/uiservices.h"

#include <algorithm>
#include <utility>

#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/hostseam.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr uint32_t kLayoutSet = 3;

bool sound = true;
bool cleared = false;

}  // namespace

bool uiSetSound(bool on) { return std::exchange(sound, on); }

void uiBeep(int count) {
  if (!sound) return;
  for (int i = 0; i < std::max(count, 1); ++i) conBeep();
}

void uiShowLayout(int layout) {
  const ConCell cell{static_cast<uint8_t>(layout == 0   ? 'E'
                                          : layout == 1 ? 'R'
                                                        : 'A'),
                     uiColor(kLayoutSet, kElemBackground, 0)};
  conWriteRun(conState().cols - 1, 0, 1, &cell);
}

void keyInject(int key) {
  // With a host terminal attached the key is dropped without notice.
  if (!hostTermAttached()) conInjectKey(key, 0, 0);
}

void uiClearScreenOnce() {
  // The flag is set before the console is touched, so a nested call returns at once; conClose
  // stays last, after the screen writes.
  if (std::exchange(cleared, true)) return;
  conFillScreen(' ', 0x07);
  conSetCursorShape(kCursorNormal);
  conSetCursorPos(0, 0);
  conClose();
}

void uiClearScreenRearm() { cleared = false; }
