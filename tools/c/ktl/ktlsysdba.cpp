// The built-in module "sysdba": script transactions and the database
// procedures of the script bindings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvreq.h"
#include "btrv/btrvstatus.h"
#include "btrv/core/btdatabase.h"
#include "btrv/trnlog.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlbuiltins.h"
#include "ktl/ktlcall.h"
#include "ktl/ktldberror.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlrecobj.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "money/cp866lit.h"
#include "sys/ktlhost.h"

namespace {

// Provides the procedures of the "sysdba" module, chiefly script transactions that are repeated
// after lock conflicts. processTrn gathers the script's arguments into one TrnReq, which then
// travels through all host messages of the transaction. runTransaction loops over attempts: begin,
// call the target under a guard, commit or abort, then decide on a retry. An attempt must end
// where it began, in the host's transaction manager or on the database's client, and its depth and
// flags are taken back before the next one. ktlSysDbModule creates the module and registers the
// procedures when it is first asked for.
inline constexpr int kMsgTrnInit = 32;
inline constexpr int kMsgTrnDone = 33;
inline constexpr int kMsgTrnCall = 34;
inline constexpr int kMsgTrnAttempt = 57;
inline constexpr int kMsgTrnLeave = 58;
inline constexpr int kMsgTrnCheck = 163;
inline constexpr int kMsgInTrn = 188;
inline constexpr int32_t kErrRunFailed = 42;
inline constexpr int32_t kErrTrnInit = 52;
inline constexpr int32_t kErrDbOp = 55;
inline constexpr int32_t kTrnFlags = 6;
// Added to the lock mode for ProcessConTrn, so 400 becomes 1400; beginTrn subtracts it again to
// get the lock bias.
inline constexpr int32_t kConcurrent = 1000;

[[noreturn]] void leaveWith(int32_t code) {
  ktlThrow(code);
  throw XScriptTrap{code};
}

bool arg(int32_t i, int type, ScriptValue** cell) {
  ktlGetParm(i, cell);
  return (*cell)->type == type;
}

void retBool(bool v) {
  const uint8_t b = v ? 1 : 0;
  ktlSetRetVal(kValBool, &b);
}

// What a transaction runs: a procedure by name in the calling module or
// by reference, or an object's method by reference.
struct TrnTarget {
  ScriptSymbol* procedure = nullptr;
  void* object = nullptr;
  int32_t member = 0;
  bool given() const { return procedure || object; }
};

// A cell of any other type leaves the target empty, which given() reports as false. For a method
// reference, the second pointer carries the member number rather than an address.
TrnTarget trnTarget(ScriptValue* cell) {
  TrnTarget t;
  if (cell->type == kValProcRef) t.procedure = static_cast<ScriptSymbol*>(cell->p);
  if (cell->type == kValString && cell->s) t.procedure = ktlFindProc(cell->s);
  if (cell->type == kValMethodRef && cell->ref.a) {
    t.object = cell->ref.a;
    t.member = int32_t(reinterpret_cast<intptr_t>(cell->ref.b));
  }
  return t;
}

// Calls the target without arguments: false when it failed.
bool callTarget(const TrnTarget& t) {
  if (t.procedure) return ktlCallProcCells(t.procedure, nullptr, 0);
  ScriptValue result;
  ktlValInit(&result);
  const int32_t answer = extObjInvoke(t.object, t.member, 0, 0, nullptr, &result, nullptr);
  ktlValClear(&result);
  return answer != -1;
}

// Called before endTrn on both the commit and the abort path, so the record shows the last error
// from the attempt's body and not that of ending it.
void logAttempt(BtDatabase* db, int32_t attempt) {
  BtTable* table = nullptr;
  int32_t op = 0;
  const int32_t status = db ? btGetLastError(db, &table, &op) : 0;
  TrnLogRec rec{op, table ? table->name : "", status, attempt, 1, "c\\ktl\\ibfile", 3137, 0, 0};
  ktlHostMessage(kKtlMsgOperation, &rec);
}

void setFlags(BtDatabase* db, int32_t flags) {
  db->hostFlags = flags;
  altDbCopySettingsAll(db);
}

// A nonzero status on the database that last failed goes before the one in the request.
int32_t lastStatus(const TrnReq& req) {
  BtDatabase* last = altDbLastError();
  return last && last->lastStatus ? last->lastStatus : req.lastStatus;
}

// One operation of the host's transaction manager: whether the host ran
// it; status is the manager's answer (-1 when the host did not answer).
bool trnMgrRun(int32_t operation, int32_t argument, int32_t* status) {
  KtlTrnMgrReq req{operation, argument, -1};
  const bool handled = ktlHostMsg(kMsgTrnManager, &req) != 0;
  *status = req.result;
  return handled;
}

// Begins an attempt's transaction: through the host's transaction manager
// when the thread has no record-manager client of its own and the host
// runs it (byManager set), else on the database's client.
int32_t beginTrn(BtDatabase* db, int32_t mode, bool* byManager) {
  const ScriptThreadState* st = ktlThreadState();
  int32_t status = 0;
  *byManager = st && st->btrvClientSlot == 0 && trnMgrRun(kTrnMgrBegin, mode, &status);
  if (!*byManager) return btBeginTransaction(db, mode);
  // On the manager's path depth and lock bias are kept by hand, and endTrn undoes them. Mode 1400
  // gives a bias of 400; mode 400 leaves the bias alone.
  if (status == 0) {
    ++db->trnDepth;
    const BtrvReqSettings* settings = btrvReqSettings();
    if (mode > kConcurrent && !(settings && settings->noConcurrentTrn))
      db->trnLockBias = mode - kConcurrent;
  }
  return status;
}

// Commits or aborts the attempt's transaction where it was begun.
int32_t endTrn(BtDatabase* db, bool byManager, bool commit) {
  if (!byManager) return commit ? btEndTransaction(db) : btAbortTransaction(db);
  int32_t status = -1;
  trnMgrRun(commit ? kTrnMgrCommit : kTrnMgrAbort, 0, &status);
  // Taken back whatever the manager answered. An unanswered commit yields -1 and so does not count
  // as success.
  --db->trnDepth;
  db->trnLockBias = 0;
  return status;
}

// One call of the transaction protocol: whether an attempt succeeded.
bool runTransaction(TrnReq& req, const TrnTarget& target) {
  BtrvReqSettings* settings = btrvReqSettings();
  int32_t budget = settings ? settings->repCount : 0;
  BtDatabase* db = altDbDefault();
  // Missing settings give a budget of 0 and end here, so the retry code below can use settings
  // without a null check.
  if (!db || budget <= 0) return false;
  req.clientCode = int16_t(db->slot);
  for (int32_t attempt = 1;; ++attempt) {
    bool byManager = false;
    const int32_t begin = beginTrn(db, req.lockMode, &byManager);
    // Raised before depth and flags are touched, so there is nothing to undo.
    if (begin != 0) {
      ktlRaiseError(kErrDbOp, btrvStatusText(begin));
      leaveWith(kTrapRuntimeError);
    }
    altDbTrnDepth(+1);
    setFlags(db, req.dbFlags);
    // Without this reset, an 84 left from earlier work could make a later failure look like a lock
    // conflict and repeat it.
    if (BtDatabase* last = altDbLastError()) last->lastStatus = 0;
    req.lastStatus = 0;
    bool success = false;
    int32_t passOn = 0;
    // The guard turns a trap into a code, so the abort and the clean-up below run before the trap
    // is passed on.
    const int32_t code = ktlGuarded([&] {
      ktlHostMsg(kMsgTrnAttempt, &req);
      ktlHostMsg(kMsgTrnCall, &req);
      ktlClearTrapCode();
      const bool ran = callTarget(target);
      const int32_t trap = ktlTrapCode();
      if (ran && (trap == kTrapExit || trap == kTrapEnd2)) {
        // The script ended itself: the run's end aborts what is open.
        passOn = trap;
        // Returning rather than throwing keeps the code at 0, so the abort branch below is
        // skipped.
        return;
      }
      // kTrapEnd survives as itself and leads to an abort with a possible retry. Any other failure
      // becomes a runtime error, which is aborted and then raised to the caller.
      if (!ran) leaveWith(trap == kTrapEnd ? kTrapEnd : kTrapRuntimeError);
      // The host can still refuse the commit: a nonzero answer takes the same path as kTrapEnd.
      if (ktlHostMsg(kMsgTrnCheck, &req) != 0) leaveWith(kTrapEnd);
      logAttempt(db, attempt);
      req.endStatus = endTrn(db, byManager, true);
      altDbRaisePending();
      success = req.endStatus == 0;
    });
    if (passOn) leaveWith(passOn);
    if (code != 0) {
      logAttempt(db, attempt);
      req.endStatus = endTrn(db, byManager, false);
      // Other traps leave for good, so the attempt's clean-up is done here before raising.
      // kTrapEnd falls through to the same steps below.
      if (code != kTrapEnd) {
        altDbTrnDepth(-1);
        setFlags(db, 0);
        ktlHostMsg(kMsgTrnLeave, &req);
        leaveWith(code);
      }
    }
    altDbTrnDepth(-1);
    setFlags(db, 0);
    ktlHostMsg(kMsgTrnLeave, &req);
    req.running = success ? 0 : 1;
    if (success) return true;
    const int32_t status = lastStatus(req);
    // Only 84 and 85 are repeated, and only while LoopInTrn is switched on; everything else ends
    // with false.
    if (!altDbLoopInTrn() || (status != 84 && status != 85)) return false;
    // With repCount 3, the third failed attempt brings the budget to 0 and the lock-conflict event
    // is raised. A zero answer grants three more attempts, while the attempt number keeps
    // counting.
    if (--budget <= 0) {
      if (altDbErrorProc(db, kBtEventLockConflict, nullptr) != 0) return false;
      budget = settings->repCount;
    }
    int32_t pause = settings->sleepTime;
    // Sleep time 100 and random time 50 give a pause from 100 to 150. It is handed to the retry
    // event by pointer; no waiting is done here.
    if (settings->randomTime > 0) pause += std::rand() % (settings->randomTime + 1);
    altDbErrorProc(db, kBtEventRetry, &pause);
  }
}

void processTrn(int32_t lockAdd) {
  TrnReq req{};
  ScriptValue* cell = nullptr;
  if (arg(0, kValInteger, &cell)) req.userWord = cell->i;
  ktlGetParm(1, &cell);
  const TrnTarget target = trnTarget(cell);
  req.procedure = target.procedure;
  if (!target.given()) {
    ktlRaiseError(kErrRunFailed, cp866Stored<cp866Lit("Неверный параметр TrnProc")>.data());
    leaveWith(kTrapRuntimeError);
  }
  // Stops at the first argument that is not a file, so files after it are not enlisted. The files
  // are opened and enlisted before the host hears of the transaction.
  for (int32_t i = 2; i < ktlParmCount() && arg(i, kValBtFileRef, &cell); ++i) {
    auto* symbol = static_cast<ScriptSymbol*>(cell->ref.a);
    auto* instance = static_cast<ScriptValue*>(cell->ref.b);
    ibfFileOpenTable(symbol, instance, true);
    ibfEnlist(symbol, instance, true);
  }
  BtrvReqSettings* settings = btrvReqSettings();
  // Gives 300 or 400, and 1300 or 1400 for a concurrent transaction; without settings the base is
  // 400.
  req.lockMode = (settings && settings->waitLock ? 300 : 400) + lockAdd;
  req.dbFlags = kTrnFlags;
  req.running = 1;
  // A nonzero answer refuses the transaction before any attempt begins.
  if (ktlHostMsg(kMsgTrnInit, &req) != 0) {
    ktlRaiseError(kErrTrnInit);
    leaveWith(kTrapRuntimeError);
  }
  const bool ok = runTransaction(req, target);
  ktlHostMsg(kMsgTrnDone, &req);
  retBool(ok);
}

void biProcessTrn() { processTrn(0); }
void biProcessConTrn() { processTrn(kConcurrent); }

void biLoopInTrn() { altDbSetLoopInTrn(ktlBiBoolArg(0) == 1); }

void biAbortTrn() {
  // Adding 0 only reads the depth; outside a transaction the call does nothing.
  if (altDbTrnDepth(0) <= 0) return;
  altDbAbortTrn();
}

// With a file argument it tells whether that file is enlisted. Otherwise the host is asked, and
// true needs both the answer 0 and a nonzero word.
void biKtlInTrn() {
  ScriptValue* cell = nullptr;
  if (arg(0, kValBtFileRef, &cell))
    return retBool(ibfEnlisted(static_cast<ScriptSymbol*>(cell->ref.a),
                               static_cast<ScriptValue*>(cell->ref.b)));
  int32_t word = 0;
  retBool(ktlHostMsg(kMsgInTrn, &word) == 0 && word != 0);
}

void biIsSQL() {
  const ScriptThreadState* st = ktlThreadState();
  retBool(st && st->sqlMode);
}

void biNeedFreeDB() { altDbSetNeedFree(true); }

void biClearStructs() { altDbDropKept(); }

void biShowDictError() {
  const bool old = altDbShowDictErrors();
  const int flag = ktlBiBoolArg(0);
  // A negative flag leaves the setting as it is, so the procedure can also serve as a plain query.
  if (flag >= 0) altDbSetShowDictErrors(flag == 1);
  retBool(old);
}

// Gives its answer twice: the status number as the result and its text through parameter 0. With
// no failed database on record the status is 0.
void biStatus() {
  BtDatabase* db = altDbLastError();
  const int32_t status = db ? db->lastStatus : 0;
  const char* text = btrvStatusText(status);
  ScriptValue t;
  ktlValInit(&t);
  t.type = kValString;
  t.s = ktlStrNew(text ? text : "", text ? std::strlen(text) : 0);
  ktlSetParm(0, &t);
  ktlValClear(&t);
  ktlSetRetVal(kValInteger, &status);
}

// An empty name, a file not found and a failed removal all return false alike; no error is raised.
void biDropTable() {
  ScriptValue* cell = nullptr;
  if (!arg(0, kValString, &cell) || !cell->s || !cell->s[0]) return retBool(false);
  const ScriptThreadState* st = ktlThreadState();
  const char* dirs = st && st->hostSettings[1] ? st->hostSettings[1] : "";
  std::string found;
  if (!ktlFindFileHost(found, cell->s, dirs, ".dbt", true)) return retBool(false);
  retBool(std::remove(found.c_str()) == 0);
}

}  // namespace

// ktlAddProc is given no module, so the caller must have made the new one current first.
void ktlSysDbRegister() {
  ktlAddProc(kValBool, "ProcessTrn", biProcessTrn, 0);
  ktlAddProc(kValBool, "ProcessConTrn", biProcessConTrn, 0);
  ktlAddProc(kValUndefined, "LoopInTrn", biLoopInTrn, 0);
  ktlAddProc(kValUndefined, "AbortTrn", biAbortTrn, 0);
  ktlAddProc(kValBool, "KtlInTrn", biKtlInTrn, 0);
  ktlAddProc(kValBool, "IsSQL", biIsSQL, 0);
  ktlAddProc(kValUndefined, "NeedFreeDB", biNeedFreeDB, 0);
  ktlAddProc(kValUndefined, "ClearStructs", biClearStructs, 0);
  ktlAddProc(kValBool, "ShowDictError", biShowDictError, 0);
  ktlAddProc(kValInteger, "Status", biStatus, 0);
  ktlAddProc(kValBool, "DropTable", biDropTable, 0);
  ktlSysRecRegister();
  ktlRegisterRecObjects();
  ktlRegisterDbError();
}

// Works under the given thread state and puts the earlier state and current module back before
// returning. A module already present is returned as it is, so its procedures are not registered
// twice; null comes back when none could be created.
ScriptModule* ktlSysDbModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("sysdba");
  if (!m) {
    ktlNewModule(st, nullptr, &m, true, nullptr, "sysdba");
    if (m) {
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kModuleNative;
      ktlSysDbRegister();
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  ktlSwitchState(before);
  return m;
}
