// The wait indication, as the runtime outside the console frame sees it:
// waitBegin (time-out in ms, text or null, flag) opens one nesting level,
// waitEnd closes one.  The console shows an indication only for a remote
// terminal, which this build does not attach, so the default hooks do
// nothing; the console frame may install its own (null puts the default
// back).
#pragma once

typedef void (*WaitBeginFn)(int timeout, const char* text, int flag);
typedef void (*WaitEndFn)();

void waitBegin(int timeout, const char* text, int flag);
void waitEnd();
WaitBeginFn waitSetBeginHook(WaitBeginFn hook);
WaitEndFn waitSetEndHook(WaitEndFn hook);
