/*
 * Lets a script object start, keep and stop timers that call back into the script. setTimer
 * resolves the callback, starts the timer through the installed service or a host message, and
 * puts the record in the object's ring only once it runs. Ticks come back through ktlTimerFire,
 * directly for host timers and by id through a shared, mutex-guarded map for system timers.
 * Removing a timer or destroying the object unlinks the record first and then frees it, which also
 * stops it.
 */
#include "ktl/ktltimer.h"

#include <unistd.h>

#include <cstddef>
#include <map>
#include <mutex>

#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostsvc.h"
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
  // The ring links records through their embedded link field and does not own them, so whoever
  // unlinks one must also free it.
  ringInit(&t->timers, RING_NOT_OWNER, int32_t(offsetof(KtlTimerRec, link)));
  t->freeFn = ktlTimerFree;
}

int32_t init(void*, void*) { return 0; }

const KtlTimerService* service = nullptr;

// The system timers by id, for the ticks of any thread.
std::mutex systemMutex;
std::map<intptr_t, KtlTimerRec*> systemTimers;
// Incremented before use, so the first id is 1 and 0 stays free to mean no system timer.
intptr_t lastSystemId = 0;

void setBool(ScriptValue* result, bool v) {
  if (!result) return;
  const uint8_t b = v ? 1 : 0;
  ktlValClear(result);
  ktlValSet(result, kValBool, &b);
}

// The record enters the map before the service starts, so that even an immediate tick can find it.
// A refused start takes the entry out again and resets the id to 0. The service is called with the
// mutex released, because ktlSystemTimerFire takes the same mutex.
bool startSystem(KtlTimerRec* r, uint32_t period) {
  const KtlTimerService* s = service;
  if (!s) return false;
  {
    std::lock_guard<std::mutex> lock(systemMutex);
    r->systemId = ++lastSystemId;
    systemTimers[r->systemId] = r;
  }
  if (s->start(r->systemId, period)) return true;
  std::lock_guard<std::mutex> lock(systemMutex);
  systemTimers.erase(r->systemId);
  r->systemId = 0;
  return false;
}

bool startHost(KtlTimerRec* r, uint32_t period) {
  // The id goes out as -1, so a host that leaves the message untouched counts as a failed start.
  KtlHostTimerMsg m{int32_t(period), ktlTimerFire, r, r->userId, -1, 1};
  ktlHostMsg(kMsgHostTimer, &m);
  r->hostId = m.hostId;
  return m.hostId != -1;
}

int32_t setTimer(void* d, ScriptValue* result) {
  const int32_t period = ktlArgInt(1, 10000);
  const ScriptValue* p = ktlArg(3);
  const bool system = ktlArgBool(4, false);
  ScriptSymbol* procedure = nullptr;
  void* object = nullptr;
  int32_t member = 0;
  if (p->type == kValString && p->s) {
    procedure = ktlFindProc(p->s);
  } else if (p->type == kValProcRef) {
    procedure = static_cast<ScriptSymbol*>(p->p);
  } else if (p->type == kValMethodRef) {
    KtlMethodRef ref{};
    ktlValGet(p, &ref);
    object = ref.object;
    member = ref.member;
  }
  // Only a system timer may go on without a callback; when it ticks, ktlTimerFire finds nothing to
  // call.
  if (!system && !procedure && !object) {
    setBool(result, false);
    return 0;
  }
  auto* r = static_cast<KtlTimerRec*>(ktlAlloc(sizeof(KtlTimerRec)));
  if (!r) {
    setBool(result, false);
    return 0;
  }
  *r = KtlTimerRec{};
  r->userId = ktlArgInt(2, 0);
  r->procedure = procedure;
  r->methodObject = object;
  r->memberId = member;
  r->owner = ktlThreadState();
  r->hostId = -1;
  r->ownerThread = int32_t(::gettid());
  r->system = system ? 1 : 0;
  // A negative period becomes 0 instead of wrapping to a huge unsigned value.
  const uint32_t ms = period < 0 ? 0 : uint32_t(period);
  r->started = (system ? startSystem(r, ms) : startHost(r, ms)) ? 1 : 0;
  if (!r->started) {
    // The record is not yet in the ring and nothing runs for it, so plain ktlFree is enough here.
    ktlFree(r);
    setBool(result, false);
    return 0;
  }
  ringAppend(&dataOf(d)->timers, r);
  setBool(result, true);
  return 0;
}

// Removes one timer per call, the first in the ring with this user id. User ids are not checked
// for duplicates in setTimer, so a second timer with the same id keeps running.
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
  // The first record is fetched anew each round, since the previous one, with its link, is already
  // freed.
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

// The record must come from ktlAlloc, because ktlTimerFree ends in ktlFree. On false the caller
// still holds it.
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

void ktlTimerFree(void* timer) {
  auto* r = static_cast<KtlTimerRec*>(timer);
  if (r && r->started && r->system) {
    {
      std::lock_guard<std::mutex> lock(systemMutex);
      // The id leaves the map before the service is told to stop, so a tick arriving in between
      // finds no record.
      systemTimers.erase(r->systemId);
    }
    if (const KtlTimerService* s = service) s->stop(r->systemId);
  } else if (r && r->started && r->hostId != -1) {
    KtlHostTimerMsg m{0, ktlTimerFire, r, r->userId, -1, 0};
    ktlHostMsg(kMsgHostTimer, &m);
  }
  ktlFree(timer);
}

void ktlSetTimerService(const KtlTimerService* s) { service = s; }

void ktlSystemTimerFire(intptr_t id) {
  KtlTimerRec* r = nullptr;
  {
    std::lock_guard<std::mutex> lock(systemMutex);
    auto it = systemTimers.find(id);
    if (it != systemTimers.end() && it->second->ownerThread == int32_t(::gettid())) r = it->second;
  }
  // Only the owning thread frees its timers, so the record stays while it
  // runs here.
  if (r) ktlTimerFire(0, 0, r);
}

void ktlTimerFire(intptr_t, intptr_t, KtlTimerRec* timer) {
  if (!timer) return;
  // The previous state is kept in a local and restored at the end, since the called script may
  // remove this very timer and free the record.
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
