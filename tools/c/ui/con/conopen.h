// Opening, closing and sizing the console.
//
// A mode word asks for a size: -1 keeps the present one; a word with bit
// 0x100 asks for 80 x 28, else with bit 0x200 for 80 x 50, else 80 x 25
// (so -10, which has 0x100, gives 28 rows).  ScreenMode reports the rows:
// 3 up to 25, 259 up to 35, 515 above.  Sizes are bounded by the largest
// the console can take.  The screen buffer is always the window: there is
// no scroll-back, and no registry to read a preferred size from.
//
// Closing first gives the device back (a headless console writes its dumps
// of the screen as the program left it), then the cursor and, after an
// explicit size, the size found at open.
// The first open registers a close at process exit, so a program that ends
// without conClose still leaves the console as it found it (and a headless
// console writes its dumps).  While open, handing the console to a child
// program (conSuspend/conReopen of the runtime) releases and resumes it,
// toolsSleep pauses on the console's clock (consleep.h), the
// out-of-memory message shows on the console (uialloc.h) and so do the
// runtime's message windows, boxes and questions (dialoghooks.h).
#pragma once

inline constexpr int kScreenMode25 = 3;
inline constexpr int kScreenMode28 = 259;
inline constexpr int kScreenMode50 = 515;

// Opens at the size of the mode word; the ScreenMode of the size reached.
int conOpen(int mode);
// Opens at that size; the ScreenMode reached.
int conOpenSize(int cols, int rows);
// The open itself: -1, -1 keeps the size; any other pair sets it and
// remembers to give the old size back at close.
void conInit(int cols, int rows);
void conClose();
// Lends the console to a child program and takes it back.
void conRelease();
void conResume();

void conSetScreenMode(int mode);
int conGetScreenMode();
void conRefreshSize();
void conSetScreenSize(int cols, int rows);
// No registry here: the outputs are left as the caller set them.
void conBufferSizeSetting(int* cols, int* rows);

int conScreenModeOf(int rows);
