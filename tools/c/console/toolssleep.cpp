/*
 * Passes each sleep to sleepHook, which starts as a blocking sleep of the calling thread and can
 * be exchanged through toolsSetSleepHook.
 */
#include "console/toolssleep.h"

#include <chrono>
#include <thread>

#include "console/conhook.h"

namespace {

void realSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ToolsSleepFn sleepHook = realSleep;

}  // namespace

void toolsSleep(uint32_t milliseconds) { sleepHook(milliseconds); }

ToolsSleepFn toolsSetSleepHook(ToolsSleepFn hook) {
  return installHook(sleepHook, hook, realSleep);
}
