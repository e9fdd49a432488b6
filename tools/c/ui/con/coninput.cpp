/*
 * Turns the backend's raw events into the integer codes the callers work with. Waiting and polling
 * share one path: let the backend wait or poll, dispatch pending control events, read at most one
 * event, then run the idle procedures. Mouse events, held-button repeats and key translation share
 * one input state, which the accessors read and set directly. Injected keys go back through the
 * backend as events, so they take the same path as typed ones.
 */
#include "ui/con/coninput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ui/con/conkeytables.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

namespace {

constexpr int kAbnormalEndExit = 3;
constexpr int kAltF7 = 366;

ConInputState input;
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

// A held left button repeats; the right and middle ones stop repeating.
int repeatHeldButton() {
  // -1 says that no repeat is due and lets conReadInput go on; an answer of 0 or more ends that
  // call with it.
  const uint64_t now = conBackend().tickMs();
  if (!input.held || input.repeatInterval == kConInfinite ||
      now - input.repeatTime < input.repeatInterval)
    return -1;
  // Once the interval in force has run out, the left button gives 514 again every 50 ms.
  input.repeatInterval = 50;
  input.repeatTime = now;
  if (input.held == 1) return 514;
  input.repeatInterval = conReleaseInterval();
  return 0;
}

int afterIdle(int code) {
  // keyIdle is asked only when the read gave no code, and its answer then becomes the code; idle
  // runs after each read, with or without one.
  if (!code && input.keyIdle) code = input.keyIdle();
  if (input.idle) input.idle();
  return code;
}

}  // namespace

ConInputState& conInput() { return input; }

int conModFlagsOf(uint32_t control) {
  int flags = 0;
  if (control & kConShift) flags |= kConModShift;
  if (control & (kConLeftCtrl | kConRightCtrl)) flags |= kConModCtrl;
  if (control & (kConLeftAlt | kConRightAlt)) flags |= kConModAlt;
  if (control & kConScrollLock) flags |= kConModScroll;
  if (control & kConNumLock) flags |= kConModNum;
  if (control & kConCapsLock) flags |= kConModCaps;
  return flags;
}

int conReadInput(int mask, int wait) {
  ConsoleBackend& backend = conBackend();
  // Counted before the read, so the number passed to conTranslateMouse includes the event being
  // handled.
  const std::size_t pending = backend.pending();
  ConEvent event{};
  const bool have = pending > 0 && backend.read(event);
  if (have) input.lastInputTick = backend.tickMs();
  if (have && event.kind == ConEventKind::resize) {
    conRefreshSize();
    // One past the last column and row, so the pointer lies outside the new screen.
    input.mouseX = conState().cols;
    input.mouseY = conState().rows;
    return 500;
  }
  if (have && event.kind == ConEventKind::mouse && (mask & 2)) {
    input.lastFromMouse = true;
    return conTranslateMouse(event.mouse, pending);
  }
  // A poll without an event ends here, ahead of the repeat of a held button.
  if (!have && !wait) return 0;
  if (const int repeat = repeatHeldButton(); repeat >= 0) return repeat;
  if (!have || event.kind != ConEventKind::key) return 0;
  // A key is dropped when the mask does not ask for keys or while a mouse button is held.
  if (!(mask & 1) || input.held) return 0;
  int code = conTranslateKey(event.key);
  input.lastFromMouse = false;
  input.modFlags = conModFlagsOf(event.key.control);
  // Ctrl with Alt+F7 has a code of its own; the test needs the flags stored just above.
  if (code == kAltF7 && (input.modFlags & kConModCtrl)) code = 768;
  return code;
}

int conWaitInput(int mask) {
  // With no repeat running the wait could last until the next event; a limit of one second lets
  // the idle procedure run in between.
  if (input.idle && input.repeatInterval == kConInfinite) input.repeatInterval = 1000;
  for (;;) {
    conBackend().wait(std::min(input.repeatInterval, input.keyTimer));
    conDispatchControl();
    // A timeout or an event not asked for gives 0 and the loop waits again, unless keyIdle
    // supplies a code.
    if (const int code = afterIdle(conReadInput(mask, 1))) return code;
  }
}

int conPollInput(uint32_t ms) {
  conBackend().poll(ms);
  conDispatchControl();
  return afterIdle(conReadInput(3, 0));
}

int conGetKey() { return conWaitInput(3); }

int conGetKeyOnly() { return conWaitInput(1); }

int conGetMouse() { return conWaitInput(2); }

void conFlushInput() {
  conBackend().flushInput();
  // A held button is forgotten with the queue, or it would go on repeating after the flush.
  input.held = 0;
  input.rawX = input.rawY = -1;
  input.repeatTime = 0;
  input.repeatInterval = kConInfinite;
}

uint32_t conSetKeyTimer(uint32_t ms) {
  // A timer that was off is answered as kConInfinite, not 0; passing that back turns it off again.
  return std::exchange(input.keyTimer, ms == 0 ? kConInfinite : ms);
}

ConIdleFn conSetIdleProc(ConIdleFn idle) { return std::exchange(input.idle, idle); }

ConIdleFn conGetIdleProc() { return input.idle; }

ConKeyIdleFn conSetKeyIdleProc(ConKeyIdleFn idle) { return std::exchange(input.keyIdle, idle); }

int conGetLayout(int* switchKey) {
  if (switchKey) *switchKey = input.switchKey;
  return input.layout;
}

void conSetLayout(int layout) { input.layout = std::clamp(layout, 0, 2); }

void conSetLayoutProc(ConLayoutFn proc) { input.layoutProc = proc; }

int conGetModFlags() { return input.modFlags; }

void conSetModFlags(int flags) { input.modFlags = flags; }

int conGetScanCode() { return input.scan; }

void conSetScanCode(int scan) { input.scan = scan; }

void conGetMousePos(int* x, int* y) {
  if (x) *x = input.mouseX;
  if (y) *y = input.mouseY;
}

void conInjectKey(int code, int flags, int scan) {
  int vk = 0;
  // The first row with the code in one of its four columns gives the key; the row with vk -1 ends
  // the table.
  for (const KeyMapRow* row = conKeyTable(input.layout); row->vk != -1 && !vk; ++row)
    if (row->plain == code || row->shift == code || row->ctrl == code || row->alt == code)
      vk = row->vk;
  uint32_t control = 0;
  if (flags & kConModShift) control |= kConShift;
  // Both sides are set, and conModFlagsOf folds them into one flag again.
  if (flags & kConModCtrl) control |= kConLeftCtrl | kConRightCtrl;
  if (flags & kConModAlt) control |= kConLeftAlt | kConRightAlt;
  if (flags & kConModScroll) control |= kConScrollLock;
  if (flags & kConModNum) control |= kConNumLock;
  if (flags & kConModCaps) control |= kConCapsLock;
  ConEvent event{};
  event.kind = ConEventKind::key;
  // Code 366, if no row held it, would give character 0, where its low byte alone would pass for
  // character 110.
  event.key = {true, 1, static_cast<uint16_t>(vk), static_cast<uint16_t>(scan),
               // A code no row holds is a character only when it is one.
               static_cast<uint8_t>(vk == 0 && code > 0xFF ? 0 : code & 0xFF), control};
  conBackend().inject(event, false);
}

int conMouseArrow(int x, int y, int width, int height, int code) {
  const bool pressedInside = input.pressX >= x && input.pressX < x + width && input.pressY >= y &&
                             input.pressY < y + height;
  if (!pressedInside || (code != 514 && code != 516)) return code;
  // Rows are tested before columns, so a pointer above and to the left gives 328. With x 10 and
  // width 5 the inside is columns 10 to 14, and column 15 gives 333.
  if (input.mouseY < y) return 328;
  if (input.mouseY > y + height - 1) return 336;
  if (input.mouseX < x) return 331;
  if (input.mouseX > x + width - 1) return 333;
  return code;
}

ConControlFn conSetControlHandler(ConControlFn handler) {
  return std::exchange(controlHandler, handler);
}

void conDispatchControl() {
  ConControl event;
  // Takes the waiting events one by one; the first that no handler accepts ends the process, so
  // the call does not return then.
  while (conBackend().takeControl(event)) {
    if (controlHandler && controlHandler(event)) continue;
    // The screen is left first: on a terminal a message written over the
    // console's screen would go with it.
    conClose();
    std::fprintf(stderr, "console: %s and no handler took it; exit %d\n", controlName(event),
                 kAbnormalEndExit);
    std::exit(kAbnormalEndExit);
  }
}
