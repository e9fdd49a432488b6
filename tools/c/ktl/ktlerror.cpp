// The raiser: formatting by kind, compile and runtime reports, silent
// texts, printing through the host and the error list.
#include "ktl/ktlerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ktl/ktcom/ktcomerr.h"
#include "ktl/ktlerrtable.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

namespace {

// Turns an error number and its arguments into a record, reports it, and then returns or throws.
// The function raise chooses the detail text and position by the error's kind, hands the record to
// compileReport or runtimeReport, and lets jump decide how to leave. The reports fill the thread's
// error object and ask the host, whose answers decide what is printed and what goes into the error
// list. The count, the list, its cursor and the silent text all live in the thread state, so each
// thread has its own errors.
constexpr size_t kDetailSize = 512;
constexpr int32_t kMaxErrors = 20;
constexpr int32_t kCodeBadCode = 1;
constexpr int32_t kCodeTooMany = 18;
constexpr int32_t kCodeUserBreak = 17;
constexpr int32_t kCodeRunError = 63;

// Trap codes of the kinds.
constexpr int32_t kindResult[17] = {0, 0, 0, 1, 0, 0, 0, 0, 4, 4, 4, 0, 4, 2, 2, 9, 0};

const char* orEmpty(const char* text) { return text ? text : ""; }

const char* tokenName(int32_t token) {
  switch (token) {
    case 2:
      return "ID";
    case 4:
      return "\"";
    case 5:
      return "(";
    case 6:
      return ")";
    case 7:
      return ",";
    case 8:
      return ";";
    case 10:
      return "end";
    case 17:
      return "=";
    case 22:
      return "]";
    default:
      return "";
  }
}

}  // namespace

const char* ktlOperatorText(int32_t token) {
  switch (token) {
    case 15:
      return "+";
    case 16:
      return "-";
    // The same token is "=" in tokenName, which names expected tokens rather than operators.
    case 17:
      return "<-";
    case 19:
      return "*";
    case 20:
      return "/";
    case 23:
      return "==";
    case 24:
      return "!=";
    case 27:
      return "<";
    case 28:
      return ">";
    case 29:
      return "<=";
    case 30:
      return ">=";
    case 31:
      return "&&";
    case 32:
      return "||";
    default:
      return "";
  }
}

// One block holds the item, the text and the module name, so one ktlFree releases them all. The
// text "ab" and the module "m" need 2 + 1 + 2 = 5 bytes after the item. When memory runs out the
// error is left off the list.
void ktlAddErrorToListIn(ScriptThreadState* st, const ScriptErrRec* rec) {
  if (!st || !rec->module || !*rec->module) return;
  const char* text = rec->text ? rec->text : "";
  const size_t textLen = std::strlen(text), moduleLen = std::strlen(rec->module);
  auto* item =
      static_cast<ScriptErrItem*>(ktlAlloc(sizeof(ScriptErrItem) + textLen + moduleLen + 2));
  if (!item) return;
  char* copy = reinterpret_cast<char*>(item + 1);
  std::memcpy(copy, text, textLen + 1);
  std::memcpy(copy + textLen + 1, rec->module, moduleLen + 1);
  *item = {rec->code, rec->line, rec->column, copy + textLen + 1, copy, rec->flag, {nullptr}};
  ringAppend(&st->errors, item);
}

void ktlAddErrorToList(const ScriptErrRec* rec) { ktlAddErrorToListIn(ktlThreadState(), rec); }

namespace {

// A cell's type name; in money mode 2 the money types go by their old names.
const char* typeName(const ScriptValue* cell) {
  const ScriptTypeInfo* t = ktlTypeInfoOf(cell ? cell->type : 0);
  return ktlMoneyMode() == 2 && t->oldName ? t->oldName : t->name;
}

// Keeps just the latest error: the text before it is freed. The code is stored even when there is
// no memory for the text.
void silentError(ScriptThreadState* st, const ScriptErrRec* rec) {
  ktlFree(st->silentErrorText);
  st->silentErrorText = static_cast<char*>(ktlAlloc(kDetailSize));
  if (st->silentErrorText)
    std::snprintf(st->silentErrorText, kDetailSize, "%s %s", ktlErrorText(rec->code),
                  rec->text ? rec->text : "");
  st->silentErrorCode = rec->code;
}

// Cut copies into the object's 80-byte buffers.
void copyCut(char* buffer, const char* text) {
  std::snprintf(buffer, kKtlErrBufSize, "%s", text ? text : "");
}

// Leaves the extra text, its codes, Err and the rethrow code alone, so what was set before the
// raise can still be read after it.
void fillErrorObject(const ScriptErrRec* rec) {
  TKtlError* e = ktlErrObj();
  if (!e) return;
  e->code = rec->code;
  e->line = rec->line;
  e->column = rec->column;
  copyCut(e->moduleBuf, rec->module);
  copyCut(e->textBuf, rec->text);
  e->flag = rec->flag;
}

void compileReport(ScriptThreadState* st, ScriptErrRec* rec) {
  if (st->silentErrorDepth > 0) return silentError(st, rec);
  fillErrorObject(rec);
  // A nonzero answer stops the compile: the error is taken off the count and thrown. ktlThrow can
  // come back when there is no trap, hence the return.
  if (ktlHostMsg(kMsgCompileError, rec) != 0) {
    --st->errorCount;
    ktlThrow(kTrapRuntimeError);
    return;
  }
  if (ktlHostMsg(kMsgCompileErrorList, rec) != 0) ktlAddErrorToListIn(st, rec);
}

const char* moduleNameOf(const ScriptModule* m);

// A runtime error stands at the line of the statement being run, in its
// module; its column is unknown.
void runtimeReport(ScriptThreadState* st, ScriptErrRec* rec, int32_t) {
  const auto* stmt = static_cast<const ScriptStmt*>(st->currentStatement);
  const bool statement = stmt != nullptr;
  if (stmt) {
    const ScriptSymbol* s = stmt->scope;
    // The climb also ends at a symbol that owns itself and after 64 steps, so a ring of owners
    // cannot hang it.
    for (int hops = 0; s && s->kind != kSymModule && s->owner != s && hops < 64; ++hops)
      s = s->owner;
    rec->line = stmt->line;
    rec->column = -1;
    if (s && s->kind == kSymModule)
      rec->module = moduleNameOf(reinterpret_cast<const ScriptModule*>(s));
  }
  // A silenced error is not counted and leaves the error object as it was.
  if (st->silentErrorDepth > 0) {
    silentError(st, rec);
    --st->errorCount;
    return;
  }
  fillErrorObject(rec);
  const bool inHandler = st->errorHandlerDepth > 0;
  // The host message stands last so that the debugger is asked only when the other tests pass. A
  // user break and a text starting with '$' never reach it. After the trap, ktlExecStmt stops at
  // the same statement and runs it again.
  if (statement && st->statementEvents && rec->code != kCodeUserBreak && rec->text[0] != '$' &&
      (!inHandler || st->debuggerInHandlers) && ktlHostMsg(kMsgDebugError, rec) != 0) {
    ktlThrow(kTrapDebuggerStop);
    return;
  }
  // Inside an error handler an error is neither printed nor counted; the handler finds it in the
  // error object. A user break is printed even there.
  if (!inHandler || rec->code == kCodeUserBreak)
    ktlPrintError(rec);
  else
    --st->errorCount;
}

// Prefers the file name, then the module's own name, and never answers null. An empty result
// matters: ktlAddErrorToListIn drops such a record.
const char* moduleNameOf(const ScriptModule* m) {
  if (!m) return "";
  return m->fileName && *m->fileName ? m->fileName : m->head.name ? m->head.name : "";
}

// A nonzero result goes to the innermost trap; without one it is logged
// and answered.
int32_t jump(ScriptThreadState* st, int32_t code, int32_t result) {
  // A result of 0 simply returns, which is how compiling goes on after an error. The trace is
  // written before the throw, as control may not come back.
  if (result) {
    if (!ktlTopTrap(0))
      ktlTraceWrite(st, __FILE__, __LINE__, "KTL", "Error", 1, ktlErrorText(code));
    ktlThrow(result);
  }
  return result;
}

int32_t raise(int32_t depth, int32_t code, va_list args) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return 0;
  // Error 63 throws the error already in the error object again instead of making a new one. It is
  // not counted, and it is printed here only outside a handler and when it is not a user break.
  // The trap code comes from ktlErrObjSetRethrow.
  if (code == kCodeRunError) {
    TKtlError* e = ktlErrObj();
    if (e && e->code != 0 && e->code != kCodeUserBreak && st->errorHandlerDepth == 0) {
      const ScriptErrRec rec{e->code, e->line, e->column, e->module, e->text, e->flag};
      ktlPrintError(&rec);
    }
    return jump(st, code, ktlErrObjRethrow());
  }
  // The test comes before the counting: with the count at 20 an error keeps its code, at 21 it
  // becomes 18. The kind is looked up after this, so the new code decides which arguments are
  // read.
  if (st->errorCount > kMaxErrors) code = kCodeTooMany;
  ++st->errorCount;
  if (code < 0 || code >= kKtlErrorCount) code = kCodeBadCode;
  const int32_t kind = ktlErrorKind(code);

  const auto* pos = static_cast<const ScriptCompilePos*>(st->compilerSession);
  char detail[kDetailSize] = "";
  ScriptErrRec rec{code, -1, -1, "", detail, 1};
  // The state gives the first guess. Kinds 8, 9, 10, 12 and 13 turn it into a runtime error below,
  // and 14 into a compile error.
  bool compile = st->compiling != 0;
  int32_t line = -1, column = -1;
  // Kinds 0 and 7 stand at the current token, 1, 6 and 11 at the one before it, 2 at the start of
  // the statement. Without a compiler session the position stays -1.
  switch (kind) {
    case 0:
      if (pos) line = pos->line, column = pos->column;
      break;
    case 1:
    case 6:
    case 11:
      if (pos) line = pos->prevLine, column = pos->prevColumn;
      break;
    case 2:
      if (pos) line = pos->stmtLine, column = pos->stmtColumn;
      break;
    case 7:
      if (pos) line = pos->line, column = pos->column;
      break;
    default:
      break;
  }
  switch (kind) {
    case 3:
      if (code == 51) {
        const char* text = va_arg(args, const char*);
        const int number = va_arg(args, int);
        std::snprintf(detail, sizeof detail, "'%s' (ercode %d)", text ? text : "", number);
      }
      break;
    case 4:
    case 10:
    case 11:
    case 13:
      std::snprintf(detail, sizeof detail, "%s", orEmpty(va_arg(args, const char*)));
      break;
    case 5:
      line = va_arg(args, int32_t);
      column = va_arg(args, int32_t);
      break;
    case 6:
      std::snprintf(detail, sizeof detail, "%s", pos && pos->tokenText ? pos->tokenText : "");
      break;
    case 7:
      std::snprintf(detail, sizeof detail, "%s", tokenName(va_arg(args, int32_t)));
      break;
    case 8: {
      const int32_t op = va_arg(args, int32_t);
      const ScriptValue* cell = va_arg(args, const ScriptValue*);
      std::snprintf(detail, sizeof detail, "(%s %s)", ktlOperatorText(op), typeName(cell));
      compile = false;
      break;
    }
    case 9: {
      const int32_t op = va_arg(args, int32_t);
      // The arguments are fetched in the order they were passed, one statement each, since C++
      // does not fix the order in which a call's arguments are evaluated. The text shows the
      // operator between the operands.
      const ScriptValue* left = va_arg(args, const ScriptValue*);
      const ScriptValue* right = va_arg(args, const ScriptValue*);
      std::snprintf(detail, sizeof detail, "(%s %s %s)", typeName(left), ktlOperatorText(op),
                    typeName(right));
      compile = false;
      break;
    }
    case 12:
    case 16: {
      const char* text = orEmpty(va_arg(args, const char*));
      const int number = va_arg(args, int);
      // Kind 12 drops the number once the text has 80 characters or more; kind 16 always shows it.
      // "abc" and 5 give "abc (ercode 5)".
      if (kind == 16 || std::strlen(text) < 80)
        std::snprintf(detail, sizeof detail, "%s (ercode %d)", text, number);
      else
        std::snprintf(detail, sizeof detail, "%s", text);
      break;
    }
    case 14:
      std::snprintf(detail, sizeof detail, "%s", orEmpty(va_arg(args, const char*)));
      line = va_arg(args, int32_t);
      column = va_arg(args, int32_t);
      compile = true;
      break;
    default:
      break;
  }
  if (kind == 10 || kind == 12 || kind == 13) compile = false;

  if (compile) {
    // Kinds 3, 4, 15 and 16 report without a position; the others at theirs.
    rec.line = line;
    rec.column = column;
    rec.module = moduleNameOf(pos ? pos->module : st->currentModule);
    compileReport(st, &rec);
  } else {
    runtimeReport(st, &rec, depth);
  }
  // Silence overrides the table, so even a kind with result 0 throws then. Otherwise kind 8 gives
  // 4, kind 13 gives 2 and kind 0 returns.
  return jump(st, code, st->silentErrorDepth > 0 ? kTrapRuntimeError : kindResult[kind]);
}

}  // namespace

int32_t ktlRaiseError(int32_t code, ...) {
  va_list args;
  va_start(args, code);
  const int32_t result = raise(0, code, args);
  va_end(args);
  return result;
}

// Does not go through raise: the code is not replaced when there are too many errors, and no trap
// code is looked up. It returns to the caller unless the host's answer makes compileReport throw.
void ktlReportCompileError(int32_t code, const char* detail) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return;
  ++st->errorCount;
  const auto* pos = static_cast<const ScriptCompilePos*>(st->compilerSession);
  char text[kDetailSize];
  std::snprintf(text, sizeof text, "%s", detail ? detail : "");
  ScriptErrRec rec{code,
                   pos ? pos->line : -1,
                   pos ? pos->column : -1,
                   moduleNameOf(pos ? pos->module : st->currentModule),
                   text,
                   1};
  compileReport(st, &rec);
}

int32_t ktlRaiseErrorAt(int32_t depth, int32_t code, ...) {
  va_list args;
  va_start(args, code);
  const int32_t result = raise(depth, code, args);
  va_end(args);
  return result;
}

const char* ktlErrorText(int32_t code) { return ktlErrorEntry(code).text; }

int32_t ktlErrorKind(int32_t code) { return ktlErrorEntry(code).kind; }

void ktlPrintError(const ScriptErrRec* rec) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !rec) return;
  // The KTCOM environment record has two words, both filled by the host.
  void* environment[2] = {nullptr, nullptr};
  ktlHostMsg(kMsgErrorSource, environment);
  TKtlError* e = ktlErrObj();
  ScriptErrExtra extra{e ? e->extra : "", e ? e->extraCode1 : 0, e ? e->extraCode2 : 0};
  const ScriptValue* errValue = e ? &e->err : nullptr;
  char errText[kDetailSize] = "";
  if (errValue && errValue->type == kValString) {
    std::snprintf(errText, sizeof errText, "%s", errValue->s ? errValue->s : "");
  } else if (errValue && errValue->type != kValUndefined) {
    // The conversion works on a copy, so the Err value that scripts read keeps its type.
    ScriptValue copy;
    ktlValInit(&copy);
    ktlValCopy(errValue, &copy);
    ktlValToTextBuf(&copy, 0, 4, 0, errText, sizeof errText);
    ktlValClear(&copy);
  }
  KtComEnv* bridgeSource = nullptr;
  int32_t bridgeCode = 0;
  const bool hasBridge = errValue && ktcomErrOf(errValue, &bridgeSource, &bridgeCode);
  const bool hasErrText = errValue && errValue->type != kValUndefined && !hasBridge;
  // A bridge error is shown by its own message, so the value's text is not shown as well.
  if (hasBridge) errText[0] = '\0';
  const bool hasExtra = e && (e->extra[0] || e->extraCode1 || e->extraCode2);
  ScriptErrShow show{2,          hasBridge, hasErrText, hasExtra, bridgeSource,
                     bridgeCode, errText,   &extra,     rec,      errValue};
  // Emptied first, because the host may leave a trap code here while it shows the error. That code
  // is thrown at the very end, after the record has been listed.
  st->debuggerResult = nullptr;
  const int answer = ktlHostMsg(kMsgShowError, &show);
  // On 0 the parts are sent one by one, on 2 the record only goes into the list, and any other
  // answer ends the matter.
  if (answer == 0) {
    if (rec->code != kCodeUserBreak) {
      if (hasBridge) ktlShowBridgeError(e);
      if (hasErrText) ktlHostMsg(kMsgErrText, errText);
      if (hasExtra) ktlHostMsg(kMsgExtraInfo, &extra);
    }
    if (ktlHostMsg(kMsgErrorPrinted, const_cast<ScriptErrRec*>(rec)) != 0) ktlAddErrorToListIn(st, rec);
  } else if (answer == 2) {
    ktlAddErrorToListIn(st, rec);
  }
  if (st->debuggerResult) ktlThrow(int32_t(reinterpret_cast<intptr_t>(st->debuggerResult)));
}

void ktlClearErrorsIn(ScriptThreadState* st) {
  if (!st) return;
  // The cursor points into the list, so it must not outlive the items freed below.
  st->errorCursor = nullptr;
  st->exitKind = 0;
  // The list may hold errors the count no longer counts (those an error
  // handler took): they are freed too.
  st->errorCount = 0;
  ringClear(&st->errors, [](void* item) {
    ktlFree(item);
    return 0;
  });
}

void ktlClearErrors() { ktlClearErrorsIn(ktlThreadState()); }

// Counts raised errors, not list items; ktlErrorListCount may differ.
int32_t ktlErrorCount() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->errorCount : 0;
}

namespace {

RingList* errorList() {
  ScriptThreadState* st = ktlThreadState();
  return st ? &st->errors : nullptr;
}

ScriptErrItem* setCursor(ScriptErrItem* item) {
  if (ScriptThreadState* st = ktlThreadState()) st->errorCursor = item;
  return item;
}

}  // namespace

int32_t ktlErrorListCount() { return errorList() ? ringCount(errorList()) : 0; }

ScriptErrItem* ktlErrorAt(int32_t i) {
  RingList* list = errorList();
  if (!list || i < 0 || i >= ringCount(list)) return nullptr;
  return static_cast<ScriptErrItem*>(ringAt(list, i));
}

// The next item is found from the current one after the visit, so visit must not free the item it
// is given.
int ktlErrorForEach(int (*visit)(ScriptErrItem* item, void* data), void* data) {
  RingList* list = errorList();
  if (!list || !visit) return 0;
  for (auto* item = static_cast<ScriptErrItem*>(ringFirst(list)); item;
       item = static_cast<ScriptErrItem*>(ringNext(list, item)))
    if (const int answer = visit(item, data)) return answer;
  return 0;
}

void ktlSetErrorCursor(ScriptErrItem* item) { setCursor(item); }

ScriptErrItem* ktlGetErrorCursor() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? static_cast<ScriptErrItem*>(st->errorCursor) : nullptr;
}

ScriptErrItem* ktlErrorFirst() {
  RingList* list = errorList();
  return list ? setCursor(static_cast<ScriptErrItem*>(ringFirst(list))) : nullptr;
}

ScriptErrItem* ktlErrorLast() {
  RingList* list = errorList();
  return list ? setCursor(static_cast<ScriptErrItem*>(ringLast(list))) : nullptr;
}

// Without a cursor it starts at the first item. Past the end it answers null but leaves the cursor
// on the last item: with A and B, three calls give A, B and null, and ktlErrorPrev then gives A.
ScriptErrItem* ktlErrorNext() {
  RingList* list = errorList();
  if (!list) return nullptr;
  ScriptErrItem* cursor = ktlGetErrorCursor();
  if (!cursor) return ktlErrorFirst();
  auto* next = static_cast<ScriptErrItem*>(ringNext(list, cursor));
  return next ? setCursor(next) : nullptr;
}

ScriptErrItem* ktlErrorPrev() {
  RingList* list = errorList();
  if (!list) return nullptr;
  ScriptErrItem* cursor = ktlGetErrorCursor();
  if (!cursor) return ktlErrorLast();
  auto* prev = static_cast<ScriptErrItem*>(ringPrev(list, cursor));
  return prev ? setCursor(prev) : nullptr;
}
