// File and Record variables: their instances, lazy structures, tables and
// buffers, and the per-thread databases behind them.
#include "ktl/ktlbtvar.h"
#include "ktl/ktlstruclib.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "btrv/btrvstatus.h"
#include "btrv/core/btdatabase.h"
#include "files/fsname.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktldberror.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktleval.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlrecobj.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "money/cp866lit.h"
#include "sys/ktlhost.h"

namespace {

// Gives script File and Record variables their structures, tables and buffers, and keeps the
// databases they need in one DbState per thread. Entering a variable only puts a VarInst in its
// cell; the structure, the table or the buffer is made at first use. A field access loads the
// structure, finds the field index, fetches the record and then converts the bytes. Errors met
// inside the record-access library are noted by altDbErrorProc and raised by altDbRaisePending
// once the call has returned. altDbListClear ends it all and marks the instances that cells still
// hold as dead.
inline constexpr int32_t kErrCastFailed = 38;
inline constexpr int32_t kErrNoField = 39;
inline constexpr int32_t kErrNoDictionary = 45;
inline constexpr int32_t kErrNoStructure = 46;
inline constexpr int32_t kErrNotOpen = 47;
inline constexpr int32_t kErrCannotCreate = 49;
inline constexpr int32_t kHostSettingDictionary = 0;
inline constexpr int32_t kHostSettingDataDirs = 1;

// One frame's (or a module's) File or Record variable.
struct VarInst {
  // The key under which DbState keeps the structure and the frame count this instance shares with
  // other frames.
  ScriptSymbol* symbol = nullptr;
  BtStrucTable* table = nullptr;
  // Used by Record variables; a File variable's record lives in its table.
  void* buffer = nullptr;
  // Set when the buffer must go back through ktlFree. With both this and fromHost clear, the
  // buffer belongs to whoever passed it to ibfRecSetBuffer and is merely forgotten.
  bool owned = false;
  bool fromHost = false;  // the host's buffer (message 12), given back with 13
  // Has effect only while a table is open and a script transaction is running; see ibfEnlisted.
  bool enlisted = false;
  // Counts the File cells that share this instance. Copies of a Record cell are not counted.
  int32_t refs = 1;
  bool dead = false;  // its databases are closed: nothing left to release
  // What the record procedures changed: the key number (the declared one
  // while unset), accelerated opening, the file to open instead of the
  // declared one.
  bool keySet = false;
  int32_t keyNum = 0;
  bool accelerated = false;
  std::string fileName;
};

struct SymState {
  // Loaded once by ibfStructOf and shared by all frames of the variable; released with the last of
  // them or by altDbListClear.
  BtStruct* structure = nullptr;
  // Raised by enterVar and lowered by leaveInst. It can be 0 while a structure is loaded, since
  // ibfStructOf needs no frame.
  int32_t liveFrames = 0;
  // Field indexes of the member selectors met (names compare through the
  // code page's case rules: worth doing once).
  // The name's address is kept to tell a selector from a later one at its
  // address.
  struct CachedField {
    const char* name;
    int32_t index;
  };
  std::unordered_map<const ScriptSelector*, CachedField> fields;
};

struct DbState {
  std::vector<BtDatabase*> databases;
  // One of the entries of databases, so it is not closed on its own.
  BtDatabase* defaultDb = nullptr;
  // Opened without a dictionary and not listed in databases, so cleanup has to treat it
  // separately. Databases opened later take their settings from it.
  BtDatabase* trnDb = nullptr;
  BtDatabase* lastErrorDb = nullptr;
  std::unordered_map<ScriptSymbol*, SymState> symbols;
  // Lets altDbListClear reach instances whose cells it does not know.
  std::unordered_set<VarInst*> instances;
  // Text delivered by event 8, held for the status event that reports the failure it belongs to.
  std::string extendedError;
  int32_t trnDepth = 0;
  bool loopInTrn = false;
  bool needFree = false;
  bool showDictErrors = false;
  // What the error procedure decided while the record-access library ran:
  // raised once the call has returned (an unwind through the library
  // would leave its records half made).
  bool pendingDbError = false;
  bool pendingAbort = false;
};

// Returns null without a thread state, and also when make is false and nothing has been set up
// yet; query functions pass false so that asking creates nothing.
DbState* dbState(bool make) {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return nullptr;
  if (!st->dbBindingWord && make) st->dbBindingWord = new DbState;
  return static_cast<DbState*>(st->dbBindingWord);
}

// The thread's record-manager client, handed to every database it opens,
// so that a script transaction covers the tables of its databases.
int16_t clientSlot() {
  const ScriptThreadState* st = ktlThreadState();
  return st ? int16_t(st->btrvClientSlot) : 0;
}
// Only slot -2 is accompanied by a client id; for other slots the number alone names the client.
const BtrvClientId* clientId() {
  const ScriptThreadState* st = ktlThreadState();
  return st && clientSlot() == -2 ? reinterpret_cast<const BtrvClientId*>(st->hostClientId)
                                  : nullptr;
}

const char* hostSetting(int32_t i) {
  const ScriptThreadState* st = ktlThreadState();
  return st && st->hostSettings[i] ? st->hostSettings[i] : nullptr;
}

[[noreturn]] void leaveWithError() {
  ktlThrow(kTrapRuntimeError);
  // Keeps the promise of not returning even if ktlThrow comes back.
  throw XScriptTrap{kTrapRuntimeError};
}

[[noreturn]] void raiseNamed(int32_t code, const char* name) {
  ktlRaiseError(code, name);
  leaveWithError();
}

[[noreturn]] void raiseWithStatus(int32_t code, const char* name, int32_t status) {
  ktlRaiseError(code, name, int(status));
  leaveWithError();
}

bool isFile(const ScriptSymbol* s) { return s->kind == kSymFile; }

// The declared name: the file name without the ".dbt" the declaration added.
std::string structName(ScriptSymbol* s) {
  const ScriptBindingDecl* d = ktlBindingDecl(s);
  std::string name = d ? d->name : "";
  const size_t dot = name.find('.');
  // Everything from the first dot must be exactly ".dbt": "client.dbt" becomes "client", while
  // "a.b.dbt" keeps its full name.
  if (dot != std::string::npos && name.compare(dot, std::string::npos, ".dbt") == 0)
    name.erase(dot);
  return name;
}

// Gives null for a cell of another type. The instance found may be dead, so callers that use its
// table or buffer check that or go through liveInst.
VarInst* instOf(const ScriptValue* cell) {
  if (cell->type == kValBtFileInst) return static_cast<VarInst*>(cell->ref.a);
  if (cell->type == kValStrucInst) return static_cast<VarInst*>(cell->p);
  return nullptr;
}

// The record a host takes back a buffer it gave with (messages 12, 13).
struct RecBufferReq {
  const void* symbolWord;
  const char* fileName;
  void* buffer;
  int32_t owned;
};

void releaseBuffer(VarInst* v) {
  if (!v->buffer) return;
  if (v->owned) {
    // Memory taken here is freed, a host buffer is reported back to the host, and a buffer with
    // neither mark is left to its owner.
    ktlFree(v->buffer);
  } else if (v->fromHost) {
    const ScriptBindingDecl* d = ktlBindingDecl(v->symbol);
    RecBufferReq req{v->symbol->name, d ? d->name : "", v->buffer, 0};
    ktlHostMsg(kMsgRecBufferBack, &req);
  }
  v->buffer = nullptr;
  v->owned = false;
  v->fromHost = false;
}

void releaseTable(VarInst* v) {
  if (v->table) tblDetach(v->table);
  v->table = nullptr;
  // Enlistment belongs to the open table, so a table opened later has to be enlisted again.
  v->enlisted = false;
}

// A frame's instance ends: its table or buffer goes, and with the last
// frame of the variable its structure.
void leaveInst(VarInst* v) {
  // altDbListClear has already released everything here and deleted the state that counted this
  // frame. Going on could take a frame off a newer state's count for the same symbol.
  if (v->dead) return;
  releaseTable(v);
  releaseBuffer(v);
  DbState* ctx = dbState(false);
  if (!ctx) return;
  ctx->instances.erase(v);
  auto it = ctx->symbols.find(v->symbol);
  // The entry can be missing or have no frames, because looking up a structure or a field makes
  // entries without entering the variable.
  if (it == ctx->symbols.end() || it->second.liveFrames <= 0) return;
  // With two frames of a recursive procedure the first exit takes the count from 2 to 1 and keeps
  // the structure; the second releases it, after the table opened on it was detached above.
  if (--it->second.liveFrames == 0) {
    if (it->second.structure) StrucRelease(it->second.structure);
    ctx->symbols.erase(it);
  }
}

void shareFile(ScriptValue* cell) {
  if (VarInst* v = instOf(cell)) ++v->refs;
}

void releaseFile(ScriptValue* cell) {
  VarInst* v = instOf(cell);
  cell->ref.a = nullptr;
  // Other cells still share the instance while the count is above zero, so the table stays open
  // for them.
  if (!v || --v->refs > 0) return;
  leaveInst(v);
  delete v;
}

// Only the frame's own cell (byte 8 set) ends the instance; copies do not.
void releaseRecord(ScriptValue* cell) {
  VarInst* v = instOf(cell);
  // Read before the cell is wiped below, since the mark is part of the cell.
  const bool own = cell->bytes[8] == 1;
  cell->p = nullptr;
  cell->bytes[8] = 0;
  if (!v || !own) return;
  leaveInst(v);
  delete v;
}

const char* refTarget(const ScriptValue* cell) {
  const ScriptBindingDecl* d = ktlBindingDecl(static_cast<ScriptSymbol*>(cell->ref.a));
  return d ? d->name : "";
}

// Copies of a File cell share one counted instance. Copies of a Record cell are plain pointers,
// hence no share hook, and references own nothing and can only tell the name of their target.
const KtlBindingOps fileInstOps{shareFile, releaseFile, nullptr};
const KtlBindingOps recInstOps{nullptr, releaseRecord, nullptr};
const KtlBindingOps refOps{nullptr, nullptr, refTarget};

void installOps() {
  // The operations tables are the same for all threads, so they are set once for the process, when
  // the first variable is entered.
  static bool done = false;
  if (done) return;
  done = true;
  ktlSetBindingOps(kValBtFileInst, &fileInstOps);
  ktlSetBindingOps(kValStrucInst, &recInstOps);
  ktlSetBindingOps(kValBtFileRef, &refOps);
  ktlSetBindingOps(kValStrucRef, &refOps);
}

// Each instance made here is entered in the set and adds one live frame; leaveInst takes back
// both. Table, buffer and structure are left for first use, so a variable that is never touched
// opens nothing.
void enterVar(ScriptSymbol* s, ScriptValue* cell) {
  installOps();
  DbState* ctx = dbState(true);
  ktlValClear(cell);
  auto* v = new VarInst;
  v->symbol = s;
  ctx->instances.insert(v);
  ++ctx->symbols[s].liveFrames;
  if (isFile(s)) {
    ktlValBecome(cell, kValBtFileInst);
    cell->ref.a = v;
  } else {
    ktlValBecome(cell, kValStrucInst);
    cell->p = v;
    // Marks this as the frame's own cell, the one whose release ends the instance.
    cell->bytes[8] = 1;
  }
}

// The instance of a cell, made now for a module variable whose body has
// not started (or whose databases a finished run closed).
VarInst* liveInst(ScriptSymbol* s, ScriptValue* cell) {
  VarInst* v = instOf(cell);
  // A dead instance has lost its table and buffer and is unknown to the current state, so the cell
  // gets a new one instead.
  if (!v || v->dead) {
    enterVar(s, cell);
    v = instOf(cell);
  }
  return v;
}

// A member selector is looked up by name, and an unknown name raises an error. Any other selector
// is evaluated as a number; if it is not one, the result is -1, which the field functions refuse,
// so a read gives undefined and a write changes nothing.
int32_t fieldIndex(ScriptSymbol* symbol, BtStruct* s, ScriptSelector* sel) {
  if (sel->kind == kSelMember) {
    SymState& state = dbState(true)->symbols[symbol];
    const char* name = ktlSelectorName(sel);
    if (auto it = state.fields.find(sel); it != state.fields.end() && it->second.name == name)
      return it->second.index;
    const int32_t i = StrucFieldIndex(s, name, false);
    if (i < 0) raiseNamed(kErrNoField, name);
    // Stored only after the check above, so a name that was not found is looked up again next
    // time.
    state.fields[sel] = {name, i};
    return i;
  }
  ScriptArgSelector* a = ktlArgSelector(sel);
  ScriptThreadState* st = ktlThreadState();
  ktlEvalExpr(a ? a->arg.expr : nullptr, st);
  ScriptValue* top = st->stackTop - 1;
  int32_t i = -1;
  // The value must be taken from the stack cell before the pop below gives the cell up.
  if (ktlValCastChecked(top, kValInteger, 0) == 0) i = top->i;
  ktlPopIn(st);
  return i;
}

// Returns the address of the record pointer, not the record, in both cases: the table's own
// pointer for a File, the instance's for a Record. Callers dereference it once. A File table is
// opened on the way, and failure raises an error instead of returning.
void* recordOf(ScriptSymbol* s, ScriptValue* cell) {
  if (isFile(s)) return &ibfFileOpenTable(s, cell, true)->table.record;
  VarInst* v = liveInst(s, cell);
  if (!v->buffer) {
    BtStruct* structure = ibfStructOf(s);
    const ScriptBindingDecl* d = ktlBindingDecl(s);
    RecBufferReq req{s->name, d ? d->name : "", nullptr, 0};
    // The host is asked first, so that script and host can work on the same record; a buffer is
    // allocated here only when it gives none.
    ktlHostMsg(kMsgRecBuffer, &req);
    if (req.buffer) {
      v->buffer = req.buffer;
      v->owned = req.owned != 0;
      v->fromHost = !v->owned;
    } else {
      // A structure with no record bytes still gets one byte, so the buffer pointer is not null
      // and the buffer is not asked for again.
      const int32_t n = std::max<int32_t>(StrucRecordLength(structure), 1);
      v->buffer = ktlAllocOrThrow(size_t(n));
      std::memset(v->buffer, 0, size_t(n));
      v->owned = true;
      StrucClearRecord(structure, v->buffer, n);
    }
  }
  return &v->buffer;
}

void bindRead(ScriptSymbol* s, ScriptValue* cell, ScriptSelector* sel, ScriptValue* out) {
  if (!sel) {
    // Makes sure the cell holds a live instance before a reference to it is handed out.
    liveInst(s, cell);
    ktlValBecome(out, isFile(s) ? kValBtFileRef : kValStrucRef);
    out->ref.a = s;
    out->ref.b = cell;
    return;
  }
  BtStruct* structure = ibfStructOf(s);
  const int32_t index = fieldIndex(s, structure, sel);
  // Fetched after the index was evaluated, so if the index expression changed the table or the
  // buffer, the new record is used.
  void* record = *static_cast<void**>(recordOf(s, cell));
  // Mode 0: script reads and writes keep the text in the record's own code page.
  recFieldToValue(record, structure, out, index, 0);
}

void bindWrite(ScriptSymbol* s, ScriptValue* cell, ScriptSelector* sel, ScriptValue* value) {
  // A whole File or Record variable cannot be assigned. The temporary cell only carries the type
  // that the cast error reports.
  if (!sel) {
    ScriptValue target;
    ktlValInit(&target);
    target.type = isFile(s) ? kValBtFileRef : kValStrucRef;
    ktlRaiseError(kErrCastFailed, 17, &target, value);
    leaveWithError();
  }
  BtStruct* structure = ibfStructOf(s);
  const int32_t index = fieldIndex(s, structure, sel);
  void* record = *static_cast<void**>(recordOf(s, cell));
  ScriptValue copy;
  ktlValInit(&copy);
  // ibfFieldPut casts its argument in place, and the value assigned must keep its own type for the
  // rest of the script.
  ktlValCopy(value, &copy);
  try {
    // Called with raise set, so a value that does not fit the field type can throw; the handler
    // frees the copy before passing the error on.
    ibfFieldPut(record, structure, &copy, index, 1, 0);
  } catch (...) {
    ktlValClear(&copy);
    throw;
  }
  ktlValClear(&copy);
}

std::string lower(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void ktlBtVarEnter(ScriptSymbol* s, ScriptValue* instance) { enterVar(s, instance); }
void ktlBtVarRead(ScriptSymbol* s, ScriptValue* instance, ScriptSelector* sel, ScriptValue* out) {
  bindRead(s, instance, sel, out);
}
void ktlBtVarWrite(ScriptSymbol* s, ScriptValue* instance, ScriptSelector* sel,
                   ScriptValue* value) {
  bindWrite(s, instance, sel, value);
}

// Opens the database of a dictionary, or returns the one already open for it. On failure the
// result is null and err tells why, but an error chosen by the script's BtrError procedure is
// thrown instead, so callers must be ready for both.
BtDatabase* altDbOpen(const char* name, BtErrorInfo* err) {
  std::memset(err, 0, sizeof *err);
  DbState* ctx = dbState(true);
  if (!ctx) {
    err->kind = 0;
    err->code = 1;
    std::snprintf(err->text, sizeof err->text, "GetAltDataBase");
    return nullptr;
  }
  const char* dirs = hostSetting(kHostSettingDataDirs);
  char path[PATH_MAX];
  if (!btDbtName(path, lower(name).c_str(), dirs ? dirs : "", 1)) {
    err->kind = 1;
    err->code = 12;
    return nullptr;
  }
  for (BtDatabase* db : ctx->databases) {
    // Databases are matched by the full path of their dictionary without regard to case, so two
    // spellings that lead to one path share a database.
    BtTable* dict = btDictionaryTable(db);
    if (dict && strcasecmp(dict->name, path) == 0) return db;
  }
  BtDatabase* db = bshLoginEx4(path, altDbErrorProc, nullptr, nullptr, nullptr, 1, 1, err, dirs,
                               clientSlot(), clientId());
  if (!db) {
    altDbRaisePending();
    return nullptr;
  }
  btErrorDialogAllOn(db);
  if (ctx->trnDb) altDbCopySettings(ctx->trnDb, db);
  // Listed before pending errors are raised, so that a throw still leaves the database where
  // altDbListClear will close it.
  ctx->databases.push_back(db);
  altDbRaisePending();
  return db;
}

// Does not return null: failure raises an error. Without a name it uses the host's dictionary
// setting and remembers the result, so later calls without a name skip the search.
BtDatabase* altDbGet(const char* name) {
  DbState* ctx = dbState(true);
  BtErrorInfo err{};
  const bool named = name && name[0];
  if (!named && ctx && ctx->defaultDb) return ctx->defaultDb;
  const char* target = named ? name : hostSetting(kHostSettingDictionary);
  BtDatabase* db = target && target[0] ? altDbOpen(target, &err) : nullptr;
  // The code is passed on as a status only for error kind 1; other kinds report 0.
  if (!db) raiseWithStatus(kErrNoDictionary, target ? target : "", err.kind == 1 ? err.code : 0);
  if (!named) ctx->defaultDb = db;
  return db;
}

BtDatabase* altDbDefault() {
  DbState* ctx = dbState(true);
  if (!ctx) return nullptr;
  if (!ctx->trnDb) {
    BtErrorInfo err{};
    // The null path opens the database without a dictionary. If that fails, trnDb stays null and
    // the next call tries again.
    ctx->trnDb = bshLoginEx4(nullptr, altDbErrorProc, nullptr, nullptr, nullptr, 1, 0, &err,
                             hostSetting(kHostSettingDataDirs), clientSlot(), clientId());
  }
  return ctx->trnDb;
}

BtDatabase* altDbLastError() {
  DbState* ctx = dbState(false);
  return ctx ? ctx->lastErrorDb : nullptr;
}

// The order matters: record objects, open transactions, tables and buffers, structures, then the
// databases these were using, and the state itself last.
void altDbListClear() {
  ScriptThreadState* st = ktlThreadState();
  DbState* ctx = dbState(false);
  if (!ctx) return;
  ktlRecObjReleaseAll();
  // A script that ended itself inside a transaction leaves it open.
  for (BtDatabase* db : ctx->databases)
    while (db->trnDepth > 0 && btAbortTransaction(db) == 0) {
    }
  // The loop also stops when an abort fails, so a transaction that cannot be ended does not hang
  // the cleanup.
  if (ctx->trnDb)
    while (ctx->trnDb->trnDepth > 0 && btAbortTransaction(ctx->trnDb) == 0) {
    }
  for (VarInst* v : ctx->instances) {
    releaseTable(v);
    releaseBuffer(v);
    // The instance itself is not deleted, because a cell may still point to it; that cell deletes
    // it on release, or liveInst replaces it.
    v->dead = true;
  }
  for (auto& [symbol, state] : ctx->symbols)
    if (state.structure) StrucRelease(state.structure);
  for (BtDatabase* db : ctx->databases) btCloseDatabase(db);
  if (ctx->trnDb) btCloseDatabase(ctx->trnDb);
  delete ctx;
  // The next dbState(true) starts with a new, empty state.
  st->dbBindingWord = nullptr;
}

namespace {

// The script's "BtrError" procedure, when it has one: 1 ignore, 2 to the
// host, 3 to the host and error 42; 0 without one or another answer.
int32_t askBtrError(int32_t status, BtTable* table) {
  ScriptSymbol* proc = ktlFindProc("BtrError");
  if (!proc) return 0;
  ScriptValue args[2];
  ktlValInit(&args[0]);
  ktlValInit(&args[1]);
  const char* name = table ? table->name : "";
  args[0].type = kValString;
  args[0].s = ktlStrNew(name, std::strlen(name));
  args[1].type = kValInteger;
  args[1].i = status;
  int32_t answer = 0;
  if (ktlCallProcCells(proc, args, 2)) {
    // The procedure's result is left in the spare cell; anything but an integer counts as no
    // answer.
    ScriptValue* result = ktlSpareCell();
    if (result && result->type == kValInteger) answer = result->i;
  }
  ktlValClear(&args[0]);
  ktlValClear(&args[1]);
  return answer;
}

}  // namespace

// The callback that each database opened here reports to. It runs inside the record-access
// library, so it does not throw on its own account: it returns the status the library should go on
// with, and leaves marks in DbState for altDbRaisePending.
int32_t altDbErrorProc(BtDatabase* db, int32_t event, void* data) {
  DbState* ctx = dbState(true);
  switch (event) {
    case kBtEventStatus: {
      BtTable* table = nullptr;
      int32_t op = 0;
      const int32_t status = btGetLastError(db, &table, &op);
      if (ctx) ctx->lastErrorDb = db;
      if ((status == 84 || status == 85) && ctx && ctx->trnDepth > 0 && (db->hostFlags & 4)) {
        // A locked record inside a script transaction aborts it.
        ctx->pendingAbort = true;
        return status;
      }
      // Passed straight to the host; the script's procedure is not asked and nothing is recorded.
      if (status == -1) return btHostErrorProc(db, event, data);
      int32_t answer = status;
      // Status 9 is Btrieve's end of file, the usual end of a read loop, so it is returned without
      // asking the script or recording an error.
      if (status != 9) {
        switch (askBtrError(status, table)) {
          case 1:
            // The library goes on as if the call had succeeded. The local status keeps its value,
            // so the failure is still recorded below.
            db->lastStatus = 0;
            answer = 0;
            break;
          case 2:
            btHostErrorProc(db, event, data);
            break;
          case 3:
            btHostErrorProc(db, event, data);
            if (ctx) ctx->pendingDbError = true;
            break;
          default:
            break;
        }
      }
      // The failure stays readable as the error object's TDbError.
      if (status != 0 && status != 9)
        ktlRecordDbError(status, op, table ? table->name : "", btrvStatusText(status),
                         ctx ? ctx->extendedError.c_str() : "");
      // Cleared after use, so the text is not attached to a later failure.
      if (ctx) ctx->extendedError.clear();
      return answer;
    }
    case kBtEventLockConflict:
      // Inside a script transaction the conflict is answered with the last status and the host is
      // not asked, unless flag 16 is set.
      if (ctx && ctx->trnDepth > 0 && !(db->hostFlags & 16)) return db->lastStatus;
      return btHostErrorProc(db, event, data);
    case kBtEventMismatch:
      // Answers 0 without telling anyone unless the script asked to see dictionary errors.
      if (!ctx || !ctx->showDictErrors) return 0;
      return btHostErrorProc(db, event, data);
    case 8:
      if (ctx) ctx->extendedError = data ? static_cast<const char*>(data) : "";
      return 0;
    default: {
      const int32_t answer = btHostErrorProc(db, event, data);
      // Without a host to decide, the record manager's own answer.
      return answer ? answer : btDefaultErrorProc(db, event, data);
    }
  }
}

// Call this after a library call has returned and its results are stored where cleanup can find
// them, because it may throw.
void altDbRaisePending() {
  DbState* ctx = dbState(false);
  if (!ctx) return;
  if (ctx->pendingDbError) {
    // Both marks are cleared before the throw, so the error is raised once, and a database error
    // takes the place of a transaction abort noted in the same call.
    ctx->pendingDbError = ctx->pendingAbort = false;
    ktlRaiseError(42, cp866Stored<cp866Lit("Ошибка СУБД")>.data());
    leaveWithError();
  }
  if (ctx->pendingAbort) {
    ctx->pendingAbort = false;
    // The transaction may have ended since the lock was met; the mark is then dropped with no
    // effect.
    if (ctx->trnDepth > 0) altDbAbortTrn();
  }
}

// Puts code 79 in the error object and unwinds with the end trap, not as a runtime error. Does not
// return.
void altDbAbortTrn() {
  if (TKtlError* e = ktlErrObj()) {
    e->code = 79;
    e->line = e->column = 0;
  }
  ktlThrow(kTrapEnd);
  throw XScriptTrap{kTrapEnd};
}

// Adds delta and returns the new depth, so a delta of 0 just reads it.
int32_t altDbTrnDepth(int32_t delta) {
  DbState* ctx = dbState(true);
  return ctx ? ctx->trnDepth += delta : 0;
}
bool altDbLoopInTrn() {
  DbState* ctx = dbState(false);
  return ctx && ctx->loopInTrn;
}
void altDbSetLoopInTrn(bool on) {
  if (DbState* ctx = dbState(true)) ctx->loopInTrn = on;
}
void altDbSetNeedFree(bool on) {
  if (DbState* ctx = dbState(true)) ctx->needFree = on;
}
bool altDbShowDictErrors() {
  DbState* ctx = dbState(false);
  return ctx && ctx->showDictErrors;
}
void altDbSetShowDictErrors(bool on) {
  if (DbState* ctx = dbState(true)) ctx->showDictErrors = on;
}
void altDbDropKept() {
  if (DbState* ctx = dbState(false))
    for (BtDatabase* db : ctx->databases) StrucDropKept(db);
}

void altDbCopySettings(BtDatabase* from, BtDatabase* to) {
  if (!from || !to || from == to || from->slot != to->slot) return;
  // Clients in slot -2 differ only by their ids, so equal slots are not enough there; settings
  // pass between databases of the same client only.
  if (int16_t(from->slot) == -2 &&
      std::memcmp(&from->clientId, &to->clientId, sizeof from->clientId))
    return;
  to->hostFlags = from->hostFlags;
  to->trnLockBias = from->trnLockBias;
}
void altDbCopySettingsAll(BtDatabase* from) {
  if (DbState* ctx = dbState(false))
    for (BtDatabase* db : ctx->databases) altDbCopySettings(from, db);
}

void ibfEnlist(ScriptSymbol* symbol, ScriptValue* instance, bool on) {
  // Without an open table the request is dropped and the flag stays false.
  if (VarInst* v = liveInst(symbol, instance)) v->enlisted = on && v->table;
}
bool ibfEnlisted(ScriptSymbol* symbol, ScriptValue* instance) {
  VarInst* v = liveInst(symbol, instance);
  return v && v->table && v->enlisted && altDbTrnDepth(0) > 0;
}

// Returns the variable's structure, loading it on first use; failure raises an error, so the
// result is not null.
BtStruct* ibfStructOf(ScriptSymbol* symbol) {
  DbState* ctx = dbState(true);
  SymState& state = ctx->symbols[symbol];
  if (state.structure) return state.structure;
  const ScriptBindingDecl* d = ktlBindingDecl(symbol);
  if (!d) raiseNamed(kErrNoStructure, "");
  if (d->dialog) {
    // A panel library's structure: the library the dictionary name gives,
    // else the default one.
    BtStruct* s = strucFromLibrary(lbrHandle(d->dictionary[0] ? d->dictionary : nullptr), d->name);
    if (!s) raiseNamed(kErrNoStructure, d->name);
    return ctx->symbols[symbol].structure = s;
  }
  BtDatabase* db = altDbGet(d->dictionary[0] ? d->dictionary : nullptr);
  BtStruct* s = StrucGet(db, structName(symbol).c_str(), false, false);
  // The entry is looked up again because loading can run the script's BtrError procedure, and
  // frames that end there may erase entries. It is stored before pending errors are raised, so a
  // throw does not lose the structure.
  if (s) ctx->symbols[symbol].structure = s;
  altDbRaisePending();
  if (!s) raiseNamed(kErrNoStructure, d->name);
  return s;
}

// Returns 1 when the field exists, 0 when it does not or the symbol is no File or Record variable,
// and -1 when the structure could not be loaded.
int ibfHasField(ScriptSymbol* symbol, const char* name) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !symbol || !name || !ktlIsBtVarKind(symbol->kind)) return 0;
  BtStruct* s = nullptr;
  // The failure is kept quiet and reported as the compiler's own.
  st->silentErrorCode = 0;
  ++st->silentErrorDepth;
  // The guard turns a raised error into a return value, so the silent depth is lowered again on
  // that path too.
  const int32_t trapped = ktlGuarded([&] { s = ibfStructOf(symbol); });
  --st->silentErrorDepth;
  if (trapped == 0 && s) return StrucFieldIndex(s, name, false) >= 0 ? 1 : 0;
  // What the failed load left in the error object (a TDbError) goes: the
  // compile error below stands for it.
  ktlErrObjReset();
  if (const int32_t code = st->silentErrorCode) {
    std::string detail = st->silentErrorText ? st->silentErrorText : "";
    const std::string head = std::string(ktlErrorText(code)) + " ";
    // The code is passed on separately, so its standard text is cut from the front and only the
    // detail, such as a name, remains.
    if (detail.compare(0, head.size(), head) == 0) detail.erase(0, head.size());
    ktlReportCompileError(code, detail.c_str());
  }
  return -1;
}

// Returns the open table, or opens it with the variable's declared settings and what the record
// procedures changed. With raise false a failed open gives null, though an error chosen by the
// script's BtrError procedure is still thrown.
BtStrucTable* ibfFileOpenTable(ScriptSymbol* symbol, ScriptValue* instance, bool raise) {
  VarInst* v = liveInst(symbol, instance);
  if (v->table) return v->table;
  DbState* ctx = dbState(true);
  // True when this call is about to load the structure; only then may a failed open release it
  // again.
  bool loaded = !ctx->symbols[symbol].structure;
  BtStruct* s = ibfStructOf(symbol);
  const ScriptBindingDecl* d = ktlBindingDecl(symbol);
  // Kept apart from the structure, which may be released before the database's status is read for
  // the error.
  BtDatabase* db = s->db;
  // The blob type is a setting of the whole database, so it is changed for this one open and then
  // put back for the other tables.
  const int32_t oldBlob = btSetBlobTypeRaw(db, d->blob);
  BtStrucTable* t =
      tblOpenStruct(db, s, v->accelerated ? -1 : d->openMode, v->keySet ? v->keyNum : d->key,
                    v->fileName.empty() ? nullptr : v->fileName.c_str());
  btSetBlobTypeRaw(db, oldBlob);
  // Stored before pending errors are raised, so the instance owns the table and detaches it even
  // if that throws.
  if (t) v->table = t;
  if (!t && loaded) {
    StrucRelease(s);
    ctx->symbols[symbol].structure = nullptr;
    loaded = false;
  }
  altDbRaisePending();
  if (!t) {
    if (loaded) {
      StrucRelease(s);
      ctx->symbols[symbol].structure = nullptr;
    }
    if (raise)
      raiseWithStatus(kErrNotOpen, v->fileName.empty() ? d->name : v->fileName.c_str(),
                      db->lastStatus);
    return nullptr;
  }
  v->table = t;
  return t;
}

int32_t ibfDbtCreate(const char* structName, BtDatabase* db, const char* fileName, bool raise) {
  // Without a file name the structure's name is used, with the ".dbt" extension added when the
  // path is built.
  const char* name = fileName && fileName[0] ? fileName : structName;
  const char* dirs = hostSetting(kHostSettingDataDirs);
  const std::string target = fsQualify(name ? name : "", dirs ? dirs : "", ".dbt");
  const int32_t status = db && structName ? bshCreateFile(db, structName, target.c_str()) : -1;
  altDbRaisePending();
  if (status == 0) return 1;
  if (raise) raiseNamed(kErrCannotCreate, target.c_str());
  return 0;
}

// Opens the table or makes the buffer when needed. The pointer holds only until that table or
// buffer is released or replaced.
void* ibfRecordOf(ScriptSymbol* symbol, ScriptValue* instance) {
  return *static_cast<void**>(recordOf(symbol, instance));
}

// Neither opens a table nor makes an instance, so it can be used just to ask.
BtStrucTable* ibfTableIfOpen(ScriptSymbol*, ScriptValue* instance) {
  VarInst* v = instOf(instance);
  return v && !v->dead ? v->table : nullptr;
}

BtStrucTable* ibfFileOpenAs(ScriptSymbol* symbol, ScriptValue* instance, const char* fileName,
                            bool accelerated, bool raise) {
  VarInst* v = liveInst(symbol, instance);
  // Takes effect at the next open: a table already open under the same name keeps its mode.
  if (accelerated) v->accelerated = true;
  if (fileName && fileName[0] && v->fileName != fileName) {
    // ibfFileOpenTable returns a table that is already open, so the old one must go before the new
    // name can count.
    releaseTable(v);
    v->fileName = fileName;
  }
  return ibfFileOpenTable(symbol, instance, raise);
}

void ibfFileDetach(ScriptSymbol*, ScriptValue* instance) {
  if (VarInst* v = instOf(instance); v && !v->dead) releaseTable(v);
}

int32_t ibfKeyNum(ScriptSymbol* symbol, ScriptValue* instance) {
  VarInst* v = liveInst(symbol, instance);
  if (v->keySet) return v->keyNum;
  const ScriptBindingDecl* d = ktlBindingDecl(symbol);
  return d ? d->key : 0;
}

void ibfSetKeyNum(ScriptSymbol* symbol, ScriptValue* instance, int32_t keyNum) {
  VarInst* v = liveInst(symbol, instance);
  v->keySet = true;
  v->keyNum = keyNum;
  // An open table changes its key at once; otherwise the number waits in the instance for the next
  // open.
  if (v->table) v->table->table.keyNum = keyNum;
}

// Prefers the open table's name, then the name set by a procedure, then the declared one. The text
// belongs to the table, the instance or the declaration, so copy it before changing any of them.
const char* ibfFileNameOf(ScriptSymbol* symbol, ScriptValue* instance) {
  VarInst* v = instOf(instance);
  if (v && !v->dead && v->table) return v->table->table.name;
  if (v && !v->fileName.empty()) return v->fileName.c_str();
  const ScriptBindingDecl* d = ktlBindingDecl(symbol);
  return d ? d->name : "";
}

bool ibfRecSetBuffer(ScriptSymbol* symbol, ScriptValue* instance, void* buffer) {
  if (isFile(symbol) || !buffer) return false;
  // Loads the structure first, so a failure raises an error while the old buffer is still in
  // place.
  ibfStructOf(symbol);
  VarInst* v = liveInst(symbol, instance);
  releaseBuffer(v);
  // releaseBuffer has cleared both ownership marks, so this buffer stays the caller's and must
  // outlive its use here.
  v->buffer = buffer;
  return true;
}

std::string ibfStructName(ScriptSymbol* symbol) { return structName(symbol); }

int32_t ibfFieldIndexByName(const BtStruct* s, const char* name) {
  const ScriptThreadState* st = ktlThreadState();
  return StrucFieldIndex(s, name ? name : "", st && st->ansiSource);
}

// An index out of range or a field without a name gives a fixed placeholder text, so the result is
// not null.
const char* ibfFieldName(const BtStruct* s, int64_t index) {
  const char* name =
      index >= 0 && index < s->fieldCount ? StrucFieldName(s, int32_t(index)) : nullptr;
  return name && name[0] ? name : cp866Stored<cp866Lit("Нет_имени")>.data();
}

int32_t ibfFieldArg(const BtStruct* s, int32_t argIndex) {
  ScriptValue* c = nullptr;
  ktlGetParm(argIndex, &c);
  if (c->type == kValString) return ibfFieldIndexByName(s, c->s);
  const int64_t n = c->type == kValInteger ? c->i : c->type == kValBigInt ? c->i64 : -1;
  // The range is tested on the 64-bit value before it is narrowed; 4294967296 would otherwise turn
  // into index 0.
  return n >= 0 && n < s->fieldCount ? int32_t(n) : -1;
}

bool ibfFileSpec(BtTable* table, std::vector<uint8_t>* spec) {
  void* stat = nullptr;
  const int32_t status = table ? BtStatus(table, &stat) : -1;
  altDbRaisePending();
  if (status != 0 || !stat) return false;
  const auto* bytes = static_cast<const uint8_t*>(stat);
  // The block is copied so that it can be handed back to the database below, and the caller keeps
  // plain bytes.
  spec->assign(bytes, bytes + kBtStatBytes);
  table->db->release(stat);
  return true;
}

bool ibfCreateFromSpec(BtDatabase* db, const char* path, std::vector<uint8_t>& spec) {
  const int32_t status = btCreateTableFile(db, path, spec.data(), uint32_t(spec.size()));
  altDbRaisePending();
  return status == 0;
}

// Does not return, although the type does not say so: raiseNamed ends in a throw.
void ibfRaise(int32_t code, const char* name) { raiseNamed(code, name ? name : ""); }
void ibfRaiseStatus(int32_t code, const char* name, int32_t status) {
  raiseWithStatus(code, name ? name : "", status);
}

bool ibfFileRecreate(ScriptSymbol* symbol, ScriptValue* instance, const char* newName) {
  BtStrucTable* t = ibfFileOpenTable(symbol, instance, false);
  if (!t) return false;
  const char* dirs = hostSetting(kHostSettingDataDirs);
  // Copied into a string because the table's own name must not be used once the table is released
  // below.
  const std::string target =
      newName && newName[0] ? fsQualify(newName, dirs ? dirs : "", ".dbt") : t->table.name;
  std::vector<uint8_t> spec;
  BtDatabase* db = t->table.db;
  const bool specified = ibfFileSpec(&t->table, &spec);
  VarInst* v = liveInst(symbol, instance);
  // The table is detached before the file is created, since the target may be the very file it has
  // open.
  releaseTable(v);
  const bool made = specified && ibfCreateFromSpec(db, target.c_str(), spec);
  // The new name is kept only on success; after a failure the reopening below goes back to the
  // earlier file.
  if (made) v->fileName = target;
  return ibfFileOpenTable(symbol, instance, false) != nullptr && made;
}

bool ibfFileOpenOrCreate(ScriptSymbol* symbol, ScriptValue* instance, const char* name,
                         bool raise) {
  if (ibfFileOpenAs(symbol, instance, name, false, false)) return true;
  if (ibfFileRecreate(symbol, instance, name)) return true;
  if (raise) raiseNamed(kErrCannotCreate, name && name[0] ? name : ibfFileNameOf(symbol, instance));
  return false;
}
