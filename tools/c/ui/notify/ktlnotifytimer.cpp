/*
 * Carries the timer service's start and stop over to the notification registry, with the timer's
 * id as both value and data.
 */
#include "ui/notify/ktlnotifytimer.h"

#include "ui/notify/notify.h"

namespace {

void tick(intptr_t, intptr_t id, intptr_t) { ktlSystemTimerFire(id); }

bool start(intptr_t id, uint32_t periodMs) { return notifySubscribe(periodMs, id, tick, id) == 0; }

void stop(intptr_t id) { notifyUnsubscribeFn(id, tick, id); }

const KtlTimerService kService = {start, stop};

}  // namespace

const KtlTimerService* notifyTimerService() { return &kService; }
