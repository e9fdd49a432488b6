/*
 * Answers the script interpreter's messages for the host program: the interpreter calls the static
 * entry with a handler record, which leads back to the one host object, whose switch turns a code
 * into a status row, dialog, wait, progress, console, debugger or settings action. State lives in
 * two places, the debug and pcode flags on the host object and the rest in a single HostValues.
 * The free functions at the end read and swap that same state, so a change made there shows in the
 * next message's answer. Messages come in pairs that must balance: saved and restored status rows,
 * console opening and closing, instance run and done.
 */
#include "ktl/host/ktlmainhost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/apparams.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "console/msgbox.h"
#include "console/rtluser.h"
#include "dates/dates.h"
#include "files/fsname.h"
#include "ktl/host/hostdialogs.h"
#include "ktl/host/hostinput.h"
#include "ktl/host/hostresource.h"
#include "ktl/host/hostrun.h"
#include "ktl/host/ktldbg.h"
#include "ktl/host/ktexts.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostsvc.h"
#include "ktl/ktlinst.h"
#include "ktl/ktllisting.h"
#include "ktl/ktlload.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlpcode.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsysfiles.h"
#include "ktl/ktltimer.h"
#include "ktl/media/ktlmedia.h"
#include "money/cp866lit.h"
#include "numeric/numeric96.h"
#include "ui/app/appbreak.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/notify/notify.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/progress.h"
#include "ui/engine/refresh.h"
#include "ui/engine/statline.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/colorset.h"
#include "ui/term/conterm.h"
#include "ui/term/termwait.h"

namespace {

// Host-wide values outside the object.
struct HostValues {
  int32_t ktcomSwitch = 1;
  int32_t breakReset = 1;
  // Holds 1 or 2; hostSetValueModes ignores other numbers, so the answer to kMsgValueModes stays
  // within these two.
  uint8_t moneyMode = 1;
  uint8_t moneyToDouble = 0;
  int32_t serverMode = 0;
  // An empty text stands for an unset entry and is handed out as null, so setting an entry to ""
  // and to null come to the same thing.
  std::string settings[kHostSettingCount];
  std::string libraryPath;
  intptr_t siteWord = 0;
  std::string outputDir;
  // Stored and swapped by hostSetTraceHook; the message switch does not call it.
  HostTraceHookFn traceHook = nullptr;
  // Called in the order they were added until one fills the request's second word; the same hook
  // may be listed more than once.
  std::vector<HostHookFn> hooks;
  // The saved bottom rows, the newest last.
  std::vector<std::unique_ptr<StatLineRow>> savedRows;
  // The console screen opened by 1001.
  int32_t consoleOpenings = 0;
  // True only when openConsole itself opened the screen, so that closing leaves alone a console
  // that was already open before the script asked.
  bool consoleOpenedHere = false;
  int32_t serverModeBefore = 0;
};

// Built at the first call instead of at a fixed point of program start, because the host object is
// itself created during static initialization and may be used by then.
HostValues& values() {
  static HostValues v;
  return v;
}

// The pointer is borrowed from the string: it holds until that string is next changed or
// destroyed, and callers that keep it longer must copy the text.
const char* textOrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// A script transaction's begin, commit or abort goes to the transaction
// manager only when the thread uses it and it is there.
int runTrnManager(KtlTrnMgrReq* req) {
  // An answer of 0 means the request was not taken and req->result is untouched. An answer of 1
  // only says the manager was called; whether the operation succeeded is in req->result.
  if (!req || !*btrvUseTrnMgrPtr() || !trnMgrAvailable()) return 0;
  switch (req->operation) {
    case kTrnMgrBegin:
      req->result = trnMgrBegin(req->argument);
      return 1;
    case kTrnMgrCommit:
      req->result = trnMgrCommit();
      return 1;
    case kTrnMgrAbort:
      req->result = trnMgrAbort();
      return 1;
    default:
      return 0;
  }
}

// The module name rebuilt from its parts, at most 260 characters of it.
std::string statusText(const char* head, const void* data) {
  // Null data gives an empty name, so the row then shows just the head and the dots. The cut to
  // 260 comes before the dots are added, so a name of 300 characters still ends in " ...".
  std::string dir, base, ext;
  fsSplitPath(data ? static_cast<const char*>(data) : "", &dir, &base, &ext);
  std::string name = dir + base + ext;
  fsNormSlashes(name);
  if (name.size() > 260) name.resize(260);
  return std::string(head) + name + " ...";
}

// Rows form a stack: nested runs push one row apiece and get them back in reverse order. The saved
// row belongs to the stack until it is popped or cleared.
void pushRowImpl() {
  auto row = std::make_unique<StatLineRow>();
  statLineSave(row.get());
  values().savedRows.push_back(std::move(row));
}

void popRowImpl() {
  auto& rows = values().savedRows;
  // A pop without a matching push does nothing, so a finish message that had no start is harmless
  // to the status line.
  if (rows.empty()) return;
  statLineRestore(rows.back().get());
  rows.pop_back();
}

int32_t traceMode() {
  const BtrvReqSettings* s = btrvReqSettings();
  return s ? s->traceMode : 0;
}

// The debugger session of the running thread: made when the run asks for
// statement events, at the first stop, error question or break check when the debugger is enabled with the
// debug-break mode on (the run then stops at its next statement), ended
// with the instance.
DbgSession* hostDebugAttach() {
  // The thread state's debugger field is the only record of the session. An existing session is
  // returned before the flags are looked at, so turning the debugger off during a run does not
  // detach it; a new one needs both flags on.
  ScriptThreadState* st = ktlThreadState();
  if (!st) return nullptr;
  if (st->debugger) return static_cast<DbgSession*>(st->debugger);
  TKTLMainHost& h = mainHost();
  if (!h.debuggerEnabled || !h.debugBreakMode) return nullptr;
  DbgSession* s = dbgSessionCreate(st, ktlGetDebugApi(0), h.debuggerKind);
  if (!s) return nullptr;
  st->debugger = s;
  h.debuggerAttached = -1;
  // Set only after the session exists; a failed create leaves the thread state and the attached
  // flag as they were, and the next call tries again.
  st->breakRequest = 2;
  return s;
}
// Gives the interpreter the resume code. With either flag off it is 3 (continue) without a
// broadcast; with both on, a session that cannot be made is passed on as null, which
// dbgSessionStop also answers with 3. Null data counts as breakpoint value 0.
int hostDebugStop(void* data) {
  TKTLMainHost& h = mainHost();
  if (!h.debuggerEnabled || !h.debugBreakMode) return kDbgContinue;
  notifyBroadcast(kNotifyDebugger, 1);
  DbgSession* s = hostDebugAttach();
  return dbgSessionStop(s, data ? *static_cast<const int32_t*>(data) : 0);
}
void hostDebugEnd() {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !st->debugger) return;
  // The field is emptied before the session is ended, so code reached during the ending finds no
  // session on this thread and a second call returns at once.
  dbgSessionEnd(static_cast<DbgSession*>(std::exchange(st->debugger, nullptr)));
}
// Reports only to a session that already exists; modules loaded before the debugger attaches are
// not announced through here.
void hostDebugModule(void* module, int added) {
  ScriptThreadState* st = ktlThreadState();
  if (st && st->debugger) dbgSessionModule(static_cast<DbgSession*>(st->debugger), module, added);
}

// The break check of 3 and 16: a pending break asks for confirmation; a
// confirmed one is told to the run (91) and answers 1.
int breakCheck() {
  if (!brkTest()) return 0;
  // The running wait is ended before the question, and stays ended when the user declines: the
  // answer is then 0 and the script goes on.
  waitEndQuiet();
  if (!brkConfirm()) return 0;
  ktlHostMsg(kMsgBreakConfirmed, nullptr);
  return 1;
}

// The key timer of the interpreter: notification 4 (a raised break) arms
// its break check.
void armBreakCheck(intptr_t, intptr_t value, intptr_t data) {
  // The two words are what breakSubscription packed: value is the thread state, data the routine
  // to call with it. The order must match on both sides, since the casts cannot check it.
  auto arm = reinterpret_cast<void (*)(ScriptThreadState*)>(data);
  if (arm) arm(reinterpret_cast<ScriptThreadState*>(value));
}

// Subscribing and unsubscribing must pass the same state and routine, because the pair is what
// identifies the entry to remove.
int breakSubscription(KtlBreakCheck* req) {
  if (!req || !req->arm) return 1;
  const auto value = reinterpret_cast<intptr_t>(req->state);
  const auto data = reinterpret_cast<intptr_t>(req->arm);
  // The entry goes with the subscription it was made in, so that no timer
  // step reaches a closed state.
  if (req->subscribe)
    notifySubscribeEvent(kNotifyBreak, value, armBreakCheck, data);
  else
    notifyUnsubscribeFn(value, armBreakCheck, data);
  return 1;
}

// A host timer's tick: the routine of the timer's record.
void hostTimerTick(intptr_t, intptr_t record, intptr_t routine) {
  // The routine's type is taken from the message's own field, so the cast back follows any change
  // of its signature. It gets two zeros and the timer's record.
  reinterpret_cast<decltype(KtlHostTimerMsg::routine)>(routine)(0, 0,
                                                                reinterpret_cast<KtlTimerRec*>(record));
}

// An answer of 1 means the message was understood, not that the timer runs: hostId tells that, 1
// for a subscribed timer and -1 for a refused one. A negative period is taken as 0. Stopping
// leaves hostId unchanged and needs the same record and routine as the start.
int hostTimer(KtlHostTimerMsg* m) {
  if (!m || !m->routine || !m->record) return 0;
  const auto record = reinterpret_cast<intptr_t>(m->record);
  const auto routine = reinterpret_cast<intptr_t>(m->routine);
  if (m->start)
    m->hostId = notifySubscribe(uint32_t(std::max(m->period, 0)), record, hostTimerTick, routine) == 0
                    ? 1
                    : -1;
  else
    notifyUnsubscribeFn(record, hostTimerTick, routine);
  return 1;
}

// The answer is 0 in every case; the outcome is in the record. Operation 0 puts the parameter's
// text or null in value, operation 1 sets done to the name on success and to null on failure, and
// any other operation clears name and value.
int settingMessage(KtlPropertyRec* rec) {
  if (!rec) return 0;
  if (rec->op == 0) {
    rec->value = rec->name ? appParamGet(rec->name) : nullptr;
  } else if (rec->op == 1) {
    rec->done = rec->name && appParamSet(rec->name, rec->value) ? rec->name : nullptr;
  } else {
    rec->name = nullptr;
    rec->value = nullptr;
  }
  return 0;
}

// Writes kHostSettingCount pointers, so out must have room for that many. They point into the
// host's own strings and go stale when the setting is changed.
void fillSettings(const char** out) {
  for (int i = 0; i < kHostSettingCount; ++i) out[i] = textOrNull(values().settings[i]);
}

// 1001: the first opening fills the screen and clears the server mode.
int openConsole() {
  HostValues& v = values();
  // The count goes up even for the openings that do nothing more. Three openings leave it at 3,
  // but only the first fills the screen and saves the server mode; repeating the save would
  // overwrite the real mode with the 0 set here.
  if (v.consoleOpenings++ > 0) return 1;
  v.consoleOpenedHere = !conState().open;
  if (v.consoleOpenedHere) conOpen(-1);
  conFillScreen(176, uiColor(3, 0, 0));
  v.serverModeBefore = std::exchange(v.serverMode, 0);
  return 1;
}

// One close undoes all the openings: a count of 3 goes straight to 0, and further closes do
// nothing. The screen is refreshed first, while the console is still open, and the server mode
// saved by the first opening comes back.
int closeConsole() {
  HostValues& v = values();
  if (v.consoleOpenings == 0) return 1;
  uiRefresh();
  v.serverMode = v.serverModeBefore;
  if (v.consoleOpenedHere) conClose();
  v.consoleOpenedHere = false;
  v.consoleOpenings = 0;
  return 1;
}

// ErrBox (135): the texts of the error's list in a message window until
// Esc; 2, or 0 when the list holds no text.
int errBox(const KtlErrBoxReq* req) {
  // A missing request or list gives 0 here, so past the next check req is known to be non-null.
  const int32_t n = req && req->array ? ktlArraySize(req->array) : 0;
  char* texts = nullptr;
  if (n <= 0 || !infoBufNew(&texts)) return 0;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const ScriptValue* cell = ktlArrayElem(req->array, i);
    // The add stands left of the "or" on purpose: it runs for every string cell, while any only
    // remembers that at least one add succeeded. Swapped, the box would stop collecting after the
    // first text.
    if (cell && cell->type == kValString && cell->s) any = infoBufAdd(texts, cell->s) == 0 || any;
  }
  if (any) infoBufShow(req->title, texts);
  infoBufFree(&texts);
  return any ? 2 : 0;
}

int resultBox(const void* data, const char* text) {
  // The first byte of data is the success flag: 0 shows the text, while any other value, or null
  // data, stays silent.
  if (data && *static_cast<const uint8_t*>(data) == 0) msgBox(text);
  return 0;
}

// Modes 0, 1, 3 and 4 map to the base plus themselves; 2 and all unknown numbers share the base
// plus 2, so a mode of 7 answers like 2.
int pcodeAnswer(int32_t mode) {
  switch (mode) {
    case 0:
    case 1:
    case 3:
    case 4:
      return kPcodeModeBase + mode;
    default:
      return kPcodeModeBase + 2;
  }
}

}  // namespace

TKTLObjMsgHandler::TKTLObjMsgHandler() {
  // The record carries the static entry for the interpreter and the owner pointer leads from it
  // back to this object; both must be in place before the record is handed out.
  ktlMsgHandlerInit(&rec_.record, entry);
  rec_.owner = this;
}

int TKTLObjMsgHandler::handle(void*, int, void*) { return 0; }

TKTLObjMsgHandler* TKTLObjMsgHandler::fromRecord(tagTKTLMsgHandler* record) {
  // The cast from the inner record to the larger one holds only while record is the first member
  // of KtlObjHandlerRecord.
  return record ? reinterpret_cast<KtlObjHandlerRecord*>(record)->owner : nullptr;
}

int TKTLObjMsgHandler::entry(tagTKTLMsgHandler* record, void* instance, int code, void* data) {
  // Stored before the handler runs, so it can find its own message in the record. A message sent
  // from within a handler overwrites these three fields.
  record->lastInstance = instance;
  record->lastCode = code;
  record->lastData = data;
  TKTLObjMsgHandler* self = fromRecord(record);
  return self ? self->handle(instance, code, data) : 0;
}

TKTLMainHost::TKTLMainHost() { hostInstallSeams(); }

TKTLMainHost::~TKTLMainHost() { values().hooks.clear(); }

int TKTLMainHost::handle(void* instance, int code, void* data) {
  static const char* const kCompiling = cp866Stored<cp866Lit(" Компиляция ")>.data();
  static const char* const kRunning = cp866Stored<cp866Lit(" Выполнение ")>.data();
  static const char* const kGenerating = cp866Stored<cp866Lit(" Генерация ")>.data();
  static const char* const kCompileErrors = cp866Stored<cp866Lit("Ошибки при компиляции")>.data();
  static const char* const kRunError = cp866Stored<cp866Lit("Ошибка при выполнении")>.data();
  static const char* const kUnhandled = cp866Stored<cp866Lit("Не обслужена ошибка %d")>.data();
  // The resource answers get the first look: a code they take does not reach the switch below.
  if (int answer = 0; hostResourceAnswer(code, data, &answer)) return answer;
  // There is no return here: after the modules are added the code goes on to the switch, whose
  // default answers 0.
  if (code == kMsgBuiltinModules) {
    // The host's own modules join every instance as it starts.
    hostDialogsModule(ktlThreadState());
    ktlSysDbModule(ktlThreadState());
    ktlMediaModule(ktlThreadState());
  }
  HostValues& v = values();
  // Null whenever data is null, so cases that use it test it or data first.
  auto* words = static_cast<void**>(data);
  switch (code) {
    case kMsgCompileBegin:
    case kMsgModuleFromFile:
      statLineSet(statusText(kCompiling, data).c_str());
      return 0;
    case kMsgModuleBodyStart:
      statLineSet(statusText(kRunning, data).c_str());
      return 0;
    case kMsgPcodeFile:
      statLineSet(statusText(kGenerating, data).c_str());
      return 0;
    case kMsgCompiled:
      return resultBox(data, kCompileErrors);
    case kMsgModuleBodyEnd:
      return resultBox(data, kRunError);
    case kMsgPrintSetup:
    case kMsgModulesStart:
      pushRowImpl();
      return 0;
    case kMsgRunFinished:
    case kMsgModulesEnd:
      popRowImpl();
      return 0;
    case kMsgNewLine:
      hostDebugAttach();
      return breakCheck();
    case kMsgDebugError:
      hostDebugAttach();
      return 0;
    case kMsgImportedModule:
    case kMsgImportDropped:
      hostDebugModule(data, code == kMsgImportedModule);
      return 0;
    case kMsgStatementCheck:
      hostDebugAttach();
      return breakCheck();
    case kMsgCompileErrorList:
      waitEndQuiet();
      return 0;
    case kMsgErrorPrinted:
      // The stack report is printed only under the debug-break mode, and before the wait is ended.
      if (debugBreakMode) ktlPrintStackReport(kMsgErrPrint);
      waitEndQuiet();
      return 0;
    case kMsgInput:
      return hostAskValue(static_cast<HostInputReq*>(data));
    case kMsgInputShort:
      return hostAskValueShort(static_cast<HostInputReq*>(data));
    case kMsgOutOfMemory:
      uiOutOfMemory();
      return 0;
    case kMsgAttach:
      ++attachCount;
      return 0;
    case kMsgUnhandledExit:
      msgBoxf(0, kUnhandled, data ? *static_cast<int32_t*>(data) : 0);
      return 0;
    case kMsgMemoryUse:
      if (data && *static_cast<uint32_t*>(data) != 0)
        msgBoxf(0, "Memory usage is: %lu",
                static_cast<unsigned long>(*static_cast<uint32_t*>(data)));
      return 0;
    case kMsgMessage:
      statLineSet(static_cast<const char*>(data));
      return 0;
    case kMsgMessage2:
      statLineSetText(static_cast<const char*>(data));
      return 0;
    case kMsgMsgBox:
      waitEndQuiet();
      msgBox(data ? static_cast<const char*>(data) : "");
      return 0;
    case kMsgProgressInit: {
      const auto* req = static_cast<const KtlProgressReq*>(data);
      progressStart(req ? req->total : -1, 0, req ? req->title : nullptr);
      return 0;
    }
    case kMsgProgressUse:
      if (data) progressStep(*static_cast<const int32_t*>(data));
      return 0;
    case kMsgProgressRemove:
      progressEnd();
      return 0;
    case kMsgActionBegin: {
      const auto* req = static_cast<const KtlActionReq*>(data);
      waitBegin(req ? req->delayMs : 2000, req ? req->text : nullptr, req ? req->text2 : nullptr, 0,
                req ? req->noWait : 0);
      return 0;
    }
    case kMsgActionWait:
      waitBeginPlain();
      return 0;
    case kMsgActionEnd:
      waitEndQuiet();
      return 0;
    case kMsgTestEvent: {
      auto* req = static_cast<KtlEventReq*>(data);
      // The record is used both ways: word 6 goes in, with negative values taken as 0, and the key
      // read comes back in word 0.
      if (req) req->words[0] = keyGetEx(uint32_t(std::max(req->words[6], 0)));
      return 0;
    }
    case kMsgAddEvent:
      if (data) conInjectKey(*static_cast<const int32_t*>(data), 0, 0);
      return 0;
    case kMsgUiMode:
      // The server mode wins over the console: 3 in server mode even with an open screen,
      // otherwise 1 with the console open and 2 without.
      return v.serverMode ? 3 : conState().open ? 1 : 2;
    case kMsgDebuggerStop:
      return hostDebugStop(data);
    case kMsgDebuggerQuery:
      if (ScriptThreadState* st = ktlThreadState(); st && st->debugger && data)
        dbgSessionTrace(static_cast<DbgSession*>(st->debugger), static_cast<const char*>(data));
      return 0;
    case kMsgLocaleInfo: {
      auto* req = static_cast<KtlLocaleReq*>(data);
      return req ? ktextsLocaleInfo(req->which, req->item, req->buffer, req->size) : 0;
    }
    case kMsgLangId:
      return data ? ktextsLangId(*static_cast<const int32_t*>(data)) : 0;
    case kMsgStatementEvents:
      // Attaching comes before the answer because it also sets the break request that makes the
      // run stop at its next statement.
      if (debuggerEnabled && debugBreakMode) hostDebugAttach();
      return debuggerEnabled ? debugBreakMode : 0;
    case kMsgPcodeMode: {
      const int answer = pcodeAnswer(pcodeMode);
      if (data) *static_cast<int32_t*>(data) = answer;
      return answer;
    }
    case kMsgHostHandler:
      if (words) words[0] = record();
      return 1;
    case kMsgInstanceRun:
      if (instance) {
        ScriptThreadState* st = ktlThreadState();
        if (st) ktlSetTraceFlags(uint32_t(traceMode()), st);
        // A terminal that asks for it, with the record manager's debug
        // settings on, runs the instance under the debug-break mode.
        TermInfo term{};
        conGetTermInfo(&term);
        // Which bit counts depends on the terminal: flag 8 when one is attached, flag 2 when none
        // is. With flags of 2 an attached terminal therefore does not ask. The mode is only
        // switched on here, not cleared for a terminal that does not ask.
        const bool asked = term.attached ? (term.flags & 8) != 0 : (term.flags & 2) != 0;
        const BtrvReqSettings* s = btrvReqSettings();
        if (asked && s && s->dbgRmt && s->dbgBrk) debugBreakMode = 1;
      }
      return 0;
    case kMsgInstanceDone:
      // The session is ended before the flag is cleared, while the thread state that holds it can
      // still be reached.
      hostDebugEnd();
      debuggerAttached = 0;
      return 0;
    case kMsgStackCells: {
      const BtrvReqSettings* s = btrvReqSettings();
      return s ? s->stackSize : 0;
    }
    case kMsgYearPivot: {
      // The setter returns the value before, so the pivot is read by setting 0 and putting the old
      // value straight back; without the second call it would stay 0. The extra-days answer below
      // works the same way.
      const int32_t pivot = dateSetYearPivot(0);
      dateSetYearPivot(pivot);
      return pivot;
    }
    case kMsgExtraDays: {
      const int32_t on = dateSetExtraDays(0);
      dateSetExtraDays(on);
      return on;
    }
    case kMsgTraceFlags:
      if (data) *static_cast<uint32_t*>(data) = uint32_t(traceMode());
      return 1;
    case kMsgHostSettings:
      if (data) fillSettings(static_cast<KtlHostSettings*>(data)->settings);
      return 1;
    case kMsgHostSettingsLib: {
      auto* rec = static_cast<KtlHostSettingsLib*>(data);
      if (!rec) return 1;
      fillSettings(rec->settings);
      // When the library is not asked for, libraryPath keeps what the caller put there instead of
      // being cleared.
      if (rec->askLibrary > 0) rec->libraryPath = textOrNull(v.libraryPath);
      return 1;
    }
    case kMsgValueModes: {
      auto* modes = static_cast<KtlValueModes*>(data);
      if (modes) {
        modes->moneyMode = v.moneyMode;
        modes->moneyToDouble = v.moneyToDouble;
      }
      return 0;
    }
    case kMsgDebugInHandlers:
      return debugInHandlers;
    case kMsgBreakCheck:
      return breakSubscription(static_cast<KtlBreakCheck*>(data));
    case kMsgRunOptions:
      if (data) *static_cast<KtlRunOptions*>(data) = KtlRunOptions{{0, 1, 1, 1}};
      return 0;
    case kMsgKtcomEnvironment:
      if (data) static_cast<KtlKtcomEnvReq*>(data)->environment = nullptr;
      return 1;
    case kMsgSwapDebugBreak:
      // The caller's word carries the new mode in and the old one out, so sending the same word
      // again restores the former state.
      if (data)
        *static_cast<int32_t*>(data) = std::exchange(debugBreakMode, *static_cast<int32_t*>(data));
      return 0;
    case kMsgNativeModule:
      // The loop runs over a copy, so a hook may add or remove hooks without upsetting it; such
      // changes count from the next request. A filled second word means a hook has supplied the
      // module, and the later ones are not asked.
      for (HostHookFn hook : std::vector<HostHookFn>(v.hooks)) {
        hook(data);
        if (words && words[1]) break;
      }
      return 0;
    case kMsgSetting:
      return settingMessage(static_cast<KtlPropertyRec*>(data));
    case kMsgHostTimer:
      return hostTimer(static_cast<KtlHostTimerMsg*>(data));
    case kMsgCallNotice: {
      const auto* rec = static_cast<const int32_t*>(data);
      if (rec) {
        // The record is read at two widths: the code is the 32-bit number at its start, the
        // argument the second pointer-sized word.
        MsgRecord msg(rec[0], words[1], 0);
        msgHandlerSend(msg, 0);
      }
      return 0;
    }
    case kMsgExistMode:
      if (data) {
        // Only the first letter counts, in either case: "binary" and "B" give 1, while another
        // word or an unset parameter gives 0.
        const char* mode = appParamGet("KTL_EXIST_DBT_FILE_MODE");
        *static_cast<int32_t*>(data) = mode && (mode[0] == 'b' || mode[0] == 'B') ? 1 : 0;
      }
      return 0;
    case kMsgDecimalOption:
      if (data) *static_cast<uint8_t*>(data) = numericGetPortableMode();
      return 0;
    case kMsgNotify:
      return -1;
    case kMsgValueOptions:
      if (data) {
        auto* options = static_cast<KtlValueOptions*>(data);
        options->newDictionary = 1;
        options->serverMode = v.serverMode ? 1 : 0;
        options->editInPlace = 0x241B5563;
      }
      return 1;
    case kMsgUserNumber:
      return rtlUserNumber;
    case kMsgErrBox:
      return errBox(static_cast<const KtlErrBoxReq*>(data));
    case kMsgInstanceCache:
      if (!data) return 0;
      hostCacheQuery(static_cast<KtlCacheQuery*>(data));
      return 1;
    case kMsgOpenConsole:
      return openConsole();
    case kMsgCloseConsole:
      return closeConsole();
    case kMsgTrnManager:
      return runTrnManager(static_cast<KtlTrnMgrReq*>(data));
    default:
      return 0;
  }
}

TKTLMainHost& mainHost() {
  // Created at the first call, whichever static initializer makes it, so callers during program
  // start get a finished host.
  static TKTLMainHost host;
  return host;
}

tagTKTLMsgHandler* mainHostRecord() { return mainHost().record(); }

namespace {
// The host exists before the program runs, so the console's seams lead to
// it from the start.
[[maybe_unused]] TKTLMainHost& hostAtStart = mainHost();
}  // namespace

int hostDebugBreakMode() { return mainHost().debugBreakMode; }
// Like the other swapping setters here, it returns the former value so that a caller can put it
// back afterwards.
int hostSetDebuggerEnabled(int value) { return std::exchange(mainHost().debuggerEnabled, value); }
int hostSetDebugInHandlers(int value) { return std::exchange(mainHost().debugInHandlers, value); }
int hostSetPcodeMode(int value) { return std::exchange(mainHost().pcodeMode, value); }
void hostMarkDebuggerAttached() { mainHost().debuggerAttached = -1; }
int hostSwapDebuggerAttached(int value) {
  return std::exchange(mainHost().debuggerAttached, value);
}
int hostToggleRunViaEditor() {
  TKTLMainHost& h = mainHost();
  // Any nonzero value turns to 0 and 0 turns to 1; the answer is the value before the toggle.
  return std::exchange(h.runViaEditor, h.runViaEditor ? 0 : 1);
}
int hostSetRunViaEditor(int value) { return std::exchange(mainHost().runViaEditor, value); }
int hostRunViaEditor() { return mainHost().runViaEditor; }

int hostAddHook(HostHookFn hook) {
  // Null is dropped here, which lets the message loop call the hooks without a test. Duplicates
  // are kept, so a hook added twice is called twice.
  if (hook) values().hooks.push_back(hook);
  return 0;
}

int hostRemoveHook(HostHookFn hook) {
  auto& hooks = values().hooks;
  const auto at = std::find(hooks.begin(), hooks.end(), hook);
  // Removes the first match only: a hook added twice needs two removals. An unknown hook changes
  // nothing.
  if (at != hooks.end()) hooks.erase(at);
  return 0;
}

HostTraceHookFn hostSetTraceHook(HostTraceHookFn hook) {
  return std::exchange(values().traceHook, hook);
}

int32_t hostSwapTraceMode(int32_t mode) {
  BtrvReqSettings* s = btrvReqSettings();
  // The mode lives in the record manager's settings, not in the host, and the trace-flag messages
  // read it from there. Without those settings the new mode is dropped and the answer is 0.
  return s ? std::exchange(s->traceMode, mode) : 0;
}

int hostSetKtcomEnabled(int value) { return std::exchange(values().ktcomSwitch, value); }
int hostSetBreakReset(int value) { return std::exchange(values().breakReset, value); }
int hostBreakReset() { return values().breakReset; }

void hostSetValueModes(int moneyMode, int moneyToDouble) {
  // A number other than 1 or 2 leaves the money mode as it was, but the second argument is still
  // applied: (5, 7) keeps the mode and sets moneyToDouble to 1.
  if (moneyMode == 1 || moneyMode == 2) values().moneyMode = uint8_t(moneyMode);
  values().moneyToDouble = moneyToDouble ? 1 : 0;
}

namespace {
// The index must lie between 0 and kHostSettingCount - 1. The text is copied, so the caller's
// buffer may go afterwards.
void setSetting(int index, const char* text) { values().settings[index] = text ? text : ""; }
const char* setting(int index) { return textOrNull(values().settings[index]); }
}  // namespace

void hostSetMacroPath(const char* path) { setSetting(kHostSettingMacroPath, path); }
const char* hostGetMacroPath() { return setting(kHostSettingMacroPath); }

int hostFindMacroFile(const char* name, const char* ext, char* path, std::size_t size) {
  if (!name || !*name) return 0;
  std::string found;
  // A missing or empty extension means ".mac".
  if (!fsSearchExisting(found, name, hostGetMacroPath(), ext && *ext ? ext : ".mac", true))
    return 0;
  if (path && size > 0) std::snprintf(path, size, "%s", found.c_str());
  // The answer is 1 only when the path fits with its ending zero: 20 characters need a size of at
  // least 21. A longer path is still copied, cut short, with the answer 0.
  return found.size() < size ? 1 : 0;
}

const char* hostSwapFileCtx(const char* dir) {
  static std::string before;
  before = values().settings[1];
  setSetting(1, dir);
  return textOrNull(before);
}
const char* hostFileCtx() { return setting(1); }
void hostSetTextDir(const char* dir) { setSetting(3, dir); }
const char* hostTextDir() { return setting(3); }
void hostSetDictName(const char* name) { setSetting(0, name); }
const char* hostDictName() { return setting(0); }
void hostSetDbfDir(const char* dir) { setSetting(4, dir); }
void hostSetStrucLibName(const char* name) { setSetting(5, name); }
void hostSetPcodeDir(const char* dir) { setSetting(kHostSettingKtmDir, dir); }
const char* hostPcodeDir() { return setting(kHostSettingKtmDir); }
void hostSetLibraryPath(const char* path) { values().libraryPath = path ? path : ""; }
void hostSetSiteWord(intptr_t word) { values().siteWord = word; }
intptr_t hostGetSiteWord() { return values().siteWord; }
std::string hostSwapOutputDir(const std::string& dir) {
  return std::exchange(values().outputDir, dir);
}
const std::string& hostOutputDir() { return values().outputDir; }
void hostPushRow() { pushRowImpl(); }
void hostPopRow() { popRowImpl(); }
// Drops the saved rows without drawing them back, unlike hostPopRow; later pops then find nothing
// to restore.
void hostClearRows() { values().savedRows.clear(); }
// Forgets the openings without touching the screen or the server mode; a close message that
// follows finds a count of 0 and does nothing.
void hostCloseConsoleCount() {
  values().consoleOpenings = 0;
  values().consoleOpenedHere = false;
}
int hostServerMode() { return values().serverMode; }
int hostSetServerMode(int mode) { return std::exchange(values().serverMode, mode); }

void hostOutputFileName(std::string& name) {
  fsNormSlashes(name);
  fsSetNameFirstChar(name, '!');
  const std::string& dir = values().outputDir;
  // Without an output directory the name keeps its own directory and only its slashes and first
  // character have changed.
  if (dir.empty()) return;
  std::string base, ext;
  fsSplitPath(name.c_str(), nullptr, &base, &ext);
  std::string into = dir;
  fsNormSlashes(into);
  fsAddSlash(into);
  // The name's own directory is dropped, so files from different directories that share a base and
  // extension get the same output name.
  name = into + base + ext;
}
