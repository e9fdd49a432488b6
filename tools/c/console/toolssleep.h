// toolsSleep: suspends the calling thread for the given milliseconds.  A
// replaceable hook, so that code that sleeps between retries can be tried
// without waiting; null puts the default (a real sleep) back.
#pragma once

#include <cstdint>

typedef void (*ToolsSleepFn)(uint32_t milliseconds);

void toolsSleep(uint32_t milliseconds);
ToolsSleepFn toolsSetSleepHook(ToolsSleepFn hook);
