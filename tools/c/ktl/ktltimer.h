// KtlTimer: the native class whose objects keep a list of timers.  Each
// timer calls a procedure, or a method of an object, with its user id when
// it fires.  Starting timers (setTimer) belongs to the timer service; until
// it exists setTimer starts nothing and answers FALSE.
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
