// Loading a module by name: only modules already loaded are found.
#include "ktl/ktlload.h"

#include "ktl/ktlerror.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

namespace {

constexpr int32_t kErrCannotOpen = 27;

}  // namespace

void ktlSetImportPos(int32_t line, int32_t column) {
  if (ScriptThreadState* st = ktlThreadState()) st->importLine = line, st->importColumn = column;
}

bool ktlLoadModule(ScriptThreadState* st, const char* name) {
  if (!st || !name) return false;
  ScriptThreadState* before = ktlSwitchState(st);
  const bool loaded = ktlFindModule(name) != nullptr;
  // The error's own jump ends here: the caller decides what a failed load
  // abandons.
  if (!loaded)
    ktlGuarded([&] { ktlRaiseError(kErrCannotOpen, name, st->importLine, st->importColumn); });
  ktlSwitchState(before);
  return loaded;
}
