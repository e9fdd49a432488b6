/*
 * Defines the shared slot, set to null before any constructors run.
 */
#include "console/conkeywait.h"

std::atomic<ConKeyWaitFn> conKeyWaitHook{nullptr};
