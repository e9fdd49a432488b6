// The compiled-module reader's fuzz entry: any bytes read as a compiled
// file in a fresh state (with the system module its files refer to), to
// a module or one of the reader's errors, never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ktl/ktlmodule.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsystem.h"
#include "sys/rtinit.h"

TRuntimeInit runtimeInit;

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int readInput(void* self, void* buffer, size_t count) {
  auto* in = static_cast<Input*>(self);
  if (count > in->size - in->at) return 0;
  std::memcpy(buffer, in->data + in->at, count);
  in->at += count;
  return 1;
}

void closeInput(void*) {}

int host(int, void*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size, 0};
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return 0;
  ScriptThreadState* before = ktlSwitchState(st);
  st->initialised = 1;
  // Every other input is read into the arena.
  st->arenaFlag = size % 2;
  ktlSetHostProc(st, host);
  ktlSystemModule(st);
  PcodeRequest request{"fuzz.ktm", &input, readInput, closeInput, nullptr};
  ktlGuarded([&] {
    ktlPcodeRead(static_cast<PcodeCtx*>(ktlPcodeTarget()), "fuzz.mac", nullptr, &request);
  });
  ktlPcodeRequestClose(&request);
  st->arenaFlag = 0;
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(before);
  return 0;
}
