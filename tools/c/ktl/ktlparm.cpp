// Native procedures: registration and access to the current call.
#include "ktl/ktlparm.h"

#include "ktl/ktlcall.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"

ScriptSymbol* ktlAddProc(int resultType, const char* name, KtlNativeProc routine, uint32_t flags) {
  ScriptScopeSymbol* p = ktlNewProc(name, false, name);
  p->head.flags |= flags;
  p->scope.native = 1;
  p->scope.resultType = uint8_t(resultType);
  p->scope.nativeFn = reinterpret_cast<void*>(routine);
  return &p->head;
}

int32_t ktlParmCount() { return ktlFrameArgCount(ktlThreadState()); }

int ktlGetParm(int32_t i, ScriptValue** cell) {
  ScriptThreadState* st = ktlThreadState();
  if (ScriptValue* arg = ktlFrameArg(i, st)) {
    *cell = arg;
    return 1;
  }
  ScriptValue* spare = ktlSpareCell();
  if (spare) ktlValClear(spare);
  *cell = spare;
  return 0;
}

ScriptValue* ktlRetCell() {
  ScriptFrame* f = ktlCurFrame(ktlThreadState());
  return f ? f->returnCell : nullptr;
}

void ktlSetRetVal(int type, const void* native) {
  if (ScriptValue* ret = ktlRetCell()) {
    ktlValClear(ret);
    ktlValSet(ret, type, native);
  }
}

void ktlSetRetCell(const ScriptValue* cell) {
  if (ScriptValue* ret = ktlRetCell()) {
    ktlValClear(ret);
    if (cell) ktlValCopy(cell, ret);
  }
}
