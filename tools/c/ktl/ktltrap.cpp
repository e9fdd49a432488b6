// The trap list: protected regions push a ScriptTrap, ktlThrow unwinds to
// the innermost one as an XScriptTrap exception.
#include <cstddef>

#include "ktl/ktlerror.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

ScriptTrap::ScriptTrap() : ScriptTrap(ktlThreadState()) {}

ScriptTrap::ScriptTrap(ScriptThreadState* st) : link{nullptr}, state(nullptr) {
  ktlPushTrapIn(this, st);
}

ScriptTrap::~ScriptTrap() { pop(); }

void ScriptTrap::pop() {
  if (state) ktlPopTrapIn(this, state);
}

void ktlPushTrap(ScriptTrap* trap) { ktlPushTrapIn(trap, ktlThreadState()); }

void ktlPushTrapIn(ScriptTrap* trap, ScriptThreadState* st) {
  if (!trap || !st) return;
  trap->link.next = nullptr;
  st->lastTrapCode = 0;
  if (!st->trapsReady) {
    ringInit(&st->traps, RING_NOT_OWNER | RING_PREPEND, int32_t(offsetof(ScriptTrap, link)));
    st->trapsReady = 1;
  }
  ringAppend(&st->traps, trap);
  trap->state = st;
}

void ktlPopTrap(ScriptTrap* trap) { ktlPopTrapIn(trap, ktlThreadState()); }

void ktlPopTrapIn(ScriptTrap* trap, ScriptThreadState* st) {
  if (!trap || !st || trap->state != st) return;
  ringRemove(&st->traps, trap);
  trap->state = nullptr;
}

ScriptTrap* ktlTopTrap(int32_t code) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return nullptr;
  if (code) st->lastTrapCode = code;
  return st->trapsReady ? static_cast<ScriptTrap*>(ringFirst(&st->traps)) : nullptr;
}

// As with a jump, a code of 0 arrives as 1.
void ktlThrow(int32_t code) {
  if (ktlTopTrap(code)) throw XScriptTrap{code ? code : 1};
}

int32_t ktlTrapCode() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->lastTrapCode : 0;
}

void ktlClearTrapCode() { ktlSetTrapCode(0); }

void ktlSetTrapCode(int32_t code) {
  if (ScriptThreadState* st = ktlThreadState()) st->lastTrapCode = code;
}

// Raised as error 42 under a trap of its own, so that the error's jump
// ends here too.
int32_t ktlTrapNativeError(const KTException& e) {
  const int32_t code = ktlGuarded([&] { ktlRaiseError(42, e.what()); });
  return code ? code : kTrapRuntimeError;
}

int32_t ktlTrapOutOfMemory() {
  ktlHostMsg(kMsgOutOfMemory, nullptr);
  ktlSetTrapCode(kTrapOutOfMemory);
  return kTrapOutOfMemory;
}
