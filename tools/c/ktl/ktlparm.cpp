// Native procedures: registration and access to the current call.
#include "ktl/ktlparm.h"

#include <cstdio>
#include <cstring>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"

namespace {

constexpr int32_t kErrRuntime = 42;

// The caller's written argument i of the current script call, or null.
ScriptArg* writtenArg(ScriptFrame* f, int32_t i) {
  // A frame flagged kFrameNativeArgs alone came from native code, so no argument expressions stand
  // behind its cells.
  if (!f || (f->flags & (kFrameNativeArgs | kFrameMemberArgs)) == kFrameNativeArgs) return nullptr;
  // In a member call index 0 has no written argument: with nothing dropped it becomes -1 and
  // yields null, while index 1 finds the first one written.
  if (f->flags & kFrameMemberArgs) --i;
  i += f->droppedArgs;
  const int32_t given = ringCount(&f->args);
  if (i < 0 || i >= given) return nullptr;
  // The ring holds the arguments last first, so the index is mirrored: of three given, argument 0
  // is at ring position 2.
  return static_cast<ScriptArg*>(ringAt(&f->args, given - 1 - i));
}

// Only a bare global or local variable that is not constant can take a value back; an argument
// such as a sum or a literal has nowhere to store it.
bool isPlainVariable(const ScriptArg* a) {
  if (!a || !a->expr || a->expr->kind != kNodeLeaf) return false;
  const ScriptSymbol* s = a->expr->symbol;
  return s && !(s->flags & kSymConstant) && (s->kind == kSymGlobalVar || s->kind == kSymLocalVar);
}

// Returns 1 once the value is stored. In a member call the argument cell is set first and keeps
// the new value even if assigning the caller's variable then fails and gives 0.
int setParm(int32_t i, const ScriptValue* cell, bool byRefOnly) {
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  if (!f || !cell) return 0;
  if (f->flags & kFrameNativeArgs) {
    ScriptValue* arg = ktlFrameArg(i, st);
    if (!arg) return 0;
    // ktlGetParm hands out the argument cell itself, so a caller may pass it back; clearing it
    // first would then destroy the value to be copied.
    if (arg != cell) {
      ktlValClear(arg);
      ktlValCopy(cell, arg);
    }
    // A script's member call: the variable written there takes it too.
    if (!(f->flags & kFrameMemberArgs)) return 1;
    ScriptArg* a = writtenArg(f, i);
    if (!isPlainVariable(a) || (byRefOnly && !(a->flags & kArgByReference))) return 1;
    cell = arg;
  }
  ScriptArg* a = writtenArg(f, i);
  if (!isPlainVariable(a) || (byRefOnly && !(a->flags & kArgByReference))) return 0;
  // The assignment takes a copy of its own; the caller's frame is current.
  ScriptValue* value = ktlPushCopyIn(cell, st);
  // Taken after the push, so the loop below drops only what a failed assignment left above the
  // copy, and the last pop removes the copy itself.
  ScriptValue* top = st->stackTop;
  void* saved = st->currentFrame;
  st->currentFrame = f->parent;
  const int32_t code = ktlGuarded([&] { ktlAssign(a->expr, value, false, st); });
  st->currentFrame = saved;
  // The error ends here: the trap code is cleared and the native procedure learns of the failure
  // only from the 0.
  if (code) {
    ktlClearTrapCode();
    ktlValClear(ktlSpareCell());
  }
  while (st->stackTop > top) ktlPopIn(st);
  ktlPopIn(st);
  return code ? 0 : 1;
}

// Runs fn with the frame n levels above the current one made current.
template <class Fn>
auto atOuter(int32_t n, Fn fn) {
  ScriptThreadState* st = ktlThreadState();
  void* saved = st ? st->currentFrame : nullptr;
  ScriptFrame* f = ktlCurFrame(st);
  // Stops at the outermost frame when n is larger than the depth; n of 0 or less stays at the
  // current one.
  for (; f && f->parent && n > 0; --n) f = f->parent;
  if (st) st->currentFrame = f;
  auto result = fn();
  if (st) st->currentFrame = saved;
  return result;
}

}  // namespace

ScriptSymbol* ktlAddProc(int resultType, const char* name, KtlNativeProc routine, uint32_t flags) {
  ScriptScopeSymbol* p = ktlNewProc(name, false, name);
  // Added to the flags ktlNewProc has already set, not put in their place.
  p->head.flags |= flags;
  p->scope.native = 1;
  p->scope.resultType = uint8_t(resultType);
  p->scope.nativeFn = reinterpret_cast<void*>(routine);
  return &p->head;
}

ScriptArg* ktlWrittenArg(int32_t i) { return writtenArg(ktlCurFrame(ktlThreadState()), i); }

int32_t ktlParmCount() { return ktlFrameArgCount(ktlThreadState()); }

// On success the cell is the argument itself, not a copy. Otherwise 0 is returned with the cleared
// spare cell, whose content lasts only until its next use, or with null if there is none.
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
    // A null cell leaves the return value cleared.
    if (cell) ktlValCopy(cell, ret);
  }
}

int32_t ktlIsOutParm(int32_t i) {
  ScriptThreadState* st = ktlThreadState();
  ScriptFrame* f = ktlCurFrame(st);
  if (!f || !ktlFrameArg(i, st)) return 0;
  const ScriptArg* a = writtenArg(f, i);
  // The whole flag word, not 0 or 1: test kArgByReference to learn whether the argument was passed
  // by reference.
  return a ? int32_t(a->flags) : 0;
}

int ktlSetParm(int32_t i, const ScriptValue* cell) { return setParm(i, cell, false); }

int ktlSetParmRef(int32_t i, const ScriptValue* cell) { return setParm(i, cell, true); }

int ktlSetParmVal(int32_t i, int type, const void* native) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  // The native value needs a cell of its own while ktlSetParm copies it; that call leaves the
  // stack at the level it found, so the pop below removes this cell.
  ScriptValue* temp = ktlPushCopyIn(nullptr, st);
  ktlValSet(temp, type, native);
  const int done = ktlSetParm(i, temp);
  ktlPopIn(st);
  return done;
}

int ktlGetParmOuter(int32_t n, int32_t i, ScriptValue** cell) {
  return atOuter(n, [&] { return ktlGetParm(i, cell); });
}

int32_t ktlIsOutParmOuter(int32_t n, int32_t i) {
  return atOuter(n, [&] { return ktlIsOutParm(i); });
}

int32_t ktlParmCountOuter(int32_t n) {
  return atOuter(n, [&] { return ktlParmCount(); });
}

// The variable is assigned in the parent of the chosen frame: with n = 1, in the caller of the
// procedure that called this one.
int ktlSetParmOuter(int32_t n, int32_t i, const ScriptValue* cell) {
  return atOuter(n, [&] { return ktlSetParm(i, cell); });
}

int ktlSetParmValOuter(int32_t n, int32_t i, int type, const void* native) {
  return atOuter(n, [&] { return ktlSetParmVal(i, type, native); });
}

const char* ktlHostSetting(const char* name) {
  // The result starts as null, which is what the caller gets if the host fills in nothing.
  KtlSettingRec rec{0, name, nullptr};
  if (!name) return nullptr;
  ktlHostMsg(kMsgSetting, &rec);
  return rec.result;
}

// The limit counts the terminating zero: 10 admits 9 bytes, and a text of 10 raises the error
// reporting 10 against 9. Null text counts as empty.
void ktlCheckArgLength(const char* parmName, const char* text, int32_t limit) {
  const size_t length = text ? std::strlen(text) : 0;
  // The sign is tested first, since a negative limit cast to size_t would become huge and let
  // every text pass.
  if (limit > 0 && length < size_t(limit)) return;
  static const char* const kTooLong =
      cp866Stored<cp866Lit("Длина параметра '%s' (%d) превышает допустимую (%d)")>.data();
  char message[256];
  std::snprintf(message, sizeof message, kTooLong, parmName ? parmName : "", int(length),
                int(limit - 1));
  ktlRaiseError(kErrRuntime, message);
}
