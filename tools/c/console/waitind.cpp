/*
 * Forwards the start and end of a wait to two hooks that are set separately, so a replacement that
 * counts nesting has to install both.
 */
#include "console/waitind.h"

#include "console/conhook.h"

namespace {

void noIndication(int, const char*, int) {}
void noEnd() {}

WaitBeginFn beginHook = noIndication;
WaitEndFn endHook = noEnd;

}  // namespace

void waitBegin(int timeout, const char* text, int flag) { beginHook(timeout, text, flag); }

void waitEnd() { endHook(); }

WaitBeginFn waitSetBeginHook(WaitBeginFn hook) {
  return installHook(beginHook, hook, noIndication);
}

WaitEndFn waitSetEndHook(WaitEndFn hook) { return installHook(endHook, hook, noEnd); }
