// The cursor and the bell.
//
// Shape codes: 262 a 90 % cursor, 775 50 %, 8192 hidden, any other 25 %.
// conGetCursor answers the position and a code read back from the cursor:
// 8192 hidden, 775 at 50 %, any other size 1543 (so 262 reads back as
// 1543).  conSetCursorSize: 0 hides the cursor, else shows it at that size.
#pragma once

inline constexpr int kCursorLarge = 262;
inline constexpr int kCursorHalf = 775;
inline constexpr int kCursorHidden = 8192;
inline constexpr int kCursorNormal = 1543;

void conSetCursorPos(int x, int y);
void conSetCursorShape(int shape);
void conSetCursorSize(int percent);
int conGetCursor(int* x, int* y);
// 1000 Hz for 200 ms, as the device can.
void conBeep();
