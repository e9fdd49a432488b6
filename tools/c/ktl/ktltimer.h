// KtlTimer: the native class whose objects keep a list of timers.  Each
// timer calls a procedure, or a method of an object, with its user id when
// it fires.
//
// setTimer(period in ms, 10000 by default; user id, 0; procedure: a
// name, PROCREF or METHODREF; system flag) adds a timer and starts it: a
// system timer through the timer service the host installs (none: FALSE),
// otherwise, with a procedure, a host timer through host message 170
// (TRUE when the host gave an id).  Without a procedure or the system flag
// nothing starts and the answer is FALSE.  A system timer fires only on
// the thread that made it: a tick on another thread does nothing.  The
// map of system timers is guarded.  The method object of a METHODREF is
// not counted: the timer goes with its KtlTimer object.
#pragma once

#include <cstdint>

#include "lists/ringlist.h"

struct ScriptSymbol;
struct ScriptThreadState;

struct KtlTimerRec {
  RingLink link;
  int32_t userId;
  ScriptSymbol* procedure;  // called with the user id, or null
  void* methodObject;       // else its member is called with the user id
  int32_t memberId;
  ScriptThreadState* owner;  // the state the timer fires in
  intptr_t systemId;         // the system timer's id, 0 for none
  int32_t hostId;            // the host timer's id, -1 for none
  int32_t ownerThread;       // the thread that made it (gettid)
  uint8_t started;
  uint8_t system;
};

// The host's system timers: start calls ktlSystemTimerFire(id) on the
// host's timer thread every period until stop; false when none can be made.
struct KtlTimerService {
  bool (*start)(intptr_t id, uint32_t periodMs);
  void (*stop)(intptr_t id);
};
// Installs the service (null: no system timers).
void ktlSetTimerService(const KtlTimerService* service);
// A system timer's tick: its timer fires when it is known and this thread
// made it; otherwise nothing happens.
void ktlSystemTimerFire(intptr_t id);

// Host message 170: a host timer started (start 1, hostId out) or stopped.
inline constexpr int kMsgHostTimer = 170;
struct KtlHostTimerMsg {
  int32_t period;
  void (*routine)(intptr_t, intptr_t, KtlTimerRec*);
  KtlTimerRec* record;
  int32_t userId;
  int32_t hostId;
  int32_t start;
};

// Registers "KtlTimer" with the current state (the "system" module does).
void ktlRegisterTimerClass();
// Appends a timer to the timers of a KtlTimer object (false for another
// object); the object's list frees it with ktlTimerFree.
bool ktlTimerAdd(void* object, KtlTimerRec* timer);
// The number of timers the object keeps (-1 for another object).
int32_t ktlTimerCount(void* object);
// Stops and frees a timer.
void ktlTimerFree(void* timer);
// Fires a timer: its owning state is current for the call.
void ktlTimerFire(intptr_t, intptr_t, KtlTimerRec* timer);
