// The thread slot.  Each thread keeps its pointer with the generation of the
// slot it was stored under, so a pointer stored before the slot was freed is
// never read back, as with a freed and reallocated thread-local index.
#include "sys/sysservices.h"

namespace {

struct SlotValue {
  uint32_t generation;
  ScriptThreadState* state;
};

thread_local SlotValue slotValue{0, nullptr};
// 0 while the slot is free; each allocation takes the next generation.
uint32_t slotGeneration = 0;
uint32_t lastGeneration = 0;

}  // namespace

uint32_t sysTlsAlloc() {
  if (slotGeneration == 0) slotGeneration = ++lastGeneration;
  return 0;
}

void sysTlsFree() { slotGeneration = 0; }

uint32_t sysTlsIndex() { return slotGeneration ? 0 : sysTlsNone; }

void sysSetThreadState(ScriptThreadState* state) { slotValue = {slotGeneration, state}; }

ScriptThreadState* sysGetThreadState() {
  return slotValue.generation == slotGeneration && slotGeneration ? slotValue.state : nullptr;
}
