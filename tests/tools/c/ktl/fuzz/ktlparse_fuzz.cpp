// The parser's fuzz entry: any bytes compile as a module in a fresh state,
// to recorded errors or a module, never a crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "ktl/ktldecl.h"
#include "ktl/ktllex.h"
#include "ktl/ktlstate.h"
#include "sys/rtinit.h"

TRuntimeInit runtimeInit;

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int readInput(intptr_t self) {
  auto* in = reinterpret_cast<Input*>(self);
  return in->at < in->size ? in->data[in->at++] : -1;
}

int host(int code, void* data, void* handle) {
  if (code == kMsgLexSource) {
    auto* source = static_cast<ScriptLexSource*>(data);
    source->reader = readInput;
    source->readerData = reinterpret_cast<intptr_t>(handle);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size, 0};
  ScriptThreadState* st = ktlStateCreate(nullptr);
  if (!st) return 0;
  ScriptThreadState* before = ktlSwitchState(st);
  st->initialised = 1;
  st->hostHandle = &input;
  // Every other input compiles in the arena.
  st->arenaFlag = size % 2;
  ktlSetHostProc(st, host);
  if (ktlLexBegin()) {
    ktlCompileModuleSource("fuzz.mac", false, nullptr);
    ktlLexEnd();
  }
  st->arenaFlag = 0;
  ktlSetHostProc(st, nullptr);
  ktlStateDestroy(st);
  ktlSwitchState(before);
  return 0;
}
