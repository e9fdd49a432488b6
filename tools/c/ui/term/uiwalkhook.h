// The walk notification of lists and browsers: they call uiWalkHook with
// 1 before and with 0 after a walk over their rows or records (a scroll
// panel around the handler of key 772, a record list around its row
// search), so that a terminal could show that a long walk is under way.
// No terminal is ever attached here, so by default it does nothing and
// answers -1.  uiWalkSetHook puts a handler in its place (null puts the
// default back) and answers the one before; uiWalkHook then answers the
// handler's answer.
#pragma once

typedef int (*UiWalkFn)(int phase);

int uiWalkHook(int phase);
UiWalkFn uiWalkSetHook(UiWalkFn hook);
