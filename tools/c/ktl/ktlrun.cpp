// The run bracket, the work buffer and the small accessors of the state.
#include <algorithm>
#include <cfenv>
#include <cstring>
#include <utility>

#include "dates/dates.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// Brackets a script run and gives access to single fields of the thread's current state.
// ktlRunBegin resets what an earlier run left, asks the host for its settings, and only then
// allocates the value stack and work buffer that ktlRunEnd frees. ktlExitNow ends a run from
// outside by calling ktlRunFinish first and ktlRunEnd second, so deferred procedures still find
// the stack and buffer in place. The accessors work on the state in the thread slot, or on one
// passed in, and answer zero, null or false when there is none.
void discardOutput(const char*) {}

// Sets a field of the current state and answers its previous value.
template <class T>
T swapField(T ScriptThreadState::*field, T value) {
  ScriptThreadState* st = ktlThreadState();
  return st ? std::exchange(st->*field, value) : T{};
}

}  // namespace

bool ktlRunBegin() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return false;
  st->output = nullptr;
  st->outputHandler = st->previousHandler = nullptr;
  st->previousOutput = nullptr;
  st->currentStatement = nullptr;
  ktlClearColumns();
  st->innermostFrame = st->currentFrame = nullptr;
  st->stackBase = st->stackTop = nullptr;
  // A leftover buffer goes before the first early return, and its pointer is nulled with it, so a
  // begin that answers false leaves nothing for ktlRunEnd to free twice.
  ktlFree(st->workBuf);
  st->workBuf = nullptr;
  st->workBufCapacity = 0;
  st->stackCapacity = kDefaultStackCells;
  st->moneyAutoFloor = 1;

  st->statementEvents = ktlHostMsg(kMsgStatementEvents, nullptr) != 0;
  st->yearPivotAnswer = ktlHostMsg(kMsgYearPivot, nullptr);
  st->extraDaysAnswer = ktlHostMsg(kMsgExtraDays, nullptr);
  // The three messages above go out even when the run is then refused. A new state is zeroed, so
  // it is refused here until initialised has been set.
  if (!st->initialised || st->errorCount != 0) return false;
  KtlPrintSetup setup{stdout, nullptr, st->extraDaysAnswer};
  // A nonzero answer refuses the run; the host may otherwise have changed the stream and output
  // procedure in setup.
  if (ktlHostMsg(kMsgPrintSetup, &setup) != 0) return false;

  const int cells = ktlHostMsg(kMsgStackCells, nullptr);
  // An answer of 500 gives 500 cells; 0, a negative answer or no host gives the default 2000.
  const uint32_t capacity = cells > 0 ? uint32_t(cells) : kDefaultStackCells;
  auto* stack = static_cast<ScriptValue*>(ktlAlloc(size_t(capacity) * sizeof(ScriptValue)));
  // The work buffer is tried only once the stack exists, so the single test of work below covers
  // both failures.
  auto* work = static_cast<char*>(stack ? ktlAlloc(kRunWorkBufSize) : nullptr);
  if (!work) {
    ktlFree(stack);
    return false;
  }
  st->output = setup.output ? setup.output : discardOutput;
  st->printStream = setup.stream;
  st->stackCapacity = capacity;
  st->stackBase = st->stackTop = stack;
  st->workBuf = work;
  st->workBufCapacity = kRunWorkBufSize;

  st->dropDbSessions = 0;
  st->running = 1;
  // Saved before the exception flags are cleared, so ktlRunEnd gives the caller back its own flags
  // and rounding mode.
  fegetenv(&st->savedFpEnv);
  feclearexcept(FE_ALL_EXCEPT);
  ktlErrObjReset();

  if (st->yearPivotAnswer) dateSetYearPivot(st->yearPivotAnswer);
  if (st->extraDaysAnswer) dateSetExtraDays(1);
  return true;
}

void ktlRunEnd() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  // Only a run that got past its allocations saved a floating-point environment; restoring without
  // one would load stale data.
  if (st->running) {
    ktlErrObjReset();
    feclearexcept(FE_ALL_EXCEPT);
    fesetenv(&st->savedFpEnv);
  }
  // Frames left by a run that did not end are left, so that every cell
  // below them is cleared as a cell.
  if (st->stackBase) ktlUnwindTo(nullptr, nullptr, st);
  ktlClearColumns();
  st->innermostFrame = st->currentFrame = nullptr;
  // The whole capacity is cleared, not just the part below stackTop. This relies on ktlAlloc
  // zeroing the cells that were never used.
  if (st->stackBase)
    for (uint32_t i = 0; i < st->stackCapacity; ++i) ktlValClear(&st->stackBase[i]);
  altDbListClear();
  ktlFree(st->stackBase);
  st->stackBase = st->stackTop = nullptr;
  ktlFree(st->workBuf);
  st->workBuf = nullptr;
  st->workBufCapacity = 0;
  st->currentStatement = nullptr;
  ktlValClear(&st->spareCell);
  st->running = 0;
}

void ktlRunFinish(int32_t flag) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  ktlHostMsg(kMsgRunFinishing, nullptr);
  ktlHostMsg(kMsgRunFinished, &flag);
  // A deferred procedure that wants another call sets itself again.
  while (void (*deferred)() = st->deferred) {
    // Emptied before the call, so a procedure set during the call survives and runs in the next
    // round; the loop ends when a call leaves the slot null.
    st->deferred = nullptr;
    deferred();
  }
}

void ktlExitNow() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  const uint8_t debugger = st->debuggerActive;
  // While this is 0, ktlHostMsg answers the debugger query itself with 0, so the host is not asked
  // during the shutdown; the old value comes back afterwards.
  st->debuggerActive = 0;
  if (st->runCompleted == 1) ktlRunFinish(1);
  ktlRunEnd();
  st->debuggerActive = debugger;
  st->runCompleted = 0;
}

char* ktlWorkBuf() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->workBuf : nullptr;
}

bool ktlSetWorkBufSize(int32_t n) { return ktlSetWorkBufSizeKeep(n, 0); }

bool ktlSetWorkBufSizeKeep(int32_t n, int32_t keep) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return false;
  if (n < 1) n = 1;
  auto* fresh = static_cast<char*>(ktlAlloc(size_t(n)));
  if (!fresh) return false;
  // The copy is bounded by both buffers: keep 100, n 50 and an old capacity of 2048 copy 50 bytes.
  // Pointers got earlier from ktlWorkBuf are dead after the swap.
  if (st->workBuf && keep > 0)
    std::memcpy(fresh, st->workBuf, size_t(std::min({keep, n, st->workBufCapacity})));
  ktlFree(st->workBuf);
  st->workBuf = fresh;
  st->workBufCapacity = n;
  return true;
}

ScriptValue* ktlSpareCell() {
  ScriptThreadState* st = ktlThreadState();
  return st ? &st->spareCell : nullptr;
}

uint8_t ktlSetHiddenDefs(uint8_t on) { return swapField(&ScriptThreadState::hiddenDefs, on); }

void* ktlSwapLookupModule(void* module) {
  return swapField(&ScriptThreadState::lookupModule, module);
}

int32_t ktlSwapPrintedLines(int32_t n) { return swapField(&ScriptThreadState::printedLines, n); }

void ktlSetPcodeWriting(uint8_t on) {
  if (ScriptThreadState* st = ktlThreadState()) st->pcodeWriting = on;
}

void* ktlPcodeTarget() {
  ScriptThreadState* st = ktlThreadState();
  // The state's compiled-module context is made on first use and freed with it.
  if (st && !st->pcodeContext) st->pcodeContext = ktlPcodeCtxNew();
  return st ? st->pcodeContext : nullptr;
}

void* ktlSetDebugger(void* session) { return swapField(&ScriptThreadState::debugger, session); }

void* ktlGetDebugger() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->debugger : nullptr;
}

int ktlKeepArenaFlag(int open) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  if (open) {
    // Saves do not nest. With the flag at 1, opening, setting it to 0 and opening again still
    // keeps the 1; the first close restores it and a second close answers 0.
    if (!st->arenaSaveOpen) {
      st->savedArenaFlag = st->arenaFlag;
      st->arenaSaveOpen = 1;
    }
    return 1;
  }
  if (!st->arenaSaveOpen) return 0;
  st->arenaFlag = st->savedArenaFlag;
  st->arenaSaveOpen = 0;
  return 1;
}

uint32_t ktlSetTraceFlags(uint32_t flags, ScriptThreadState* st) {
  return st ? std::exchange(st->traceOptions, flags) : 0;
}

// Counts the loaded modules only; those in zombieModules are left out.
int32_t ktlModuleCount(ScriptThreadState* st) { return st ? ringCount(&st->modules) : 0; }

RingList* ktlModuleList(ScriptThreadState* st) { return st ? &st->modules : nullptr; }
