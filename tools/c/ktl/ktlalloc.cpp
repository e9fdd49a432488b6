// Interpreter memory: zeroed blocks, the out-of-memory message and trap,
// and the compiler arena's forms.
#include <cstdlib>
#include <new>

#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

bool arenaOn() {
  const ScriptThreadState* st = ktlThreadState();
  return st && st->arenaFlag;
}

}  // namespace

// A request for 0 bytes gets 1, so null always means failure. The message is sent only on a thread
// that has a script state.
void* ktlAlloc(size_t n) {
  void* block = std::calloc(n ? n : 1, 1);
  if (!block && ktlThreadState()) ktlHostMsg(kMsgOutOfMemory, nullptr);
  return block;
}

void* ktlAllocOrThrow(size_t n) {
  if (void* block = ktlAlloc(n)) return block;
  ktlThrow(kTrapOutOfMemory);
  // Outside every trap the native caller gets the failure.
  if (ScriptThreadState* st = ktlThreadState())
    ktlTraceWrite(st, __FILE__, __LINE__, "KTL", "Alloc", 1, "out of memory outside a trap");
  throw std::bad_alloc();
}

void ktlFree(void* block) { std::free(block); }

void* ktlAllocArena(size_t n, bool useArena) {
  if (useArena && arenaOn()) return ktlArenaAlloc(ktlThreadState(), n ? n : 1);
  return ktlAlloc(n);
}

// Arena memory does not pass through ktlAlloc, so this path sends the out-of-memory message
// itself.
void* ktlAllocArenaOrThrow(size_t n) {
  if (!arenaOn()) return ktlAllocOrThrow(n);
  if (void* block = ktlArenaAlloc(ktlThreadState(), n ? n : 1)) return block;
  ktlHostMsg(kMsgOutOfMemory, nullptr);
  ktlThrow(kTrapOutOfMemory);
  throw std::bad_alloc();
}

// The block itself is not inspected: useArena and the state's arena flag must be as they were at
// allocation, or an arena block would reach the heap's free. Arena blocks are left alone here.
void ktlFreeArena(void* block, bool useArena) {
  if (!(useArena && arenaOn())) ktlFree(block);
}

void ktlFreeArena(void* block) { ktlFreeArena(block, true); }
