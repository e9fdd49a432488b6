// The notification registry: a process-wide list of timers, called from the
// console's idle step when their period has passed, and event
// subscriptions, called when their numbered event is broadcast.
//
// A callback gets (first argument, value, data): for a timer the console's
// tick in ms, for an event the broadcast's argument.  A timer of period 0
// runs at every idle step; another runs when at least its period has passed
// since its last call (since the subscription for the first).  Broadcasts
// call the event's entries in order of subscription.
//
// Every operation holds the registry's re-entrant lock, the callbacks'
// execution included: a callback may subscribe and remove, even several
// entries and its own, but must not wait for another thread that uses the
// registry.  An entry removed while a walk runs is left out of the rest of
// that walk and freed when the outermost walk ends.  A timer step that comes
// while a walk runs does nothing.
//
// Subscriptions answer 0, or -1 when no entry can be allocated (or for the
// event number 0, which marks a timer); removals
// 0, or -1 when no entry matches.
#pragma once

#include <cstdint>

typedef void (*NotifyFn)(intptr_t argument, intptr_t value, intptr_t data);

// Events of the system.
inline constexpr int32_t kNotifyDriver4 = 1;   // console driver notification 4
inline constexpr int32_t kNotifyDriver7 = 2;   // console driver notification 7
inline constexpr int32_t kNotifyKey = 3;       // a key a panel, field loop or button received
inline constexpr int32_t kNotifyBreak = 4;     // Ctrl-Break raised
inline constexpr int32_t kNotifyDebugger = 5;  // debugger or form designer start (1) / end (0)

int notifySubscribe(uint32_t periodMs, intptr_t value, NotifyFn callback, intptr_t data);
int notifySubscribeEvent(int32_t event, intptr_t value, NotifyFn callback, intptr_t data);
int notifyUnsubscribe(intptr_t value, NotifyFn callback);
// With a null data (0) the first entry of that value and callback goes
// whatever its data.
int notifyUnsubscribeFn(intptr_t value, NotifyFn callback, intptr_t data);
void notifyBroadcast(int32_t event, intptr_t argument);
void notifyBroadcastId(int32_t event);
// The timer step; the console port's idle callback.
void notifyTick();
