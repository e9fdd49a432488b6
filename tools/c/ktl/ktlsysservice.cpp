// The "system" module's service table and the class test.
#include "ktl/ktlsysservice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// Implements the entries of the service table that the "system" module publishes, mainly as thin
// adapters over the current thread state, the argument helpers and the symbol lookup. Callers
// reach an entry by its position, so the table and the KtlSystemService enumeration have to stay
// in step. ktlIsObjOfClass is published in the table and callable directly as well; its
// inheritance test uses the same global lookup as the findGlobal entry.
constexpr int32_t kErrRuntime = 42;
constexpr int32_t kMsgClassTest = 115;

int32_t version() { return kSystemServicesVersion; }
const char* name(const char*) { return "system"; }

int32_t print(const char* text) {
  ScriptThreadState* st = ktlThreadState();
  if (st && st->output) st->output(text ? text : "");
  return 1;
}

void valText(ScriptValue* cell, const ScriptTextFormat* format, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  // Terminating the buffer before the cell is tested means a null cell yields empty text, not
  // whatever the caller had in memory.
  buffer[0] = '\0';
  if (!cell) return;
  const ScriptTextFormat given = format ? *format : ScriptTextFormat{0, 0, 0, 4, 0, 0};
  ktlValToTextBuf(cell, given.width, given.precision, given.flags, buffer, size_t(size));
}

const char* macroDirs() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->hostSettings[kHostSettingMacroPath] : nullptr;
}

int32_t zero() { return 0; }

// Argument i as a variable written by reference that a native may store
// an INTEGER, MONEY or structure reference into.
int32_t isRefVar(int32_t i) {
  ScriptValue* cell = nullptr;
  if (!ktlGetParm(i, &cell) || !(ktlIsOutParm(i) & (1024 | 8192))) return 0;
  if (cell->type != kValInteger && cell->type != kValMoney && cell->type != kValStrucRef) return 0;
  const ScriptArg* a = ktlWrittenArg(i);
  // With no written argument there is no expression to inspect, so the out-parameter bits and the
  // cell type decide alone.
  if (!a) return 1;
  // Only a single leaf naming a non-constant global or local variable passes; every other
  // expression form gives a null symbol here and the answer 0.
  const ScriptSymbol* s = a->expr && a->expr->kind == kNodeLeaf ? a->expr->symbol : nullptr;
  return s && (s->kind == kSymGlobalVar || s->kind == kSymLocalVar) && !(s->flags & kSymConstant)
             ? 1
             : 0;
}

void* attachExternal(void*, void*) { return nullptr; }

ScriptSymbol* findGlobal(const char* symbolName) {
  if (!symbolName) return nullptr;
  // The lookup gets an upper-case copy, so the caller's text stays unchanged and "print" and
  // "Print" search for the same name.
  std::string upper = symbolName;
  ktlStrUpr(upper.data());
  return ktlFindSymbolEx(upper.c_str(), nullptr, true, nullptr);
}

// Returns only outside every trap (nothing to unwind to).
void raise(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  // The error is recorded before the throw, because ktlThrow does not come back when a trap is
  // active. Text beyond 1023 characters has already been cut by vsnprintf.
  ktlRaiseError(kErrRuntime, text);
  ktlThrow(kTrapRuntimeError);
}

uint16_t btrvSlot(uint8_t* sqlMode) {
  const ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  if (sqlMode) *sqlMode = st->sqlMode;
  return st->btrvClientSlot;
}

void setErrorExtra(void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (!t) return;
  if (ktlObjHas(t, 1, t->addRef)) t->addRef(object);
  ktlErrObjSetErr(object);
}

template <class F>
void* entry(F f) {
  // The signature is lost here, so whoever takes the pointer must cast it back to the exact
  // function type before calling.
  return reinterpret_cast<void*>(f);
}

// The class symbol of that name among the globals, or null.
ScriptSymbol* globalClass(const char* className) {
  ScriptSymbol* s = findGlobal(className);
  return s && (s->kind == kSymClass || s->kind == kSymExtClass) ? s : nullptr;
}

}  // namespace

void* const* ktlSystemServices() {
  static void* const table[kSystemServiceCount] = {
      entry(version),
      entry(name),
      entry(print),
      entry(valText),
      entry(macroDirs),
      entry(zero),
      entry(isRefVar),
      entry(attachExternal),
      entry(ktlGetParmOuter),
      entry(ktlIsOutParmOuter),
      entry(ktlParmCountOuter),
      entry(ktlSetParmOuter),
      entry(ktlSetParmValOuter),
      entry(ktlIsObjOfClass),
      entry(findGlobal),
      entry(raise),
      entry(btrvSlot),
      entry(setErrorExtra),
  };
  return table;
}

int ktlIsObjOfClass(const char* className, void* object) {
  const ExtObjTable* t = ktlObjTable(object);
  if (!t || !className) return 0;
  if (ktlObjHas(t, 17, t->message) &&
      t->message(object, kMsgClassTest, const_cast<char*>(className)) == 0)
    return 1;
  const char* own = ktlObjHas(t, 11, t->className) ? t->className(object) : nullptr;
  if (own && ktlStrICmp(own, className) == 0) return 1;
  const ScriptSymbol* wanted = globalClass(className);
  // The walk up the base classes needs a start, so an object that reports no class name cannot
  // match by inheritance.
  if (!wanted || !own) return 0;
  // Classes are compared as symbols, not by name. If C derives from B and B from A, testing a C
  // object for A visits C, B, then A and answers 1; a missing scope part or base ends the walk
  // with 0.
  for (ScriptSymbol* c = globalClass(own); c;) {
    if (c == wanted) return 1;
    const ScriptScopePart* p = ktlScopePart(c);
    c = p ? p->baseClass : nullptr;
  }
  return 0;
}
