// Waiting for input and turning console events into key codes (KeyCode).
//
// conReadInput (mask: 1 keys, 2 mouse; wait flag) translates at most one
// pending event:
// - a resize re-reads the size and gives 500 (the mouse position then holds
//   the new columns and rows);
// - mouse events (when accepted): 513/517/508 press (520 a double click),
//   515/518/509 release, 516/519/510 drag (the queued moves with the same
//   buttons taken up to the newest), wheel 521 away from the user, 511
//   toward (the signed delta kept as the scan code);
// - a held left button repeats 514, first after 500 ms, then every 50 ms
//   (only with the wait flag or an event read);
// - key events (when accepted and no button is held; else the key is
//   lost): the column Alt, else Ctrl, else Shift, else plain of the layout's
//   table (conkeytables.h).  A character key without Ctrl and Alt gives the
//   console's own character when no layout-switch key is set (a "?" for F
//   and O becomes 242-245), else the table's, Caps Lock inverting Shift for
//   letters and [ ] ; ' , . `.  Alt held while typing up to four digits on
//   the numeric pad gives, when Alt is released, their value modulo 256 (0
//   gives no key); a fifth digit is swallowed, an enhanced key ends the
//   entry.  The layout-switch key held with exactly its modifier
//   combination (Shift 3, Ctrl 4, Alt 8, or-ed) moves the layout on (0, 1,
//   then 2 when three layouts are on) and tells the layout callback.
//   Alt+F7 with Ctrl gives 768.  A key event without a virtual key (a
//   character no key types, pasted) gives its character from 20h up.
// Every code keeps the event's ConModFlags (1 Shift, 4 Ctrl, 8 Alt, 0x10
// Scroll Lock, 0x20 Num Lock, 0x40 Caps Lock) and its scan code.
//
// conWaitInput waits, for the smaller of the repeat interval and the key
// timer at a time, until a code comes or the key-returning idle callback
// gives one; the plain idle callback runs after every cycle.  With an idle
// callback set, the repeat interval is at least one second.  conPollInput
// waits once, at most the given time.
//
// Control events (Ctrl-C, Ctrl-Break, close, log-off, shutdown) arrive from
// other threads; the wait loop hands each to the handler installed by
// conSetControlHandler.  With none installed, or when it answers false, the
// program ends with exit code 3, as an abnormal end does (the console is
// closed on the way out).
#pragma once

#include "console/conbackend.h"
#include "ui/con/coninputstate.h"

inline constexpr int kConModShift = 1;
inline constexpr int kConModCtrl = 4;
inline constexpr int kConModAlt = 8;
inline constexpr int kConModScroll = 0x10;
inline constexpr int kConModNum = 0x20;
inline constexpr int kConModCaps = 0x40;

int conGetKey();
int conGetKeyOnly();
int conGetMouse();
int conWaitInput(int mask);
int conPollInput(uint32_t ms);
int conReadInput(int mask, int wait);
void conFlushInput();

// The key timer (0 = none); answers the one before.
uint32_t conSetKeyTimer(uint32_t ms);
ConIdleFn conSetIdleProc(ConIdleFn idle);
ConIdleFn conGetIdleProc();
ConKeyIdleFn conSetKeyIdleProc(ConKeyIdleFn idle);

int conGetLayout(int* switchKey);
void conSetLayout(int layout);
void conSetLayoutProc(ConLayoutFn proc);

// What the last translated event left: modifier flags, scan code, mouse
// position; the key queue changes the first two.
int conGetModFlags();
void conSetModFlags(int flags);
int conGetScanCode();
void conSetScanCode(int scan);
void conGetMousePos(int* x, int* y);

// Puts one key-down event into the console input: the virtual key of the
// first row of the layout's table that holds the code in any column (0
// when none), the code's low byte as its character, the flags as its
// control-key state.
void conInjectKey(int code, int flags, int scan);
// While a held button (514, 516) drags out of the rectangle it was pressed
// in: 328 above it, 336 below, else 331 left, 333 right; otherwise the code.
int conMouseArrow(int x, int y, int width, int height, int code);

typedef bool (*ConControlFn)(ConControl event);
// Installs a handler (null for none); answers the one before.
ConControlFn conSetControlHandler(ConControlFn handler);
// Hands every pending control event to the handler.
void conDispatchControl();
