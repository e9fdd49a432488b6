/*
 * Sets and reads the console backend's cursor by shape code or percentage, and rings its bell.
 */
#include "ui/con/concursor.h"

#include "ui/con/constate.h"

void conSetCursorPos(int x, int y) { conBackend().setCursorPos(x, y); }

void conSetCursorShape(int shape) {
  switch (shape) {
    case kCursorLarge:
      conSetCursorSize(90);
      break;
    case kCursorHalf:
      conSetCursorSize(50);
      break;
    case kCursorHidden:
      conSetCursorSize(0);
      break;
    default:
      conSetCursorSize(25);
  }
}

void conSetCursorSize(int percent) {
  ConsoleBackend& backend = conBackend();
  // Hiding passes the present size along, so only the visibility changes.
  if (percent == 0)
    backend.setCursorShape(false, backend.cursor().size);
  else
    backend.setCursorShape(true, percent);
}

int conGetCursor(int* x, int* y) {
  const ConCursor cursor = conBackend().cursor();
  if (x) *x = cursor.x;
  if (y) *y = cursor.y;
  if (!cursor.visible) return kCursorHidden;
  // A visible size other than 50 reads as kCursorNormal, which sets 25 % when passed back.
  return cursor.size == 50 ? kCursorHalf : kCursorNormal;
}

void conBeep() { conBackend().beep(); }
