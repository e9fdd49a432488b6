// The input side of the console port's state: translation, mouse, Alt+pad
// entry, layouts and idle callbacks.  Owned by the user-interface thread.
#pragma once

#include <cstdint>

#include "console/conbackend.h"

typedef int (*ConKeyIdleFn)();
typedef void (*ConIdleFn)();
typedef void (*ConLayoutFn)(int layout);

struct ConInputState {
  int modFlags = 0;  // ConModFlags of the last translated event
  int scan = 0;      // its scan code; for a wheel event the signed delta
  int mouseX = 0, mouseY = 0;
  uint64_t lastInputTick = 0;  // the tick of the last event read
  bool lastFromMouse = false;  // the last code came from a mouse event
  uint32_t buttons = 0;
  int held = 0;  // 0 none, 1 left, 2 right, 4 middle
  int pressX = 0, pressY = 0;
  int rawX = -1, rawY = -1;
  uint64_t repeatTime = 0;
  uint32_t repeatInterval = kConInfinite;
  uint32_t keyTimer = kConInfinite;
  int altDigits = 0;
  int altNumber = -1;  // -1: not collecting
  int layout = 0;
  int switchKey = 0;
  int switchCombo = 0;
  bool threeLayouts = false;
  ConLayoutFn layoutProc = nullptr;
  ConKeyIdleFn keyIdle = nullptr;
  ConIdleFn idle = nullptr;
};

ConInputState& conInput();
// ConModFlags of an event's control-key state.
int conModFlagsOf(uint32_t control);
// The translation of one key event (after a key was accepted).
int conTranslateKey(const ConKeyEvent& key);
// The translation of one accepted mouse event read from a queue that held
// `pending` events.
int conTranslateMouse(ConMouseEvent mouse, std::size_t pending);
// The repeat interval after a release: 1000 ms with an idle callback, else
// none.
uint32_t conReleaseInterval();
