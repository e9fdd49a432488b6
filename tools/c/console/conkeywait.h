// The console's key-wait hook: consulted again and again while a dialog
// waits for a key; a non-zero answer is taken as the key pressed.  Empty at
// start.  A caller may install its own for the time of a question and put
// the one before back afterwards; it is swapped atomically, from any thread.
#pragma once

#include <atomic>

typedef int (*ConKeyWaitFn)();

extern std::atomic<ConKeyWaitFn> conKeyWaitHook;
