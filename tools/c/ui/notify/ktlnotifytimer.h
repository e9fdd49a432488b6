// The script timers' system service over the notification registry: a
// system timer is a registry timer of its period whose callback ticks
// ktlSystemTimerFire with the timer's id.  The console host installs it
// with ktlSetTimerService; the console's idle step (notifyTick) then fires
// the timers while the thread waits for input.
#pragma once

#include "ktl/ktltimer.h"

const KtlTimerService* notifyTimerService();
