// Interpreter instances, their cache and the instance API's tables.
#include "ktl/ktlinst.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlddf.h"
#include "ktl/ktlgroup.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlops.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstruclib.h"
#include "numeric/numeric96.h"

namespace {

// A module kept by an instance.
struct KeptModule {
  // The list calls are handed the record itself and their results are cast straight back to it, so
  // the link has to stay the first member.
  RingLink link;
  std::string name;
  // Set once the module's body has run in the current run. slotInitOnDemand skips records with
  // this set.
  uint8_t initialised = 0;
  // Cleared alone by slotDoneModule, which leaves initialised set. Only in that condition does
  // slotForgetModule clear initialised and let the body run again.
  uint8_t live = 0;
};

struct TKTLCacheInsts_impl;

// The host holds a pointer to iface and implOf casts it back to the whole record, so iface must
// remain the first member.
struct TKTLInstIntf_impl {
  tagTKTLInstance iface;
  // Decides which of the two handler lists slotAddHandler fills and how stopInstance tells the
  // handlers that they are removed.
  uint8_t shared = 0;
  char name[kInstNameMax + 1] = {};
  ScriptThreadState* state = nullptr;
  // start moves it from 1 to 2, initialise from 2 to 3, deinit back to 2 and stopInstance back to
  // 1.
  int32_t runState = kRunCreated;
  RingList kept{};                           // KeptModule, new ones in front
  tagTKTLMsgHandler* chain = nullptr;        // a shared instance's handler nodes
  tagTKTLMsgHandler* ownHandlers = nullptr;  // a non-shared instance's
  // Set when the cache has taken the instance and holds a reference of its own. apiDestroy then
  // gives the instance back instead of freeing it when one reference is left.
  uint8_t cached = 0;
  TKTLCacheInsts_impl* cache = nullptr;
  KtlInstHost* host = nullptr;
};

// A null interface stays null through the cast, so slots can convert first and test the result
// afterwards.
TKTLInstIntf_impl* implOf(tagTKTLInstance* i) { return reinterpret_cast<TKTLInstIntf_impl*>(i); }

// The instance's state current for the life of the guard.
struct InState {
  // With a null instance the thread's current state is switched to itself, so the guard changes
  // nothing and callers need no test of their own.
  explicit InState(TKTLInstIntf_impl* inst)
      : before(ktlSwitchState(inst ? inst->state : ktlThreadState())) {}
  ~InState() { ktlSwitchState(before); }
  // A copy would switch back a second time, possibly after another state had been made current.
  InState(const InState&) = delete;
  InState& operator=(const InState&) = delete;
  ScriptThreadState* before;
};

void printThroughHost(const char* text) { ktlHostMsg(kMsgDefaultPrint, const_cast<char*>(text)); }

void sendDestroyed(TKTLInstIntf_impl* inst);

// Messages of the instance's state: its own codes, then its handlers.
int dispatch(TKTLInstIntf_impl* inst, int code, void* data) {
  auto* words = static_cast<void**>(data);
  // The name goes in before the handlers run, so they can read it or put another in its place.
  if ((code == kMsgInstanceCreated || code == kMsgInstanceName) && words) words[0] = inst->name;
  // Answered here without asking the handlers, so none of them can replace the interface.
  if (code == kMsgInstanceInterface) {
    if (words) words[0] = &inst->iface;
    return 1;
  }
  // The shared chain is asked only when the instance's own handlers answered 0. A nonzero answer
  // from the first list is final.
  int answer = ktlMsgChainSend(inst->ownHandlers, &inst->iface, code, data);
  if (!answer) answer = ktlMsgChainSend(inst->chain, &inst->iface, code, data);
  // Done after the handlers, so a print routine set by one of them wins and the default only fills
  // a gap.
  if (code == kMsgPrintSetup && data) {
    auto* setup = static_cast<KtlPrintSetup*>(data);
    if (!setup->output) setup->output = printThroughHost;
  }
  if (code == kMsgStateDestroyed) sendDestroyed(inst);
  return answer;
}

// The handle is cast without a check. start stores the instance as the state's hostHandle before
// it installs this procedure.
int hostDispatcher(int code, void* data, void* handle) {
  return dispatch(static_cast<TKTLInstIntf_impl*>(handle), code, data);
}

// Reduces the name with ktlModuleNameOf just as loadInto does when it records a module, then
// compares without regard to case. If a module was kept twice, the newer record is found, because
// new ones go in front.
KeptModule* keptByName(TKTLInstIntf_impl* inst, const char* name) {
  char modName[kModuleNameMax + 1];
  ktlModuleNameOf(name, modName);
  for (auto* k = static_cast<KeptModule*>(ringFirst(&inst->kept)); k;
       k = static_cast<KeptModule*>(ringNext(&inst->kept, k)))
    if (strcasecmp(k->name.c_str(), modName) == 0) return k;
  return nullptr;
}

// Frees the records only. The modules they name have to be released separately, by ktlStopState or
// ktlDropModuleByName.
void dropKept(TKTLInstIntf_impl* inst) {
  while (auto* k = static_cast<KeptModule*>(ringPopFirst(&inst->kept))) delete k;
}

// De-initialisation: the run finished and ended, the kept modules marked.
void deinit(TKTLInstIntf_impl* inst) {
  for (auto* k = static_cast<KeptModule*>(ringFirst(&inst->kept)); k;
       k = static_cast<KeptModule*>(ringNext(&inst->kept, k)))
    k->initialised = k->live = 0;
  // Set before the shutdown runs, so a trap out of ktlExitNow, caught in stopInstance, no longer
  // finds the instance marked as initialised.
  inst->runState = kRunStarted;
  ktlExitNow();
}

bool initialise(TKTLInstIntf_impl* inst) {
  // A repeated call succeeds without running any body again, while an instance that has not been
  // started is refused.
  if (inst->runState == kRunInitialised) return true;
  if (inst->runState != kRunStarted) return false;
  ktlClearErrors();
  // On failure the run is ended again and the run state stays at 2, so the caller may load other
  // modules and try once more.
  if (!ktlRunAllGuarded(inst->state)) {
    ktlExitNow();
    return false;
  }
  inst->runState = kRunInitialised;
  // The run covered the modules loaded so far, including those kept on demand before it, so every
  // record is marked and slotInitOnDemand will not run them twice.
  for (auto* k = static_cast<KeptModule*>(ringFirst(&inst->kept)); k;
       k = static_cast<KeptModule*>(ringNext(&inst->kept, k)))
    k->initialised = k->live = 1;
  return true;
}

// Loads a module into the instance: kept (its record joins the list) or
// not (unloaded again); in run state 3 it is initialised at once unless
// on demand.
int loadInto(TKTLInstIntf_impl* inst, const char* name, bool keep, bool hidden, bool onDemand) {
  if (!inst || !name || (inst->runState != kRunStarted && inst->runState != kRunInitialised))
    return 0;
  InState in(inst);
  ScriptThreadState* st = inst->state;
  // The flag is cleared only while a kept module loads. It is put back after the guarded block, so
  // a trap during loading cannot leave it changed.
  const uint8_t arena = st->arenaFlag;
  if (keep) st->arenaFlag = 0;
  bool ok = false;
  const int32_t trap = ktlGuarded([&] {
    ktlClearErrors();
    const uint8_t savedHidden = ktlSetHiddenDefs(hidden ? 1 : 0);
    // A load that reports success but leaves errors counted in the state is treated as failed.
    ok = ktlLoadModule(st, name) && st->errorCount == 0;
    ktlSetHiddenDefs(savedHidden);
    // On demand matters only for a kept module in run state 3. In run state 2 no body runs here at
    // all, because initialise will run them later.
    if (ok && inst->runState == kRunInitialised && !(keep && onDemand)) {
      ScriptModule* m = ktlFindModule(name);
      ok = m && ktlRunModuleBody(m, st) == 0;
    }
  });
  st->arenaFlag = arena;
  if (trap) ok = false;
  // Looked up again outside the guarded block, since a failed load may still have left a module
  // behind that has to be dropped.
  ScriptModule* m = ktlFindModule(name);
  if (keep && ok) {
    auto* k = new KeptModule;
    char modName[kModuleNameMax + 1];
    ktlModuleNameOf(name, modName);
    k->name = modName;
    // Takes over the module's own mark. A module kept on demand in run state 3 whose body has not
    // run gets 0 here, which is what slotInitOnDemand looks for.
    k->initialised = k->live = m && m->initialised;
    ringInsertAt(&inst->kept, k, 0);
  } else if (m) {
    // Reached by a module that is not kept and by any failed load. The second argument is true
    // only after a failure.
    ktlDropModule(m, !ok);
  }
  return ok ? 1 : 0;
}

// Stops the instance: a de-initialisation in run state 3, the interpreter
// stopped, the handlers told 93.
void stopInstance(TKTLInstIntf_impl* inst) {
  InState in(inst);
  // Guarded so that a trap during the shutdown does not skip the steps below: the handlers are
  // still told and the run state still returns to 1.
  ktlGuarded([&] {
    if (inst->runState == kRunInitialised) deinit(inst);
    ktlStopState();
  });
  if (inst->shared) {
    // Each node is unlinked before its handler is called and not touched afterwards, and the head
    // is read afresh each round, so a handler may dispose of its own node during the call.
    while (tagTKTLMsgHandler* h = inst->chain) {
      inst->chain = h->next;
      h->next = nullptr;
      if (h->handler) h->handler(h, &inst->iface, kMsgHandlerRemoved, nullptr);
    }
  } else {
    // This message reaches the handlers through hostDispatcher and ownHandlers, so it must be sent
    // before the list is emptied.
    ktlHostMsg(kMsgHandlerRemoved, nullptr);
    inst->ownHandlers = nullptr;
  }
  dropKept(inst);
  inst->runState = kRunCreated;
}

void freeInstance(TKTLInstIntf_impl* inst) {
  if (inst->state) {
    // Taken off first, so that messages sent while the state goes away cannot reach an instance
    // about to be deleted. If others still hold references, the state outlives the instance.
    ktlSetHostProc(inst->state, nullptr);
    if (inst->state->refCount <= 1)
      ktlStateDestroy(inst->state);
    else
      ktlStateRelease(inst->state);
  }
  delete inst;
}

// A destroy request (50), after its handlers have seen it: the kept
// modules unloaded and the instance stopped; the instance's memory goes
// with its last reference (API slots 1 and 7), which its holder gives up.
void sendDestroyed(TKTLInstIntf_impl* inst) {
  // Works from the names in the records, which stopInstance frees, so the modules have to be
  // dropped before it is called.
  for (auto* k = static_cast<KeptModule*>(ringFirst(&inst->kept)); k;
       k = static_cast<KeptModule*>(ringNext(&inst->kept, k)))
    ktlDropModuleByName(k->name.c_str(), true);
  stopInstance(inst);
}

// Starting: 98, 183, ktlInitState, 180, 184.
bool start(TKTLInstIntf_impl* inst) {
  ScriptThreadState* st = inst->state;
  InState in(inst);
  ktlStateAddRef(st);
  st->instance = inst;
  bool ok = false;
  const int32_t trap = ktlGuarded([&] {
    // Set before the first message because loadInto refuses run state 1, and modules may have to
    // be loaded while the interpreter starts.
    inst->runState = kRunStarted;
    // The handle and the procedure must both be in place before message 98, which is the handler's
    // chance to refuse.
    st->hostHandle = inst;
    ktlSetHostProc(st, hostDispatcher);
    if (ktlHostMsg(kMsgInstanceRun, nullptr) != 0) return;
    // The handlers are given a copy, so writing to it does not alter the state's trace options.
    uint32_t traceWord = st->traceOptions;
    ktlHostMsg(kMsgTraceFlags, &traceWord);
    if (!ktlInitState(hostDispatcher)) return;
    int32_t setting = 0;
    ktlHostMsg(kMsgExistMode, &setting);
    // Preset to 1, so portable mode stays on unless a handler writes 0.
    uint8_t portable = 1;
    ktlHostMsg(kMsgDecimalOption, &portable);
    numericSetPortableMode(portable);
    ok = true;
  });
  // ok is set as the last step, so a refusal, a failed ktlInitState and a trap all end here, and
  // each is followed by message 99.
  if (!ok || trap) {
    ktlHostMsg(kMsgInstanceDone, nullptr);
    inst->runState = kRunCreated;
    return false;
  }
  return true;
}

const KtlInstTable* instTable();

// Builds the record and its thread state but sends no message and starts nothing. The name is cut
// to 31 characters, so one of 40 keeps its first 31, and a null name becomes empty.
TKTLInstIntf_impl* newInstance(const char* name, KtlInstHost* host, bool shared) {
  auto* inst = new (std::nothrow) TKTLInstIntf_impl;
  if (!inst) return nullptr;
  inst->iface.table = instTable();
  inst->shared = shared ? 1 : 0;
  std::snprintf(inst->name, sizeof inst->name, "%s", name ? name : "");
  inst->host = host;
  ringInit(&inst->kept, RING_NOT_OWNER, 0);
  inst->state = ktlStateCreate(nullptr);
  if (!inst->state) {
    delete inst;
    return nullptr;
  }
  // Leaves no state current. createInstance notes the caller's state beforehand and puts it back
  // after this returns.
  ktlSwitchState(nullptr);
  return inst;
}

// Creates and starts an instance with its handler; null when either fails.
tagTKTLInstance* createInstance(const char* name, KtlInstHost* host, bool shared,
                                tagTKTLMsgHandler* handler, KtlHandlerFactory factory,
                                void* argument, TKTLCacheInsts_impl* cache);

// The instance cache.
struct CacheEntry {
  RingLink link;
  TKTLInstIntf_impl* inst;
  int32_t state;  // 1 in use, 2 free, 3 to be dropped when given back
  // Raised by each cacheTake that finds the entry free, except that -1 is left as it is. cachePut
  // replaces the free entry with the lowest value.
  int32_t uses;
};
constexpr int32_t kEntryInUse = 1, kEntryFree = 2, kEntryDrop = 3;

// As with instances, cacheOf casts the interface pointer back to this record, so iface must stay
// first.
struct TKTLCacheInsts_impl {
  tagKTLCache iface;
  int32_t capacity = 0;
  uint8_t enabled = 1;
  RingList entries{};
};

TKTLCacheInsts_impl* cacheOf(tagKTLCache* c) { return reinterpret_cast<TKTLCacheInsts_impl*>(c); }

CacheEntry* entryOf(TKTLCacheInsts_impl* c, TKTLInstIntf_impl* inst) {
  for (auto* e = static_cast<CacheEntry*>(ringFirst(&c->entries)); e;
       e = static_cast<CacheEntry*>(ringNext(&c->entries, e)))
    if (e->inst == inst) return e;
  return nullptr;
}

// Compares without regard to case and returns the first match from the front of the list, whatever
// the entry's state.
CacheEntry* entryNamed(TKTLCacheInsts_impl* c, const char* name) {
  for (auto* e = static_cast<CacheEntry*>(ringFirst(&c->entries)); e;
       e = static_cast<CacheEntry*>(ringNext(&c->entries, e)))
    if (strcasecmp(e->inst->name, name) == 0) return e;
  return nullptr;
}

// The inner block ends the guard before the instance is freed, so the previous state is current
// again when this one is destroyed.
void destroyCached(TKTLInstIntf_impl* inst) {
  {
    InState in(inst);
    if (inst->runState != kRunCreated) stopInstance(inst);
  }
  freeInstance(inst);
}

void dropEntry(TKTLCacheInsts_impl* c, CacheEntry* e) {
  // The entry leaves the list before the instance is stopped, so handlers called during the stop
  // can no longer find it in the cache.
  ringRemove(&c->entries, e);
  TKTLInstIntf_impl* inst = e->inst;
  delete e;
  destroyCached(inst);
}

// Instance interface slots.
int slotLoad(tagTKTLInstance* i, const char* name) {
  // Loaded without being kept: in run state 3 the body runs at once, and the module is dropped
  // again before the call returns.
  return loadInto(implOf(i), name, false, false, false);
}
int slotKeep(tagTKTLInstance* i, const char* name, int hidden) {
  return loadInto(implOf(i), name, true, hidden != 0, false);
}
int slotKeepOnDemand(tagTKTLInstance* i, const char* name, int hidden) {
  return loadInto(implOf(i), name, true, hidden != 0, true);
}
int slotUnloadLast(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  InState in(inst);
  // New records go in front, so the first one is the module kept last.
  auto* k = static_cast<KeptModule*>(ringPopFirst(&inst->kept));
  if (!k) return 0;
  ktlDropModuleByName(k->name.c_str(), false);
  delete k;
  return 1;
}
int slotInit(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  InState in(inst);
  return initialise(inst) ? 1 : 0;
}
int slotDone(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  InState in(inst);
  deinit(inst);
  return 1;
}
int32_t slotRunState(tagTKTLInstance* i) { return i ? implOf(i)->runState : 0; }
ScriptSymbol* slotFind(tagTKTLInstance* i, const char* module, const char* name) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || inst->runState == kRunCreated || !name) return nullptr;
  InState in(inst);
  ScriptSymbol* s = ktlFindSymbolEx(name, nullptr, false, module);
  if (!s) return nullptr;
  const int kind = s->kind;
  // Only global variables, procedures and classes are handed out. A symbol of another kind is
  // answered as if it had not been found.
  return kind == kSymGlobalVar || kind == kSymProcedure || kind == kSymClass ? s : nullptr;
}
int slotSymAccess(tagTKTLInstance* i, ScriptSymbol* s, int32_t op, ScriptValue* cells,
                  int32_t count, ScriptValue* cell) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || inst->runState != kRunInitialised) return 0;
  InState in(inst);
  return ktlSymAccess(s, op, cells, count, cell, nullptr) ? 1 : 0;
}
int32_t slotErrorCount(tagTKTLInstance* i) {
  if (!i) return 0;
  InState in(implOf(i));
  return ktlErrorListCount();
}
ScriptErrItem* slotErrorAt(tagTKTLInstance* i, int32_t index) {
  if (!i) return nullptr;
  InState in(implOf(i));
  return ktlErrorAt(index);
}
int slotIsLoaded(tagTKTLInstance* i, const char* name) {
  if (!i || !name) return 0;
  InState in(implOf(i));
  return ktlFindModule(name) ? 1 : 0;
}
int slotAddHandler(tagTKTLInstance* i, tagTKTLMsgHandler* node) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || !node) return 0;
  tagTKTLMsgHandler** head = inst->shared ? &inst->chain : &inst->ownHandlers;
  // The new node becomes the head of the list. The instance does not own it, so it must stay valid
  // until it is removed or the instance stops.
  node->next = *head;
  *head = node;
  return 1;
}
int slotRemoveHandler(tagTKTLInstance* i, tagTKTLMsgHandler* node) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || !node) return 0;
  // Searches both lists, whichever kind the instance is. Walking by the address of each link lets
  // the head be unlinked like any other node.
  for (tagTKTLMsgHandler** at : {&inst->chain, &inst->ownHandlers})
    for (; *at; at = &(*at)->next)
      if (*at == node) {
        *at = node->next;
        node->next = nullptr;
        if (node->handler) node->handler(node, i, kMsgHandlerRemoved, nullptr);
        return 1;
      }
  return 0;
}
// Reads the state's module list directly, without making the state current. Modules with no time
// stamp are passed over, and the first file changed since loading makes the answer 0.
int slotFilesCurrent(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || !inst->state) return 0;
  RingList* list = &inst->state->modules;
  for (auto* m = static_cast<ScriptModule*>(ringFirst(list)); m;
       m = static_cast<ScriptModule*>(ringNext(list, m)))
    if (m->timeStamp && !ktlModuleFileCurrent(m->fileName, m->timeStamp)) return 0;
  return 1;
}
int slotSend(tagTKTLInstance* i, int code, void* data) {
  if (!i) return 0;
  InState in(implOf(i));
  return ktlHostMsg(code, data);
}
const char* slotName(tagTKTLInstance* i) { return i ? implOf(i)->name : nullptr; }
ScriptThreadState* slotState(tagTKTLInstance* i) { return i ? implOf(i)->state : nullptr; }
int versionTwo(tagTKTLInstance*, uint16_t* out) {
  if (out) *out = 0;
  return 2;
}
int slotRunTo(tagTKTLInstance* i, const char* module) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  InState in(inst);
  // A named module must be loaded already. Without a name the target is the module kept last, or
  // the first one in the state when none is kept.
  ScriptModule* m = module ? ktlFindModule(module) : nullptr;
  if (!m && !module) {
    auto* k = static_cast<KeptModule*>(ringFirst(&inst->kept));
    m = k ? ktlFindModule(k->name.c_str())
          : static_cast<ScriptModule*>(ringFirst(&inst->state->modules));
  }
  if (!m) return 0;
  // Only records the target and the mode in the state. Nothing runs until the script is next
  // executed.
  inst->state->stepTargetModule = m;
  inst->state->stepMode = 7;
  return 1;
}
int slotInitOnDemand(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  InState in(inst);
  // Before the first run there is nothing to catch up on, so this is an ordinary initialisation of
  // everything loaded.
  if (inst->runState != kRunInitialised) return initialise(inst) ? 1 : 0;
  bool ok = true;
  // Going from the back runs the bodies in the order the modules were kept. With A, B and C kept
  // in turn and A done, B runs and then C. If B fails, C is not tried and the answer is 0, while a
  // later call starts again at B.
  for (auto* k = static_cast<KeptModule*>(ringLast(&inst->kept)); k && ok;
       k = static_cast<KeptModule*>(ringPrev(&inst->kept, k))) {
    if (k->initialised) continue;
    ScriptModule* m = ktlFindModule(k->name.c_str());
    ok = m && ktlRunModuleBody(m, inst->state) == 0;
    if (ok) k->initialised = k->live = 1;
  }
  return ok ? 1 : 0;
}
int slotDoneModule(tagTKTLInstance* i, const char* name) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || !name) return 0;
  InState in(inst);
  KeptModule* k = keptByName(inst, name);
  if (!k) return 0;
  if (k->initialised) ktlModuleDone(ktlFindModule(k->name.c_str()));
  // initialised stays set, so slotInitOnDemand still passes over the module until slotForgetModule
  // clears it.
  k->live = 0;
  return 1;
}
int slotForgetModule(tagTKTLInstance* i, const char* name) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst || !name) return 0;
  KeptModule* k = keptByName(inst, name);
  if (!k) return 0;
  // A module still live keeps its mark, yet the call answers 1 either way: the answer says that
  // the module is kept, not that it was reset.
  if (!k->live) k->initialised = 0;
  return 1;
}
int32_t slotShowError(tagTKTLInstance* i) {
  if (!i) return -1;
  InState in(implOf(i));
  return ktlShowError();
}

const KtlInstTable* instTable() {
  // Entries are matched by position to the fields of KtlInstTable. The size assertion in the
  // header does not notice two entries of the same signature swapped, so any change must be made
  // in both places.
  static const KtlInstTable table{
      slotLoad,         slotKeep,       slotUnloadLast,    slotInit,         slotDone,
      slotRunState,     slotFind,       slotSymAccess,     slotErrorCount,   slotErrorAt,
      slotIsLoaded,     slotAddHandler, slotRemoveHandler, slotFilesCurrent, slotSend,
      slotName,         slotState,      versionTwo,        slotRunTo,        slotInitOnDemand,
      slotKeepOnDemand, slotDoneModule, slotForgetModule,  slotShowError};
  return &table;
}

// Cache slots.
int cacheSetEnabled(tagKTLCache* c, int on) {
  if (!c) return 0;
  // Returns the previous setting. Turning the cache off keeps its entries: cacheTake then answers
  // null, while cacheFind still finds them.
  return std::exchange(cacheOf(c)->enabled, uint8_t(on != 0));
}
int cacheEnabled(tagKTLCache* c) { return c ? cacheOf(c)->enabled : 0; }
void cacheGiveAll(tagKTLCache* c) {
  if (!c) return;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  for (auto* e = static_cast<CacheEntry*>(ringFirst(&cache->entries)); e;) {
    // Fetched first because dropEntry deletes e together with its link.
    auto* next = static_cast<CacheEntry*>(ringNext(&cache->entries, e));
    if (e->state == kEntryInUse)
      e->state = kEntryDrop;
    else if (e->state == kEntryFree)
      dropEntry(cache, e);
    e = next;
  }
}
tagTKTLInstance* cacheTake(tagKTLCache* c, const char* name) {
  if (!c || !name || !*name || !cacheOf(c)->enabled) return nullptr;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  CacheEntry* e = entryNamed(cache, name);
  if (!e) return nullptr;
  // An instance already in use, or marked to be dropped, is handed out again as it is. Its state
  // and use count do not change, so several holders can share it.
  if (e->state != kEntryFree) return &e->inst->iface;
  e->state = kEntryInUse;
  if (e->uses != -1) ++e->uses;
  // If a source file has changed since loading, the instance is destroyed and null returned, which
  // makes apiCreate build a new one.
  if (!slotFilesCurrent(&e->inst->iface)) {
    dropEntry(cache, e);
    return nullptr;
  }
  return &e->inst->iface;
}
int cachePut(tagKTLCache* c, tagTKTLInstance* i) {
  if (!c || !i) return 0;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  TKTLInstIntf_impl* inst = implOf(i);
  // When the cache is full, the least used free entry makes way. With free entries used 3, 1 and 5
  // times, the one with 1 goes, and among equals the one nearest the front.
  if (ringCount(&cache->entries) >= cache->capacity) {
    CacheEntry* least = nullptr;
    for (auto* e = static_cast<CacheEntry*>(ringFirst(&cache->entries)); e;
         e = static_cast<CacheEntry*>(ringNext(&cache->entries, e)))
      if (e->state == kEntryFree && (!least || e->uses < least->uses)) least = e;
    if (least) {
      // Only the old instance is destroyed. The record is refilled with its link kept, so its
      // place in the list does not change.
      destroyCached(least->inst);
      *least = CacheEntry{least->link, inst, kEntryInUse, 1};
      return 1;
    }
    // No entry is free, so the list grows past its capacity. With a capacity of 2 and both entries
    // in use, a third is added already marked to be dropped and is destroyed when given back.
    ringAppend(&cache->entries, new CacheEntry{{}, inst, kEntryDrop, 0});
    return 1;
  }
  ringAppend(&cache->entries, new CacheEntry{{}, inst, kEntryInUse, 0});
  return 1;
}
void cacheGiveBack(tagKTLCache* c, tagTKTLInstance* i) {
  if (!c || !i) return;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  // An instance the cache does not know is ignored, and so is an entry that is already free.
  CacheEntry* e = entryOf(cache, implOf(i));
  if (!e) return;
  if (e->state == kEntryDrop)
    dropEntry(cache, e);
  else if (e->state == kEntryInUse)
    e->state = kEntryFree;
}
void cacheDrop(tagKTLCache* c, tagTKTLInstance* i) {
  if (!c || !i) return;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  CacheEntry* e = entryOf(cache, implOf(i));
  if (!e) return;
  // A free instance is destroyed at once. One in use is only marked, and cacheGiveBack destroys it
  // later.
  if (e->state == kEntryFree)
    dropEntry(cache, e);
  else if (e->state == kEntryInUse)
    e->state = kEntryDrop;
}
int versionOne(tagKTLCache*, uint16_t* out) {
  if (out) *out = 0;
  return 1;
}
// A plain lookup: unlike cacheTake it ignores the enabled setting, checks no files and leaves the
// entry's state and use count alone.
tagTKTLInstance* cacheFind(tagKTLCache* c, const char* name) {
  if (!c || !name) return nullptr;
  CacheEntry* e = entryNamed(cacheOf(c), name);
  return e ? &e->inst->iface : nullptr;
}

const KtlCacheTable* cacheTable() {
  static const KtlCacheTable table{cacheSetEnabled, cacheEnabled, cacheGiveAll, cacheTake, cachePut,
                                   cacheGiveBack,   cacheDrop,    versionOne,   cacheFind};
  return &table;
}

tagTKTLInstance* createInstance(const char* name, KtlInstHost* host, bool shared,
                                tagTKTLMsgHandler* handler, KtlHandlerFactory factory,
                                void* argument, TKTLCacheInsts_impl* cache) {
  // Noted here because newInstance leaves no state current.
  ScriptThreadState* before = ktlThreadState();
  TKTLInstIntf_impl* inst = newInstance(name, host, shared);
  ktlSwitchState(before);
  if (!inst) return nullptr;
  inst->cache = cache;
  // A shared instance uses the caller's node, while a non-shared one has its node made by the
  // factory, which receives the interface before the instance is started. Without a node no
  // instance is created.
  tagTKTLMsgHandler* node = shared ? handler : factory ? factory(argument, &inst->iface) : nullptr;
  if (!node) {
    freeInstance(inst);
    return nullptr;
  }
  // The handler must be in place before start, whose first message already asks it for permission.
  slotAddHandler(&inst->iface, node);
  if (!start(inst)) {
    freeInstance(inst);
    return nullptr;
  }
  {
    InState in(inst);
    // dispatch stores a pointer to the name here, so the slot has to be as wide as a pointer.
    intptr_t word = 0;
    ktlHostMsg(kMsgInstanceCreated, &word);
  }
  // The cache holds a reference of its own.
  if (cache && cachePut(&cache->iface, &inst->iface)) {
    inst->cached = 1;
    // This extra reference keeps the state alive when the last user leaves, and lets apiDestroy
    // recognise a count of 1 as held by the cache alone.
    ktlStateAddRef(inst->state);
  }
  return &inst->iface;
}

// API slots.
tagTKTLInstance* apiCreate(const char* name, KtlInstHost* host, KtlHandlerFactory factory,
                           void* argument) {
  tagKTLCache* cache = nullptr;
  // The host answers by filling in the pointer. If it stays null, the instance is created without
  // a cache.
  if (host && host->callback) host->callback(host->data, kMsgInstanceCache, &cache);
  if (!cache || !cacheOf(cache)->enabled || !name || !*name)
    return createInstance(name, host, false, nullptr, factory, argument, nullptr);
  tagTKTLInstance* found = cacheTake(cache, name);
  if (!found) return createInstance(name, host, false, nullptr, factory, argument, cacheOf(cache));
  TKTLInstIntf_impl* inst = implOf(found);
  // A cached instance also needs a handler for its new user. If none can be made, it goes back to
  // the cache.
  tagTKTLMsgHandler* node = factory ? factory(argument, found) : nullptr;
  if (!node) {
    cacheGiveBack(cache, found);
    return nullptr;
  }
  // Emptied first, so that messages reach only the new user's handler and not one left from
  // earlier use.
  inst->ownHandlers = nullptr;
  slotAddHandler(found, node);
  InState in(inst);
  // A reused instance does not pass through start, so the permission asked for there is asked for
  // again here.
  if (ktlHostMsg(kMsgInstanceRun, nullptr) != 0) {
    inst->ownHandlers = nullptr;
    cacheGiveBack(cache, found);
    return nullptr;
  }
  int32_t setting = 0;
  ktlHostMsg(kMsgExistMode, &setting);
  // The caller's reference, on top of the one the cache holds.
  ktlStateAddRef(inst->state);
  return found;
}

int32_t apiDestroy(tagTKTLInstance* i) {
  TKTLInstIntf_impl* inst = implOf(i);
  if (!inst) return 0;
  ScriptThreadState* st = inst->state;
  // Sent while the handlers are still attached, since stopInstance removes them.
  if (st->refCount <= 1) {
    InState in(inst);
    ktlHostMsg(kMsgInstanceDone, nullptr);
    if (inst->runState != kRunCreated) stopInstance(inst);
    freeInstance(inst);
    return 0;
  }
  ktlStateRelease(st);
  // The count was at least 2 before the release, so the state still exists and can be read.
  int32_t left = st->refCount;
  // With one user and the cache the count goes from 2 to 1, and the instance returns to the cache.
  // With two users it goes from 3 to 2 and nothing more happens.
  if (left == 1 && inst->cached && inst->cache) {
    // Given back for reuse: de-initialised, its modules kept; an entry to
    // be dropped goes with its instance.
    {
      InState in(inst);
      if (inst->runState == kRunInitialised) deinit(inst);
    }
    // Looked at before the instance is given back, because that may delete both the entry and the
    // instance. The answer 0 then tells the caller that the instance is gone.
    const CacheEntry* e = entryOf(inst->cache, inst);
    if (!e || e->state == kEntryDrop) left = 0;
    cacheGiveBack(&inst->cache->iface, i);
  }
  return left;
}

tagKTLCache* apiCreateCache(int32_t capacity) {
  auto* c = new (std::nothrow) TKTLCacheInsts_impl;
  if (!c) return nullptr;
  c->iface.table = cacheTable();
  c->capacity = capacity;
  ringInit(&c->entries, RING_NOT_OWNER, 0);
  return &c->iface;
}

// Destroys every entry whatever its state, so interfaces still held from this cache must not be
// used afterwards.
void apiDestroyCache(tagKTLCache* c) {
  if (!c) return;
  TKTLCacheInsts_impl* cache = cacheOf(c);
  while (auto* e = static_cast<CacheEntry*>(ringFirst(&cache->entries))) dropEntry(cache, e);
  delete cache;
}

// Shared instances are never put in a cache, and a null handler makes the creation fail.
tagTKTLInstance* apiCreateShared(const char* name, KtlInstHost* host, tagTKTLMsgHandler* handler) {
  return createInstance(name, host, true, handler, nullptr, nullptr, nullptr);
}

// Value and object operations.
void valUndefine(tagTKTLInstance* i, ScriptValue* v) {
  // Here and in the operations below a null instance is not refused: the guard then leaves the
  // thread's current state in place and the operation runs in that.
  InState in(implOf(i));
  ktlValInit(v);
}
void valClear(tagTKTLInstance* i, ScriptValue* v) {
  InState in(implOf(i));
  ktlValClear(v);
}
void valCopy(tagTKTLInstance* i, const ScriptValue* from, ScriptValue* to) {
  InState in(implOf(i));
  ktlValCopy(from, to);
}
int valEqual(tagTKTLInstance* i, const ScriptValue* a, const ScriptValue* b) {
  InState in(implOf(i));
  return ktlValCompare(a, b) == 0 ? 1 : 0;
}
void valMove(tagTKTLInstance* i, ScriptValue* from, ScriptValue* to) {
  InState in(implOf(i));
  ktlValMove(from, to);
}
void valSet(tagTKTLInstance* i, ScriptValue* v, int type, const void* native) {
  InState in(implOf(i));
  ktlValSet(v, type, native);
}
int valVersion(uint16_t* out) {
  if (out) *out = 0;
  return 2;
}
int valGet(tagTKTLInstance* i, const ScriptValue* v, int type, void* native) {
  InState in(implOf(i));
  return ktlValGetAs(v, type, native) ? 1 : 0;
}
int valCast(tagTKTLInstance* i, ScriptValue* v, int type) {
  InState in(implOf(i));
  return ktlValCast(v, type) ? 1 : 0;
}
int valSetAs(tagTKTLInstance* i, ScriptValue* v, int target, int type, const void* native) {
  InState in(implOf(i));
  return ktlValSetAs(v, target, type, native) ? 1 : 0;
}

int32_t objAddRef(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  // The table may be null, so the entry is fetched conditionally and ktlObjHas decides whether it
  // can be called. An object without it answers 0.
  return ktlObjHas(t, 1, t ? t->addRef : nullptr) ? t->addRef(object) : 0;
}
int32_t objRelease(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 2, t ? t->release : nullptr) ? t->release(object) : 0;
}
int32_t objMemberId(tagTKTLInstance* i, void* object, const char* name) {
  InState in(implOf(i));
  const ExtObjTable* t = ktlObjTable(object);
  // A missing entry gives -1 here, unlike the 0 of the other object operations.
  return ktlObjHas(t, 15, t ? t->memberId : nullptr) ? t->memberId(object, name) : -1;
}
int32_t objCallMember(tagTKTLInstance* i, void* object, int32_t id) {
  InState in(implOf(i));
  const ExtObjTable* t = ktlObjTable(object);
  return ktlObjHas(t, 8, t ? t->callById : nullptr) ? t->callById(object, id) : 0;
}
int objVersion(uint16_t* out) {
  if (out) *out = 0;
  return 1;
}

}  // namespace

// The tables are static, so a host may keep the pointers for as long as the program runs. Slots 1
// and 7 are the same function.
const KtlInstApi* ktlGetInstApi() {
  static const KtlValueOps values{valUndefine, valClear,   valCopy, valEqual, valMove,
                                  valSet,      valVersion, valGet,  valCast,  valSetAs};
  static const KtlObjectOps objects{objAddRef, objRelease, objMemberId, objCallMember, objVersion};
  static const KtlInstApi api{apiCreate, apiDestroy, apiCreateCache,  apiDestroyCache,
                              &values,   &objects,   apiCreateShared, apiDestroy};
  return &api;
}

KtlInstHost* ktlInstanceHost(ScriptThreadState* st) {
  // start records the owning instance in the state. A state with none recorded answers null.
  auto* inst = st ? static_cast<TKTLInstIntf_impl*>(st->instance) : nullptr;
  return inst ? inst->host : nullptr;
}

bool ktlInitState(ScriptHostProc hostCallback) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return false;
  if (hostCallback) ktlSetHostProc(st, hostCallback);
  // ktlStopState does nothing unless this is set. It is taken back when the host cannot be
  // attached.
  st->initialised = 1;
  st->defaultPrecision = 4;
  st->moneyPrecision = 2;
  if (!ktlHostAttach(st)) {
    st->initialised = 0;
    return false;
  }
  if (!ddfOpen(st)) return false;
  // Errors and arena contents left from earlier are discarded before the start-up modules load, so
  // those modules begin with an empty error list.
  ktlClearErrors();
  ktlArenaDrop(st);
  st->arenaBlockSize = 4096;
  st->arenaFlag = 0;
  ktlInitProviders();
  if (!ktlStartInstanceModules(st)) return false;
  return true;
}

void ktlStopState() {
  ScriptThreadState* st = ktlThreadState();
  // A second stop, or a stop of a state that was not initialised, returns here without sending any
  // message.
  if (!st || !st->initialised) return;
  // A nonzero answer keeps the error list, so that the host can still read it after the stop.
  const int keepErrors = ktlHostMsg(kMsgStopState, nullptr);
  while (auto* m = static_cast<ScriptModule*>(ringLast(&st->modules))) ktlDropModule(m, true);
  ktlFreeProviders();
  while (auto* m = static_cast<ScriptModule*>(ringPopFirst(&st->zombieModules)))
    ktlReleaseModule(m, true);
  ddfClose(st);
  lbrCloseAll();
  ktlHostDetach(st);
  ktlReleaseHostResources(st);
  if (!keepErrors) ktlClearErrors();
  st->initialised = 0;
  ktlHostMsg(kMsgStopStateDone, nullptr);
  ktlArenaDrop(st);
}

bool ktlRunAllGuarded(ScriptThreadState* st) {
  if (!st) return false;
  // Switched outside the guarded block, so the caller's state is put back even when a body traps.
  ScriptThreadState* before = ktlSwitchState(st);
  bool ok = false;
  const int32_t trap = ktlGuarded([&] {
    if (!ktlRunBegin()) return;
    // Set after the run has begun but before the bodies run, so it is already set when a body
    // fails.
    st->runCompleted = 1;
    ok = ktlRunModules(false, st);
  });
  ktlSwitchState(before);
  return trap == 0 && ok;
}

bool ktlModuleFileCurrent(const char* fileName, int64_t loadTime) {
  int64_t now = 0;
  // A file whose time cannot be read counts as current, so a deleted source does not force a
  // cached instance to be rebuilt.
  if (!fileName || !*fileName || !ktlFileTime(fileName, &now)) return true;
  // Equal times count as current: loaded at 1000, a file dated 1000 passes and one dated 1001 does
  // not.
  return now <= loadTime;
}

int ktlSetStandalone(ScriptThreadState* st, uint8_t on) {
  if (!st) return 0;
  return std::exchange(st->standalone, on) ? 15 : 0;
}
