// conSleep: a pause on the console layer's clock, after flushing what was
// drawn: under the headless back end virtual time moves on at once,
// elsewhere the thread sleeps (nanosleep).  While the console is open it is
// toolsSleep's hook (console/toolssleep.h), so everything that pauses runs
// on the clock the screen runs on.
#pragma once

#include <cstdint>

void conSleep(uint32_t ms);
