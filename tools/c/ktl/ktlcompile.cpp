// The compiler session and the compilation of texts into modules.
#include "ktl/ktlcompile.h"

#include "ktl/ktlcast.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktllex.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlstate.h"

namespace {

// Turns the text held by the lexer into modules, within a session that ktlCompileBegin opens and
// ktlCompileEnd closes. Module texts and labelled expression lists both go through compileInto and
// differ there only in the parse step they hand over. It makes and lists the module, parses into
// it, asks the host, and drops the module again unless all went well. The state's importChain is
// set while a parse runs and refuses a second compilation started from within it.
constexpr int32_t kErrUnexpected = 7;

// "InMoney": the first argument as MONEY (NUMERIC in money mode 2).
void biInMoney() {
  ScriptValue* arg = nullptr;
  ScriptThreadState* st = ktlThreadState();
  const int type = st && st->moneyMode == 2 ? kValNumeric : kValMoney;
  if (!ktlGetParm(0, &arg) || !arg) return;
  ScriptValue copy;
  ktlValInit(&copy);
  ktlValCopy(arg, &copy);
  if (ktlValCast(&copy, type)) ktlSetRetCell(&copy);
  ktlValClear(&copy);
}

// "InDouble": the first argument as DOUBLE, 0.0 when it does not convert.
void biInDouble() {
  ScriptValue* arg = nullptr;
  double d = 0.0;
  if (ktlGetParm(0, &arg) && arg) {
    ScriptValue copy;
    ktlValInit(&copy);
    ktlValCopy(arg, &copy);
    if (ktlValCast(&copy, kValDouble)) d = copy.d;
    ktlValClear(&copy);
  }
  ktlSetRetVal(kValDouble, &d);
}

// A compilation of the lexer's text into a new listed module: 1 when no
// error was recorded and the host accepted it (38); a failed module is
// dropped.  parse reads the text into the module.
template <class Parse>
int compileInto(ScriptThreadState* st, const char* name, const char* fileName, Parse&& parse) {
  if (st->importChain) return 0;
  if (st->registrationKept) st->statementMessages = 0;
  ScriptCompilePos ownPos{-1, -1, -1, -1, -1, -1, nullptr, nullptr};
  void* const savedSession = st->compilerSession;
  // Without an outer session a local position record serves. The pointer must be put back before
  // returning, as the record dies with this frame.
  if (!savedSession) st->compilerSession = &ownPos;
  auto* pos = static_cast<ScriptCompilePos*>(st->compilerSession);
  ScriptModule* const savedPosModule = pos->module;
  ScriptModule* m = nullptr;
  int result = 0;
  {
    KtlTextImport entry(st, name);
    // Only errors recorded from here on count: with 3 before, 3 afterwards passes and 4 fails.
    const int32_t errorsBefore = st->errorCount;
    const int32_t trap = ktlGuarded([&] {
      ktlNewModule(st, fileName ? fileName : name, &m, false, fileName, name);
      if (!m) return;
      ktlAddModule(m);
      entry.setModule(m);
      pos->module = m;
      st->importChain = m;
      ktlLexStart();
      parse(m);
      if (st->errorCount == errorsBefore && ktlHostMsg(kMsgModuleAttached, m) == 0) result = 1;
    });
    if (trap) result = 0;
    // Cleared outside the guarded body, so that a trap in the parse cannot leave later
    // compilations refused.
    st->importChain = nullptr;
  }
  ktlScopeReset(st, false);
  // A trap can strike after the module was made, so m itself tells whether there is something to
  // drop.
  if (m && !result) ktlDropModule(m, true);
  pos->module = savedPosModule;
  st->compilerSession = savedSession;
  return result;
}

}  // namespace

bool ktlCompileBegin() {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->initialised) return false;
  st->compiling = 1;
  ktlHostMsg(kMsgSessionBegin, nullptr);
  ktlHostOptions(st, false);
  if (ktlLexBegin()) return true;
  // A refused lexer still gets the end message, so the host sees each begin matched.
  ktlHostMsg(kMsgSessionEnd, nullptr);
  st->compiling = 0;
  return false;
}

void ktlCompileEnd() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  ktlHostMsg(kMsgSessionEnd, nullptr);
  ktlLexEnd();
  st->compiling = 0;
}

int ktlCompileText(const char* name, const char* fileName) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !name || !ktlLexer()) return 0;
  if (ktlFindModule(fileName ? fileName : name)) return 1;
  return compileInto(st, name, fileName, [](ScriptModule* m) {
    ktlParseBody(&m->head, false);
    if (ktlLexer()->token == kTokOnError) ktlParseOnError(&m->head);
    // Whatever the body and its error part leave unread is an error, unless it is one of the two
    // end tokens.
    const int32_t t = ktlLexer()->token;
    if (t != kTokKwEnd && t != kTokEnd) ktlLexRaiseHere(kErrUnexpected);
  });
}

int ktlExecText(const char* name) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !ktlLexer() || !name) return 0;
  if (ktlHostMsg(kMsgCompileBegin, const_cast<char*>(name)) != 0) return 0;
  // The host gets the address of this byte, so a value it writes there becomes the answer.
  uint8_t result = uint8_t(ktlCompileText(name, nullptr));
  ktlHostMsg(kMsgCompiled, &result);
  return result;
}

int ktlCompileExprList(const char* name) {
  ScriptThreadState* st = ktlThreadState();
  // importChain is tested here as well as in compileInto, because the old module would otherwise
  // be dropped before the refusal.
  if (!st || !st->initialised || !ktlLexer() || !name || st->importChain) return 0;
  if (ScriptModule* old = ktlFindModule(name)) ktlDropModule(old, true);
  if (ktlHostMsg(kMsgCompileBegin, const_cast<char*>(name)) != 0) return 0;
  uint8_t result = uint8_t(compileInto(st, name, nullptr, [](ScriptModule* m) {
    // ktlAddProc has no module parameter, so the new module is made current just for these two
    // calls.
    ScriptModule* cur = ktlSetCurModule(m);
    ktlAddProc(kValMoney, "InMoney", biInMoney, 0);
    ktlAddProc(kValMoney, "InDouble", biInDouble, 0);
    ktlSetCurModule(cur);
    ktlParseLabelList(&m->scope.body);
  }));
  ktlHostMsg(kMsgCompiled, &result);
  return result;
}
