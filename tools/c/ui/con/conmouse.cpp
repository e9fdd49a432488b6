// Mouse events become mouse codes.
#include <algorithm>

#include "ui/con/coninputstate.h"
#include "ui/con/constate.h"

namespace {

int pressCode(int button) { return button == 1 ? 513 : button == 2 ? 517 : 508; }
int releaseCode(int button) { return button == 1 ? 515 : button == 2 ? 518 : 509; }
int dragCode(int button) { return button == 1 ? 516 : button == 2 ? 519 : 510; }

// Two buttons at once, such as state 3, are not accepted, and translate then gives no code.
bool isOneButton(uint32_t state) { return state == 1 || state == 2 || state == 4; }

// While a button is dragged, the queued moves with the same buttons are
// taken up to the newest; other events but mouse events are dropped; a
// mouse event with other buttons stays queued.
void coalesceDrag(ConMouseEvent& mouse, std::size_t pending) {
  ConsoleBackend& backend = conBackend();
  ConEvent next;
  // Starts at 1 because pending still counts the event already read: with 3 pending, at most two
  // more are taken.
  for (std::size_t i = 1; i < pending && backend.peek(0, next); ++i) {
    if (next.kind == ConEventKind::mouse && next.mouse.buttons != mouse.buttons) return;
    backend.read(next);
    if (next.kind == ConEventKind::mouse) mouse = next.mouse;
  }
}

// For 80 columns, 85 becomes 79 and -3 becomes 0. The inner max keeps the upper bound from falling
// below 0, which std::clamp does not allow.
int onScreen(int value, int size) { return std::clamp(value, 0, std::max(size - 1, 0)); }

// Takes the event by reference, so that after a drag the caller records the position of the newest
// move, not of the first.
int translate(ConMouseEvent& mouse, std::size_t pending) {
  ConInputState& in = conInput();
  if (mouse.flags & kConMouseWheeled) {
    // The high word is a signed delta: 0xFF88 is -120 and gives 511.
    const auto delta = static_cast<int16_t>(mouse.buttons >> 16);
    in.scan = delta;
    return delta >= 0 ? 521 : 511;
  }
  const uint32_t state = mouse.buttons & 0xFFFF;
  if (state == 0) {
    if (!in.held) return 0;
    // The release event has no button bits left, so the code comes from the button remembered at
    // the press, before held is cleared.
    const int code = releaseCode(in.held);
    in.repeatInterval = conReleaseInterval();
    in.held = 0;
    return code;
  }
  if (!isOneButton(state)) return 0;
  if (!in.held) {
    in.pressX = onScreen(mouse.x, conState().cols);
    in.pressY = onScreen(mouse.y, conState().rows);
    in.repeatInterval = 500;
    in.held = static_cast<int>(state);
    return mouse.flags & kConDoubleClick ? 520 : pressCode(in.held);
  }
  // Compares unclamped positions, so a drag beyond the screen edge still counts as movement; an
  // event at the same cell gives no code.
  if (mouse.x == in.rawX && mouse.y == in.rawY) return 0;
  coalesceDrag(mouse, pending);
  in.repeatInterval = 50;
  return dragCode(static_cast<int>(state));
}

}  // namespace

uint32_t conReleaseInterval() { return conInput().idle ? 1000 : kConInfinite; }

int conTranslateMouse(ConMouseEvent mouse, std::size_t pending) {
  ConInputState& in = conInput();
  const int code = translate(mouse, pending);
  // An event without a code leaves the recorded position, buttons and flags as they were.
  if (!code) return 0;
  in.repeatTime = conBackend().tickMs();
  in.rawX = mouse.x;
  in.rawY = mouse.y;
  in.mouseX = onScreen(mouse.x, conState().cols);
  in.mouseY = onScreen(mouse.y, conState().rows);
  in.buttons = mouse.buttons;
  in.modFlags = conModFlagsOf(mouse.control);
  return code;
}
