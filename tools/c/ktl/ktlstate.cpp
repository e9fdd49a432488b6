// Creation, destruction and switching of thread states, and the host link.
#include "ktl/ktlstate.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#include "ktl/ktlclassinst.h"
#include "ktl/ktlddf.h"
#include "ktl/ktldebug.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlnameindex.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstruclib.h"
#include "sys/ktlhost.h"
#include "sys/sysservices.h"

namespace {

// Manages the life of interpreter states and carries messages to their hosts. A state is built on
// the heap, made current through the runtime's thread slot, and torn down while it is current,
// because the helpers find it there. Messages take one path: the record library's hook filters
// them by code and hands them to ktlHostMsg, which answers some itself and passes the others to
// the state's host procedure. The two atomics are shared by every thread; the rest belongs to a
// single state.
std::atomic<void*> defaultHostHandle{nullptr};
std::atomic<bool> hookInstalled{false};

// The record-access library's messages reach the host of the calling
// thread's state; a file query gets the state's search option.
intptr_t forwardRuntimeMessage(int32_t code, void* data) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  switch (code) {
    case kKtlMsgFileExists: {
      // The library sends a bare name, the host expects a KtlFileQuery; this one lives on the
      // stack, so it is valid only during the call.
      KtlFileQuery query{static_cast<const char*>(data), st->fileSearchOption};
      return ktlHostMsg(code, &query);
    }
    case kKtlMsgHostError:
    case kKtlMsgOperation:
    case kKtlMsgBeginTrn:
    case kKtlMsgEndTrn:
    case kKtlMsgAbortTrn:
      return ktlHostMsg(code, data);
    default:
      return 0;
  }
}

// linkOffset says where the RingLink lies inside an element; 0 means that the element begins with
// it.
void initList(RingList* list, size_t linkOffset) {
  ringInit(list, RING_NOT_OWNER, int32_t(linkOffset));
}

// Answers message 84: the provider table whose name entry knows the name.
int findProvider(ScriptThreadState* st, KtlProviderQuery* query) {
  // Modules are tried in list order and the first match wins.
  for (auto* m = static_cast<ScriptModule*>(ringFirst(&st->modules)); m;
       m = static_cast<ScriptModule*>(ringNext(&st->modules, m))) {
    if (!m->providerTable) continue;
    // A table's version entry comes first; the second answers the name.
    const auto nameOf =
        reinterpret_cast<KtlProviderNameFn>(static_cast<void* const*>(m->providerTable)[1]);
    const char* name = nameOf ? nameOf(query->name) : nullptr;
    if (name && query->name && ktlStrICmp(name, query->name) == 0) {
      query->result = m->providerTable;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// The new state is not made current and its reference count is 0; the caller sees to both. Fields
// not set here rely on ktlAlloc returning zeroed memory.
ScriptThreadState* ktlStateCreate(ScriptThreadState* owner) {
  auto* st = static_cast<ScriptThreadState*>(ktlAlloc(sizeof(ScriptThreadState)));
  if (!st) return nullptr;
  st->errorObjectData = ktlErrObjCreate();
  // The index is made only when the error object exists, so one test of globalNames catches either
  // failure.
  st->globalNames = st->errorObjectData ? ktlNameIndexNew() : nullptr;
  if (!st->globalNames) {
    ktlErrObjFree(static_cast<TKtlError*>(st->errorObjectData));
    ktlFree(st);
    return nullptr;
  }
  ktlValInit(&st->spareCell);
  const size_t moduleLink = offsetof(ScriptModule, link);
  initList(&st->modules, moduleLink);
  initList(&st->zombieModules, moduleLink);
  initList(&st->cleanups, 0);
  ringInit(&st->errors, 0, int32_t(offsetof(ScriptErrItem, link)));
  initList(&st->columns[0], 0);
  initList(&st->columns[1], 0);
  initList(&st->watches, 0);
  initList(&st->views, 0);
  initList(&st->weakRefs, 0);
  ringInit(&st->spareList, 0, 0);
  st->trace = KTTraceInit("KTL");
  st->owner = owner;
  st->arenaBlockSize = 4096;
  st->importLine = st->importColumn = -1;
  // Four bytes: blank, tab, comma and the closing zero.
  std::memcpy(st->delimiters, " \t,", 4);
  st->debuggerActive = 1;
  st->dbSessionOpen = 1;
  st->databaseWord = -2;
  st->reportLengthMismatch = 1;
  st->objRelease = 1;
  // exchange answers the old value, so when several threads create states at once just one
  // installs the hook.
  if (!hookInstalled.exchange(true)) ktlSetHostMessageHook(forwardRuntimeMessage);
  return st;
}

void ktlStateDestroy(ScriptThreadState* st) {
  if (!st) return;
  // Helpers such as ktlHostMsg take no state and work on the current one, so the dying state must
  // sit in the slot until the end.
  ScriptThreadState* before = ktlSwitchState(st);
  ktlLexEnd();
  ktlViewsFree();
  ktlWatchesFree(st);
  ringClear(&st->spareList, [](void* element) {
    ktlFree(element);
    return 0;
  });
  ringClear(&st->errors, [](void* item) {
    ktlFree(item);
    return 0;
  });
  ktlErrObjFree(static_cast<TKtlError*>(st->errorObjectData));
  st->errorObjectData = nullptr;
  ktlClearColumns();
  while (auto* m = static_cast<ScriptModule*>(ringLast(&st->modules))) ktlDropModule(m, true);
  ddfClose(st);
  lbrReset();
  while (auto* m = static_cast<ScriptModule*>(ringPopFirst(&st->zombieModules)))
    ktlReleaseModule(m, true);
  ktlScopeReset(st, true);
  ktlFreeProviders();
  ktlClassInstancesFree(st);
  extClassesFree(st);
  ktlNamedFree(st);
  // The arena may hold the records of compiled modules, so it goes only after both module lists
  // have been emptied.
  ktlArenaDrop(st);
  ktlNameIndexFree(static_cast<GlobalNameIndex*>(st->globalNames));
  st->globalNames = nullptr;
  for (char*& setting : st->hostSettings) {
    ktlFree(setting);
    setting = nullptr;
  }
  // The host hears of the end while the record is still allocated. Clearing hostProc then makes
  // later messages answer 0 instead of reaching it.
  if (st->hostProc) {
    ktlHostMsg(kMsgStateDestroyed, st);
    st->hostProc = nullptr;
  }
  if (st->trace) KTTraceRelease(st->trace);
  st->trace = nullptr;
  ktlValClear(&st->spareCell);
  while (Numeric96_t* block = st->numericFree) {
    // The link to the next block is read out of the block before it is freed. With a pool A, B,
    // numericFree becomes B, A is freed, and a null link ends the loop.
    std::memcpy(&st->numericFree, block, sizeof st->numericFree);
    ktlFree(block);
  }
  ktlFree(st->workBuf);
  ktlFree(st->hostBuffer);
  ktlFree(st->silentErrorText);
  ktlPcodeCtxFree(static_cast<PcodeCtx*>(st->pcodeContext));
  st->pcodeContext = nullptr;
  ktlFree(st);
  // If the state was itself current, the slot gets null rather than the address just freed.
  ktlSwitchState(before == st ? nullptr : before);
}

void ktlStateAddRef(ScriptThreadState* st) {
  if (st) ++st->refCount;
}

void ktlStateRelease(ScriptThreadState* st) {
  // A count of 2 drops to 1 and the state stays; the next release destroys it. A state never given
  // a reference goes at its first release.
  if (!st || --st->refCount > 0) return;
  ktlStateDestroy(st);
}

void ktlSetDefaultHostHandle(void* handle) { defaultHostHandle = handle; }

bool ktlEnsureState() {
  if (ktlThreadState()) return true;
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return false;
  ktlSwitchState(st);
  // Copied once, so a later ktlSetDefaultHostHandle does not reach states that already exist.
  st->hostHandle = defaultHostHandle;
  st->madeOnDemand = 1;
  st->refCount = 1;
  return true;
}

void ktlDropEnsuredState() {
  ScriptThreadState* st = ktlThreadState();
  // Only a state made by ktlEnsureState is destroyed, whatever its reference count; one the host
  // created stays.
  if (st && st->madeOnDemand) ktlStateDestroy(st);
}

ScriptThreadState* ktlThreadState() { return sysGetThreadState(); }

ScriptThreadState* ktlSwitchState(ScriptThreadState* st) {
  // The answer is what the caller passes back later to restore the earlier state; null is allowed
  // and empties the slot.
  ScriptThreadState* before = sysGetThreadState();
  if (before != st) sysSetThreadState(st);
  return before;
}

ScriptHostProc ktlSetHostProc(ScriptThreadState* st, ScriptHostProc proc) {
  return st ? std::exchange(st->hostProc, proc) : nullptr;
}

int ktlHostMsg(int code, void* data) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  switch (code) {
    case kMsgDebuggerQuery:
      if (!st->debuggerActive) return 0;
      break;
    case kMsgRegisterProvider:
      // The table goes to the module at importChain, where findProvider can meet it later. The
      // answer is 1 even when no import is running, and the host never sees this message.
      if (st->importChain) st->importChain->providerTable = data;
      return 1;
    case kMsgFindProvider:
      // A provider found among the loaded modules settles the query; otherwise the host is asked.
      if (findProvider(st, static_cast<KtlProviderQuery*>(data))) return 1;
      break;
    case kMsgRuntimeWrapper:
      // The object bridge makes the thread's runtime wrapper; until it
      // exists the word stays null.
      *static_cast<void**>(data) = st->runtimeWrapper;
      // The host still gets the message, with the same data pointer, and its answer is the one
      // returned.
      break;
    default:
      break;
  }
  return st->hostProc ? st->hostProc(code, data, st->hostHandle) : 0;
}
