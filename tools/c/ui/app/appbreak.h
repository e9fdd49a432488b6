// Ctrl-Break: the break flag, the consoles' close events and the break
// confirmation.
//
// ctrlBrkInit installs ctrlBrkHandler as the console's control handler
// (unless a terminal is attached or the program is an application server),
// clears the break flag and enables breaks unless a terminal is attached;
// ctrlBrkDone disables breaks, clears the flag and removes the handler.
// The handler runs on the user-interface thread at its wait for input:
// Ctrl-C and Ctrl-Break go to ctrlBrkSignal, which, while breaks are
// enabled, raises the break (sets the flag, then calls the break callback);
// a close, a log-off or a shutdown ends the program through appExit (-1, 5):
// the exit procedures of negative priority run and the exit code is 3.
// While the handler is installed, a close, log-off or shutdown the
// user-interface thread does not take in time ends the program from the
// control side (closewatch.h).
// brkConfirm clears a set flag and asks "Вы действительно хотите прервать
// работу?" (focus on no, Esc allowed); true for yes.  A confirmation asked
// while one is open answers false.  With the screen-on switch set
// (brkSetScreenOn answers the one before; off at start) the question shows
// even while screen output is off.  brkCheckExit ends the program with
// exit code 203 (every exit procedure running) when brkConfirm says yes.
// The flag may be set from any thread.
#pragma once

#include "console/conbackend.h"

inline constexpr int kBreakExitCode = 203;
inline constexpr int kCloseExitCode = 5;

typedef void (*BrkCallbackFn)();
typedef void (*BrkConfirmFn)(bool confirmed);

void ctrlBrkInit();
void ctrlBrkDone();
void ctrlBrkEnable();
void ctrlBrkDisable();
bool ctrlBrkEnabled();
bool ctrlBrkHandler(ConControl event);
void ctrlBrkSignal();

void brkRaise();
void brkSet();
void brkClear();
bool brkTest();
void brkSetCallback(BrkCallbackFn callback);
bool brkConfirm();
BrkConfirmFn brkSetConfirmCallback(BrkConfirmFn callback);
bool brkSetScreenOn(bool on);
void brkCheckExit();
