#include "ktl/ktltimer.h"

#include <cstddef>

#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

struct TimerData {
  RingList timers;
  void (*freeFn)(void*);
};

TimerData* dataOf(void* d) { return static_cast<TimerData*>(d); }

void start(TimerData* t) {
  ringInit(&t->timers, RING_NOT_OWNER, int32_t(offsetof(KtlTimerRec, link)));
  t->freeFn = ktlTimerFree;
}

int32_t init(void*, void*) { return 0; }

// Starting a timer is the timer service's: nothing starts yet.
int32_t setTimer(void*, ScriptValue* result) {
  if (result) {
    const uint8_t no = 0;
    ktlValClear(result);
    ktlValSet(result, kValBool, &no);
  }
  return 0;
}

int32_t remTimer(void* d, ScriptValue* result) {
  TimerData* t = dataOf(d);
  const int32_t id = ktlArgInt(1, 0);
  KtlTimerRec* found = nullptr;
  for (auto* r = static_cast<KtlTimerRec*>(ringFirst(&t->timers)); r && !found;
       r = static_cast<KtlTimerRec*>(ringNext(&t->timers, r)))
    if (r->userId == id) found = r;
  if (found) {
    ringRemove(&t->timers, found);
    t->freeFn(found);
  }
  if (result) {
    const uint8_t b = found ? 1 : 0;
    ktlValClear(result);
    ktlValSet(result, kValBool, &b);
  }
  return 0;
}

intptr_t constructor2(void* d, void*) {
  start(dataOf(d));
  return reinterpret_cast<intptr_t>(d);
}
int32_t constructor(void* d, void*) {
  start(dataOf(d));
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  TimerData* t = dataOf(d);
  while (void* r = ringFirst(&t->timers)) {
    ringRemove(&t->timers, r);
    t->freeFn(r);
  }
  return 0;
}

template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

KtlMemberRec members[] = {
    {"", -3, kMemberMethod, fn(init), nullptr, 0, 0, 0, 0},
    {"setTimer", -1, kMemberMethod, fn(setTimer), nullptr, 0, 0, 0, 0},
    {"remTimer", -1, kMemberMethod, fn(remTimer), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc timerClass = {
    "KtlTimer", sizeof(TimerData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TimerData* timersOf(void* object) {
  void* data = nullptr;
  return extObjStrucField("KtlTimer", object, &data) ? dataOf(data) : nullptr;
}

}  // namespace

void ktlRegisterTimerClass() { ktlCreateObject(&timerClass, 1, 1); }

bool ktlTimerAdd(void* object, KtlTimerRec* timer) {
  TimerData* t = timersOf(object);
  if (!t || !timer) return false;
  ringAppend(&t->timers, timer);
  return true;
}

int32_t ktlTimerCount(void* object) {
  TimerData* t = timersOf(object);
  return t ? ringCount(&t->timers) : -1;
}

void ktlTimerFree(void* timer) { ktlFree(timer); }

void ktlTimerFire(intptr_t, intptr_t, KtlTimerRec* timer) {
  if (!timer) return;
  ScriptThreadState* before = ktlSwitchState(timer->owner);
  if (timer->procedure) {
    ktlCallProcV(timer->procedure, kValInteger, &timer->userId, kCallArgsEnd);
  } else if (timer->methodObject) {
    ScriptValue cell;
    ktlValInit(&cell);
    ktlValSet(&cell, kValInteger, &timer->userId);
    extObjCall(timer->methodObject, timer->memberId, 0, 1, &cell, nullptr);
    ktlValClear(&cell);
  }
  ktlSwitchState(before);
}
