// The record procedures of "sysdba": Next, GetEQ, Insert, Copy and the
// others, called with a File, Record, TxtFile or DbfFile variable (or a
// record object) as their first argument.
//
// A File target's table opens on first use (error 47 when it cannot).  A
// status the procedure does not expect is runtime error 55 "операция
// СУБД" with the status text; end of file, a missing key and (unless the
// strict flag is given) a duplicate key or a locked record answer false.
// A target of another kind gives the procedure's default result.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/blobstream.h"
#include "btrv/btrvstatus.h"
#include "btrv/core/btdatabase.h"
#include "codec/lzw.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcast.h"
#include "ktl/ktldata.h"
#include "ktl/ktldecl.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlrecobj.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlstream.h"
#include "ktl/ktlvalimpl.h"

namespace {

// Carries out the record procedures that scripts call on File, Record, text-file and DBF variables
// and on record objects. A typical procedure builds a Target from argument 0, branches on its kind
// and answers through a ktlRet call, while the ibfRec functions do the table work shared by File
// variables and record objects. Moves and writes first close the blob stream, then hand the
// database status to readStatus or writeStatus, which make it true, false or error 55. The blob
// stream's state lives in the table between calls, so successive blob reads or writes continue
// where the last one stopped. ktlSysRecRegister ties the script names to these functions.
inline constexpr int32_t kErrDbOp = 55;
inline constexpr int32_t kErrCannotCreate = 49;
inline constexpr int32_t kErrRecordBounds = 50;
inline constexpr int32_t kStatusNotFound = 4;
inline constexpr int32_t kStatusDuplicate = 5;
inline constexpr int32_t kStatusEndOfFile = 9;
inline constexpr int32_t kStatusBadPosition = 43;
inline constexpr int32_t kStatusNoPosition = 82;
inline constexpr int32_t kStatusRecordLocked = 84;
inline constexpr int32_t kStatusFileLocked = 85;
inline constexpr BtrvOp kOpGetEqual = 5;
inline constexpr BtrvOp kOpGetNext = 6;
inline constexpr BtrvOp kOpGetPrev = 7;
inline constexpr BtrvOp kOpGetGreater = 8;
inline constexpr BtrvOp kOpGetGreaterOrEqual = 9;
inline constexpr BtrvOp kOpGetLess = 10;
inline constexpr BtrvOp kOpGetLessOrEqual = 11;

// The first argument (or another one) as a target.
struct Target {
  int kind = kValUndefined;
  ScriptSymbol* symbol = nullptr;
  ScriptValue* instance = nullptr;
  void* object = nullptr;  // a record object (ktlrecobj.h)
  // Sorts the argument once, so that procedures need only look at kind and object. An argument of
  // any other type leaves kind undefined and the pointers null, which leads each procedure to its
  // default answer.
  explicit Target(int32_t i) {
    ScriptValue* cell = ktlArg(i);
    switch (cell->type) {
      case kValBtFileRef:
      case kValStrucRef:
      case kValTxtFileRef:
      case kValDbfFileRef:
        kind = cell->type;
        symbol = static_cast<ScriptSymbol*>(cell->ref.a);
        instance = static_cast<ScriptValue*>(cell->ref.b);
        break;
      case kValObject:
        // Only record objects are taken; arrays, streams and other objects stay undefined. A
        // non-null object therefore always means a record object, and callers test just that.
        if (ktlRecObjOf(cell->p)) {
          kind = kValObject;
          object = cell->p;
        }
        break;
      default:
        break;
    }
  }
  bool file() const { return kind == kValBtFileRef; }
  bool record() const { return kind == kValBtFileRef || kind == kValStrucRef; }
  // Opens the table if need be. Code that must not open one as a side effect, such as Close or
  // GetVarSize, calls ibfTableIfOpen instead.
  BtStrucTable* table() const { return ibfFileOpenTable(symbol, instance, true); }
  TxtVarInstance* txt() const { return itxtInstance(instance); }
  // Each call goes through idbfOpen with no name. Close, Open and FileName use idbfInstance
  // directly, since they must not open the file first.
  DbfVarInstance* dbf(bool raise = true) const {
    DbfVarInstance* d = idbfInstance(instance);
    idbfOpen(symbol, d, nullptr, raise);
    return d;
  }
};

// Does not return, which lets readStatus and writeStatus end with it and no return value. The
// table may be null; the status text is then the non-SQL one.
[[noreturn]] void statusError(BtTable* t, int32_t status) {
  const bool sql = t && t->db && t->db->sqlMode;
  const char* text = btrvStatusTextEx(status, sql ? 1 : 0);
  ibfRaise(kErrDbOp, text);
}

// Moves and writes start with the blob stream's window at one byte (its
// transfers then go straight between the script and the record, leaving
// the buffer's variable part alone) and the stream of the current record
// closed, its pending bytes written.
void closeBlob(BtStrucTable* t) {
  int32_t status = btBlobSetBuffSize(&t->table, 1);
  if (status == kBlobRefused) status = 0;  // no stream
  if (status == 0) status = btBlobClose(&t->table);
  // Runs before the status is judged, the order readStatus and writeStatus keep too, so an error
  // raised here comes ahead of the general error 55.
  altDbRaisePending();
  if (status != 0) statusError(&t->table, status);
}

// The status of a read: true for 0, false for those given, else error 55.
bool readStatus(BtStrucTable* t, int32_t status, std::initializer_list<int32_t> quiet) {
  // The quiet list belongs to the calling operation. ibfRecNext passes only 9, so end of file
  // answers false there, while a locked record, 84, raises error 55.
  altDbRaisePending();
  if (status == 0) return true;
  for (int32_t q : quiet)
    if (status == q) return false;
  statusError(&t->table, status);
}

// The status of a write: locks (and for inserts and updates a duplicate
// key) answer false unless the strict flag is set.
bool writeStatus(BtStrucTable* t, int32_t status, bool strict, bool duplicateQuiet) {
  altDbRaisePending();
  if (status == 0) return true;
  // For example, status 5 on an insert answers false, but raises error 55 with the strict flag. On
  // a delete duplicateQuiet is false, so 5 raises either way.
  const bool quiet = status == kStatusRecordLocked || status == kStatusFileLocked ||
                     (duplicateQuiet && status == kStatusDuplicate);
  if (quiet && !strict) return false;
  statusError(&t->table, status);
}

// The length is made signed before the subtraction, so a record shorter than its fixed part gives
// a negative number instead of a huge one. Callers clamp it: 140 bytes of data with a fixed part
// of 100 give 40.
int32_t varLength(const BtTable& t) { return int32_t(t.dataLen) - t.fixedLen; }

}  // namespace

bool ibfRecNext(BtStrucTable* t, bool back) {
  closeBlob(t);
  return readStatus(t, tblFetch(t, back ? kOpGetPrev : kOpGetNext), {kStatusEndOfFile});
}

bool ibfRecGetDirect(BtStrucTable* t, int32_t position) {
  closeBlob(t);
  return readStatus(t, tblGetDirect(t, position), {kStatusBadPosition, kStatusNoPosition});
}

// Any failing status becomes -1 rather than error 55. The blob stream is left open, since asking
// for the position does not move the record.
int32_t ibfRecGetPos(BtStrucTable* t) {
  int32_t position = 0;
  const int32_t status = tblGetPos(t, &position);
  altDbRaisePending();
  return status == 0 ? position : -1;
}

bool ibfRecWrite(BtStrucTable* t, bool update, int32_t length, bool strict) {
  closeBlob(t);
  // A negative length means the variable part the record has now. Either way it is cut to the room
  // behind the fixed part: with a record size of 500 and a fixed part of 120, a request for 1000
  // writes 380.
  if (length < 0) length = std::max(varLength(t->table), 0);
  length = std::min(length, t->table.recordSize - t->table.fixedLen);
  return writeStatus(t, tblWrite(t, update ? kBtrvOpUpdate : kBtrvOpInsert, length), strict, true);
}

bool ibfRecDelete(BtStrucTable* t, bool strict) {
  closeBlob(t);
  return writeStatus(t, tblDelete(t), strict, false);
}

// Fills the key fields of the current record buffer from the script's arguments, one per key
// segment starting at firstArg, and then searches with that buffer. The record's fields are thus
// overwritten even when nothing is found.
bool ibfRecGetByKey(BtStrucTable* t, BtrvOp op, int32_t firstArg) {
  closeBlob(t);
  BtKeySegIter it{};
  BtStruct* s = t->strucP;
  if (StrucKeySegFirst(&it, s, t->table.keyNum) == 0) {
    int32_t i = firstArg;
    for (const BtStrucSeg* seg = StrucKeySegNext(&it); seg; seg = StrucKeySegNext(&it), ++i) {
      // With fewer arguments than segments, the remaining key fields keep the values already in
      // the record and take part in the search.
      if (i >= ktlParmCount()) break;
      ScriptValue* v = ktlArg(i);
      // A skipped segment still uses up its argument, because the loop advances i on continue. An
      // undefined argument in the middle therefore leaves that field alone without shifting the
      // later ones.
      if (seg->field < 0 || v->type == kValUndefined) continue;
      // The field is put from a copy, so nothing ibfFieldPut does to the cell reaches the script's
      // own variable.
      ScriptValue copy;
      ktlValInit(&copy);
      ktlValCopy(v, &copy);
      ibfFieldPut(t->table.record, s, &copy, seg->field, 0, 0);
      ktlValClear(&copy);
    }
  }
  return readStatus(t, tblGetByKey(t, op), {kStatusNotFound, kStatusEndOfFile});
}

int32_t ibfRecCount(BtStrucTable* t) {
  void* stat = nullptr;
  const int32_t status = BtStatus(&t->table, &stat);
  altDbRaisePending();
  if (status != 0 || !stat) return -1;
  int32_t count = 0;
  // The count lies at byte 6 of the status block, which is not aligned for an int32_t, hence the
  // memcpy. The block comes from the database and has to go back through release.
  std::memcpy(&count, static_cast<const unsigned char*>(stat) + 6, sizeof count);
  t->table.db->release(stat);
  return count;
}

void ibfProcNext() {
  Target t(0);
  switch (t.kind) {
    case kValBtFileRef:
      return ktlRetBool(ibfRecNext(t.table(), false));
    case kValTxtFileRef:
      // itxtReadLine reports success as 0, the reverse of the script's boolean.
      return ktlRetBool(itxtReadLine(t.symbol, t.txt(), ktlArgInt(1, 0)) == 0);
    case kValDbfFileRef:
      return ktlRetBool(idbfNext(t.dbf()));
    case kValObject:
      return ktlRetBool(ktlRecObjNext(t.object, false));
    default:
      return ktlRetBool(false);
  }
}

// Text files cannot be read backwards here: they have no case of their own and answer false.
void ibfProcPrev() {
  Target t(0);
  switch (t.kind) {
    case kValBtFileRef:
      return ktlRetBool(ibfRecNext(t.table(), true));
    case kValDbfFileRef:
      return ktlRetBool(idbfPrev(t.dbf()));
    case kValObject:
      return ktlRetBool(ktlRecObjNext(t.object, true));
    default:
      return ktlRetBool(false);
  }
}

void ibfProcGetPos() {
  Target t(0);
  if (t.file()) return ktlRetInt(ibfRecGetPos(t.table()));
  if (t.kind == kValDbfFileRef) return ktlRetInt(int32_t(idbfGetPos(t.dbf())));
  // A record object may have no table; it then falls through to -1 like an unsupported target.
  if (BtStrucTable* table = t.object ? ktlRecObjTable(t.object) : nullptr)
    return ktlRetInt(ibfRecGetPos(table));
  ktlRetInt(-1);
}

void ibfProcGetDirect() {
  Target t(0);
  const int32_t n = ktlArgWhole(1, 0);
  if (t.file()) return ktlRetBool(ibfRecGetDirect(t.table(), n));
  // DBF positions are unsigned, so a negative argument is raised to 0 instead of wrapping to a
  // very large record number.
  if (t.kind == kValDbfFileRef) return ktlRetBool(idbfGetDirect(t.dbf(), uint32_t(std::max(n, 0))));
  if (BtStrucTable* table = t.object ? ktlRecObjTable(t.object) : nullptr)
    return ktlRetBool(ibfRecGetDirect(table, n));
  ktlRetBool(false);
}

namespace {

// Insert and Update share this body. The argument layout depends on the target: a table takes
// length and strict flag in 1 and 2, a text file takes its text in 1 and two options in 2 and 3.
// For a text file both procedures write a line, and a DBF file takes no further arguments.
void write(bool update) {
  Target t(0);
  BtStrucTable* table = nullptr;
  if (t.file()) table = t.table();
  if (t.object) table = ktlRecObjTable(t.object);
  if (table)
    return ktlRetBool(ibfRecWrite(table, update, ktlArgWhole(1, -1), ktlArgBool(2, false)));
  if (t.kind == kValTxtFileRef)
    return ktlRetBool(itxtWriteLine(t.symbol, t.txt(), ktlArgText(1), ktlArgInt(2, 0),
                                    ktlArgBool(3, false)) == 0);
  if (t.kind == kValDbfFileRef)
    return ktlRetBool(update ? idbfUpdate(t.dbf()) : idbfInsert(t.dbf()));
  ktlRetBool(false);
}
}  // namespace

void ibfProcInsert() { write(false); }
void ibfProcUpdate() { write(true); }

void ibfProcDelete() {
  Target t(0);
  BtStrucTable* table = t.file() ? t.table() : t.object ? ktlRecObjTable(t.object) : nullptr;
  if (table) return ktlRetBool(ibfRecDelete(table, ktlArgBool(1, false)));
  if (t.kind == kValDbfFileRef) return ktlRetBool(idbfDelete(t.dbf()));
  ktlRetBool(false);
}

namespace {

// The operation is a template parameter so that each comparison becomes a parameterless function,
// the shape registration takes. Key values start at argument 1, behind the target, and a target
// without a table answers false.
template <BtrvOp op>
void getKey() {
  Target t(0);
  BtStrucTable* table = t.file() ? t.table() : t.object ? ktlRecObjTable(t.object) : nullptr;
  ktlRetBool(table && ibfRecGetByKey(table, op, 1));
}

}  // namespace

void ibfProcGetEQ() { getKey<kOpGetEqual>(); }
void ibfProcGetGE() { getKey<kOpGetGreaterOrEqual>(); }
void ibfProcGetLE() { getKey<kOpGetLessOrEqual>(); }
void ibfProcGetGT() { getKey<kOpGetGreater>(); }
void ibfProcGetLT() { getKey<kOpGetLess>(); }

void ibfProcRewind() {
  Target t(0);
  if (t.file()) {
    tblReset(t.table());
  } else if (t.kind == kValTxtFileRef) {
    itxtRewind(t.txt());
  } else if (t.kind == kValDbfFileRef) {
    idbfRewind(t.dbf());
  } else if (BtStrucTable* table = t.object ? ktlRecObjTable(t.object) : nullptr) {
    tblReset(table);
  }
}

namespace {

void biClose() {
  Target t(0);
  switch (t.kind) {
    case kValBtFileRef:
      // Looks for a table already open, so closing an unused variable does not open it first.
      // Pending blob bytes must be written before the detach, while the table is still attached.
      // The answer is true even when nothing was open.
      if (BtStrucTable* table = ibfTableIfOpen(t.symbol, t.instance)) closeBlob(table);
      ibfFileDetach(t.symbol, t.instance);
      return ktlRetBool(true);
    case kValTxtFileRef:
      itxtClose(t.txt());
      return ktlRetBool(true);
    case kValDbfFileRef: {
      // Fetches the instance without Target::dbf, which would open the file just to close it. The
      // answer comes from the result that the close left in the instance.
      DbfVarInstance* d = idbfInstance(t.instance);
      idbfClose(d);
      return ktlRetBool(d->lastResult == 0);
    }
    default:
      return ktlRetBool(false);
  }
}

// The raise flag is argument 3 for all three kinds and false by default, so a failed open normally
// just answers false. Text and DBF variables are closed first, because the same instance is about
// to take another file.
void biOpen() {
  Target t(0);
  const char* name = ktlArgFilled(1);
  switch (t.kind) {
    case kValBtFileRef: {
      const bool raise = ktlArgBool(3, false);
      return ktlRetBool(ibfFileOpenAs(t.symbol, t.instance, name, ktlArgIsInt(2), raise));
    }
    case kValTxtFileRef: {
      TxtVarInstance* x = t.txt();
      itxtClose(x);
      return ktlRetBool(
          itxtOpen(t.symbol, x, name, ktlArgBool(3, false), ktlArgFilled(2), ktlArgInt(4, 0)) == 1);
    }
    case kValDbfFileRef: {
      DbfVarInstance* d = idbfInstance(t.instance);
      idbfClose(d);
      return ktlRetBool(idbfOpen(t.symbol, d, name, ktlArgBool(3, false)));
    }
    default:
      return ktlRetBool(false);
  }
}

void biCreate() {
  Target t(0);
  const char* name = ktlArgFilled(1);
  const bool raise = ktlArgBool(2, false);
  if (t.file()) {
    // Detaches the variable first, so that it does not hold on to a table while the file is
    // created. Creating does not attach the new file here.
    ibfFileDetach(t.symbol, t.instance);
    BtStruct* s = ibfStructOf(t.symbol);
    return ktlRetBool(
        ibfDbtCreate(ibfStructName(t.symbol).c_str(), s->db, name ? name : "", raise) == 1);
  }
  if (t.kind == kValDbfFileRef) {
    const ScriptBindingDecl* d = ktlBindingDecl(t.symbol);
    DbfVarInstance* x = idbfInstance(t.instance);
    idbfClose(x);
    // The declared name without its last extension serves both as the structure to create from and
    // as the default file name: "goods.dbf" gives "goods". A name argument replaces only the file
    // name.
    std::string base = d ? d->name : "";
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    BtDatabase* db = altDbGet(nullptr);
    return ktlRetBool(idbfCreateFromStruct(db, base.c_str(), name ? name : base.c_str(), raise));
  }
  ktlRetBool(false);
}

void biClone() {
  Target t(0);
  const char* name = ktlArgFilled(1);
  const bool raise = ktlArgBool(2, false);
  if (t.file()) {
    // A File needs a new name: without one nothing is created and the answer is false unless
    // raising was asked for. The DBF branch passes a missing name on to idbfClone.
    const bool made = name && ibfFileRecreate(t.symbol, t.instance, name);
    if (!made && raise) ibfRaise(kErrCannotCreate, name);
    return ktlRetBool(made);
  }
  if (t.kind == kValDbfFileRef)
    return ktlRetBool(idbfClone(t.symbol, idbfInstance(t.instance), name, raise));
  ktlRetBool(false);
}

}  // namespace

void ibfProcNRecords() {
  Target t(0);
  BtStrucTable* table = t.file() ? t.table() : t.object ? ktlRecObjTable(t.object) : nullptr;
  if (table) return ktlRetInt(ibfRecCount(table));
  // Opens without raising, unlike the other DBF calls, so a missing file does not stop the script
  // at this point.
  if (t.kind == kValDbfFileRef) return ktlRetInt(int32_t(idbfRecords(t.dbf(false))));
  ktlRetInt(-1);
}

namespace {

void biClearRecord() {
  Target t(0);
  if (t.record()) {
    BtStruct* s = ibfStructOf(t.symbol);
    if (t.file()) {
      // A File's buffer is cleared over its full record size, including the room for the variable
      // part. A plain Record is cleared only over the length of its structure.
      BtTable& table = t.table()->table;
      StrucClearRecord(s, table.record, table.recordSize);
    } else {
      StrucClearRecord(s, ibfRecordOf(t.symbol, t.instance), StrucRecordLength(s));
    }
  } else if (t.kind == kValDbfFileRef) {
    idbfClearRecord(t.dbf());
  } else if (t.object) {
    ktlRecObjClear(t.object);
  }
}

void biKeyNum() {
  Target t(0);
  if (!t.file()) return ktlRetInt(-1);
  // The old number is read before the change, since it is the answer. Without an integer in
  // argument 1 the call is a pure query.
  const int32_t old = ibfKeyNum(t.symbol, t.instance);
  if (ktlArgIsInt(1)) ibfSetKeyNum(t.symbol, t.instance, ktlArgInt(1, 0));
  ktlRetInt(old);
}

}  // namespace

void ibfProcFileName() {
  Target t(0);
  switch (t.kind) {
    case kValBtFileRef:
      return ktlRetText(ibfFileNameOf(t.symbol, t.instance));
    case kValStrucRef: {
      const ScriptBindingDecl* d = ktlBindingDecl(t.symbol);
      return ktlRetText(d ? d->name : "");
    }
    case kValTxtFileRef:
      return ktlRetText(t.txt()->path.c_str());
    case kValDbfFileRef:
      // Reads the path from the instance directly, so asking for the name does not open the file.
      // For a Record the declared name is given, as it has no file.
      return ktlRetText(idbfInstance(t.instance)->path.c_str());
    case kValObject:
      return ktlRetText(ktlRecObjFileName(t.object));
    default:
      return ktlRetText("");
  }
}

namespace {

void biViewFile() {
  Target t(0);
  const ScriptThreadState* st = ktlThreadState();
  const char* dictDir = st && st->hostSettings[1] ? st->hostSettings[1] : "";
  HostViewFileReq req{"", nullptr, 0, 1};
  // Declared outside the branches because the request keeps only a pointer to its text, which must
  // last until the message has been sent.
  std::string dictionary;
  // A string argument gives no Target kind, so the cell itself is looked at first. An argument
  // that fits no branch still sends the request, with an empty name.
  if (const ScriptValue* v = ktlArg(0); v->type == kValString) {
    req.fileName = v->s ? v->s : "";
  } else if (t.file()) {
    const ScriptBindingDecl* d = ktlBindingDecl(t.symbol);
    // The declaration's own dictionary has priority; host setting 2 fills in only when that is
    // empty.
    dictionary = d && d->dictionary[0] ? d->dictionary : dictDir;
    req = {dictionary.c_str(), d ? d->name : "", ktlArgBool(1, false) ? 1 : 0, 0};
  } else if (t.kind == kValTxtFileRef) {
    req.fileName = t.txt()->path.c_str();
  } else if (t.object) {
    dictionary = ktlRecObjDicName(t.object);
    req = {dictionary.c_str(), ktlRecObjTblName(t.object), ktlArgBool(1, false) ? 1 : 0, 0};
  }
  if (req.fileName) ktlHostMsg(kMsgViewFile, &req);
}

// Without a target the run's output file is flushed.
void biFlush() {
  if (ktlParmCount() == 0) {
    if (FILE* out = ktlThreadState()->printStream) std::fflush(out);
    return;
  }
  Target t(0);
  if (t.kind == kValTxtFileRef) itxtFlush(t.txt());
}

// The structure of a File or Record target or a record object.
const BtStruct* structOf(const Target& t) {
  if (t.record()) return ibfStructOf(t.symbol);
  if (t.object) return ktlRecObjStruct(t.object);
  return nullptr;
}

void biFldNumber() {
  Target t(0);
  if (t.kind == kValDbfFileRef) return ktlRetInt(t.dbf()->table->fieldCount);
  const BtStruct* s = structOf(t);
  ktlRetInt(s ? s->fieldCount : 0);
}

void biFldIndex() {
  Target t(0);
  const char* name = ktlArgText(1, "");
  if (t.kind == kValDbfFileRef) return ktlRetInt(idbfFieldIndex(t.dbf(), name));
  const BtStruct* s = structOf(t);
  ktlRetInt(s ? ibfFieldIndexByName(s, name) : -1);
}

void biFldName() {
  Target t(0);
  const int32_t i = ktlArgWhole(1, 0);
  if (t.kind == kValDbfFileRef) {
    const DbfTable* table = t.dbf()->table;
    const int32_t n = table->fieldCount;
    // An index out of range falls back to the first field: index 9 in a table of five fields gives
    // the name of field 0. A table without fields gives empty text.
    return ktlRetText(n ? table->fields[i >= 0 && i < n ? i : 0].name : "");
  }
  const BtStruct* s = structOf(t);
  ktlRetText(s ? ibfFieldName(s, i) : "");
}

void biFldOffset() {
  Target t(0);
  const BtStruct* s = structOf(t);
  const int32_t i = s ? ibfFieldArg(s, 1) : -1;
  ktlRetInt(i >= 0 ? s->fields[i].offset : 0);
}

void biGetRecordSize() {
  Target t(0);
  const BtStruct* s = structOf(t);
  ktlRetInt(s ? StrucRecordLength(s) : 0);
}

}  // namespace

void ibfProcGetVarSize() {
  Target t(0);
  // Asking for the size does not open a File that is closed; it answers 0.
  BtStrucTable* table = t.file()   ? ibfTableIfOpen(t.symbol, t.instance)
                        : t.object ? ktlRecObjTable(t.object)
                                   : nullptr;
  ktlRetInt(table ? std::max(varLength(table->table), 0) : 0);
}

namespace {

// The address an argument gives: an INTEGER, a MEMADDR.
void* addressArg(int32_t i) {
  const ScriptValue* v = ktlArg(i);
  if (v->type == kValMemAddr) return v->p;
  // Goes through intptr_t so that the integer is widened to pointer size first. Other argument
  // types give null.
  if (v->type == kValInteger) return reinterpret_cast<void*>(intptr_t(v->i));
  if (v->type == kValBigInt) return reinterpret_cast<void*>(intptr_t(v->i64));
  return nullptr;
}

void biSetBuff() {
  Target t(0);
  void* address = addressArg(1);
  if (t.kind == kValStrucRef) return ktlRetBool(ibfRecSetBuffer(t.symbol, t.instance, address));
  // A record object needs an address, so null answers false. For a Record a null address is passed
  // on and ibfRecSetBuffer decides.
  if (t.object) return ktlRetBool(address && ktlRecObjSetBuffer(t.object, address, false));
  ktlRetBool(false);
}

void biSetRecordAddr() {
  Target t(0);
  // A record object takes a separate route and is given the index of the source argument, not the
  // source itself. The bounds arithmetic below serves Record variables only.
  if (t.object) return ktlRetBool(ktlRecObjSetRecordAddr(t.object, 1));
  Target source(1);
  if (t.kind != kValStrucRef || !source.file()) return ktlRetBool(false);
  BtStruct* s = ibfStructOf(t.symbol);
  BtTable& from = source.table()->table;
  const int64_t length = StrucRecordLength(s);
  const bool whole = ktlArgBool(4, false);
  // Argument 2 counts records of this structure and argument 3 adds bytes, from the variable part
  // or, with argument 4, from the record's start. With length 50, a fixed part of 120, index 1 and
  // offset 4 this is 4 + 50 + 120 = 174. The sum is 64-bit, so large script numbers cannot
  // overflow it.
  const int64_t at = int64_t(ktlArgWhole(3, 0)) + int64_t(ktlArgWhole(2, 0)) * length +
                     (whole ? 0 : from.fixedLen);
  const int64_t end = from.recordSize;
  // The structure must lie wholly inside the chosen region. Position 174 with length 50 ends at
  // 224, so a record size of 200 raises error 50. Negative offsets that fall before the region are
  // caught too.
  if (at < (whole ? 0 : from.fixedLen) || at + length > end) {
    ibfRaise(kErrRecordBounds, s->name);
  }
  // Hands over an address inside the File's own record buffer, so the address is good only as long
  // as that buffer stays where it is.
  ktlRetBool(ibfRecSetBuffer(t.symbol, t.instance, static_cast<char*>(from.record) + at));
}

void biGetMemAddrFrom() {
  Target t(0);
  void* address = nullptr;
  if (t.file()) address = t.table()->table.record;
  if (t.kind == kValStrucRef) address = ibfRecordOf(t.symbol, t.instance);
  if (t.object) address = ktlRecObjBuffer(t.object);
  ScriptValue out;
  ktlValInit(&out);
  // The cell is filled directly, as a MEMADDR is only a type and a pointer. An unsupported target
  // returns a null address.
  out.type = kValMemAddr;
  out.p = address;
  ktlSetRetCell(&out);
}

// Blobs: a typed value is its type byte and payload; an array its count
// and elements; a record object its whole record; a byte stream its size
// and bytes; a picture or list its stored form, which the host gives and
// takes (message 189).  Lengths and counts read are checked against what
// the blob still holds before anything grows.
inline constexpr uint16_t kLongTextMark = 32767;

bool blobOpen(BtTable* t, int32_t mode) {
  if (!t->blob) return false;
  // An open stream is kept in the mode and at the place it has, whatever mode is asked for. This
  // is what lets repeated WriteBlob or ReadBlob calls work through one blob in sequence.
  if (t->blob->mode != kBtrvBlobClosed) return true;
  const int32_t status = btBlobOpen(t, mode);
  altDbRaisePending();
  return status == 0;
}

int64_t blobLeft(BtTable* t) {
  int32_t size = 0, at = 0;
  // Failure to get size or position counts as nothing left, so get refuses to read rather than
  // rely on an unknown length.
  if (btBlobSize(t, &size) != 0 || btBlobTell(t, &at) != 0) return 0;
  return int64_t(size) - at;
}

bool put(BtTable* t, const void* bytes, int32_t n) { return btBlobWrite(t, bytes, n) == n; }
// Checks the remaining length first, so a request that is too long fails without using up the
// bytes that are there.
bool get(BtTable* t, void* bytes, int32_t n) {
  return n <= blobLeft(t) && btBlobRead(t, bytes, n) == n;
}

bool writeTyped(BtTable* t, const ScriptValue* v) {
  // A NUMERIC is stored under the money type with its 8-byte money value. readTyped turns it back
  // into a NUMERIC when the money mode is 2.
  uint8_t type = v->type == kValNumeric ? uint8_t(kValMoney) : v->type;
  if (!put(t, &type, 1)) return false;
  // The payload sizes must stay the same as in readTyped. The blob holds no lengths for these
  // types, so a difference would make every later value start at the wrong byte.
  switch (v->type) {
    case kValInteger:
    case kValDate:
    case kValTime:
      return put(t, v->bytes, 4);
    case kValMoney:
      return put(t, &v->i64, 8);
    case kValNumeric: {
      FDecimal_t m{};
      ktlNumToMoney(v->n, &m);
      return put(t, &m.value, 8);
    }
    case kValDouble:
    case kValDateTime:
    case kValBigInt:
      return put(t, v->bytes, 8);
    case kValDoubleL:
      return put(t, v->bytes, 10);
    case kValString: {
      const char* text = v->s ? v->s : "";
      // The length includes the closing zero. "hello" is stored as a 16-bit 6 and six bytes; from
      // length 32767 on, the mark goes first and the real length follows in 32 bits.
      const uint32_t length = uint32_t(std::strlen(text)) + 1;
      if (length < kLongTextMark) {
        const uint16_t short16 = uint16_t(length);
        if (!put(t, &short16, 2)) return false;
      } else if (!put(t, &kLongTextMark, 2) || !put(t, &length, 4)) {
        return false;
      }
      return put(t, text, int32_t(length));
    }
    case kValBool:
      return put(t, v->bytes, 1);
    default:
      // The type byte is already written here, so a value without a payload leaves that single
      // byte in the blob. Array reading depends on it to stay in step.
      return false;
  }
}

// A typed value into out (cleared first); false, out cleared, when the
// blob ends early or holds a type without a payload rule.
bool readTyped(BtTable* t, ScriptValue* out) {
  ktlValClear(out);
  uint8_t type = 0;
  if (!get(t, &type, 1)) return false;
  // Reads into a local cell and moves it out only on success, so the caller never sees a
  // half-filled value.
  ScriptValue v;
  ktlValInit(&v);
  bool ok = false;
  switch (type) {
    case kValInteger:
    case kValDate:
    case kValTime:
    case kValBool:
    case kValDouble:
    case kValDateTime:
    case kValBigInt:
    case kValDoubleL: {
      const int32_t n = type == kValBool                                                   ? 1
                        : type == kValDoubleL                                              ? 10
                        : type == kValDouble || type == kValDateTime || type == kValBigInt ? 8
                                                                                           : 4;
      ktlValBecome(&v, type);
      ok = get(t, v.bytes, n);
      break;
    }
    case kValMoney: {
      FDecimal_t m{};
      ok = get(t, &m.value, 8);
      ktlValSetMoneyRaw(&v, kValMoney, m);
      if (ok && ktlMoneyMode() == 2) ok = ktlValCast(&v, kValNumeric);
      break;
    }
    case kValString: {
      uint16_t short16 = 0;
      uint32_t length = 0;
      if (!get(t, &short16, 2)) break;
      length = short16;
      if (short16 == kLongTextMark && !get(t, &length, 4)) break;
      // A length of 0 cannot come from writeTyped, which counts the closing zero. The comparison
      // with what is left stands before the string is allocated, so a damaged length cannot ask
      // for gigabytes.
      if (length == 0 || length > blobLeft(t)) break;
      std::string text(length, '\0');
      if (!get(t, text.data(), int32_t(length))) break;
      ktlValBecome(&v, kValString);
      // strlen stops at the first zero byte, so the script string ends there even if the stored
      // length was greater.
      v.s = ktlStrNew(text.c_str(), std::strlen(text.c_str()));
      ok = true;
      break;
    }
    default:
      break;
  }
  if (ok)
    ktlValMoveRaw(&v, out);
  else
    ktlValClear(&v);
  return ok;
}

// Byte streams go as a 32-bit size and the bytes, from the stream's start,
// in pieces.
inline constexpr int32_t kBlobPiece = 4096;

bool writeStream(BtTable* t, IKtStream* s) {
  int32_t size = 0;
  // The size goes out ahead of the data, so it must be known and not negative, and the stream must
  // go back to its start.
  if (ktStrmSize(s, &size) != 0 || size < 0 || ktStrmSeek(s, 0, 0) != 0) return false;
  if (!put(t, &size, 4)) return false;
  char piece[kBlobPiece];
  for (int32_t done = 0; done < size;) {
    int32_t got = 0;
    // Reading nothing before the announced size is a failure; without that test the loop would
    // never end. A stream of 10000 bytes goes in pieces of 4096, 4096 and 1808.
    if (ktStrmRead(s, piece, std::min(kBlobPiece, size - done), &got) != 0 || got <= 0)
      return false;
    if (!put(t, piece, got)) return false;
    done += got;
  }
  return true;
}

// The stream is sized to the size read (when the blob holds that many
// bytes; a stream that cannot be resized, as a memory stream, keeps what
// lies past them) and takes the bytes from its start.
bool readStream(BtTable* t, IKtStream* s) {
  int32_t size = 0;
  if (!get(t, &size, 4) || size < 0 || size > blobLeft(t)) return false;
  ktStrmSetSize(s, size);
  if (ktStrmSeek(s, 0, 0) != 0) return false;
  char piece[kBlobPiece];
  for (int32_t done = 0; done < size;) {
    const int32_t n = std::min(kBlobPiece, size - done);
    // This local count hides the function put inside the loop. A write that takes fewer bytes than
    // given ends the copy with false.
    int32_t put = 0;
    if (!get(t, piece, n) || ktStrmWrite(s, piece, n, &put) != 0 || put != n) return false;
    done += n;
  }
  return true;
}

// The picture kind of a TImage (100) or TImageList (200) object, else 0.
int32_t imageKindOf(void* object) {
  void* data = nullptr;
  // The field must exist and also hold data. Otherwise the object counts as no picture, and
  // pictureOrStream tries it as a byte stream.
  if (extObjStrucField("TImage", object, &data) && data) return kHostImagePicture;
  if (extObjStrucField("TImageList", object, &data) && data) return kHostImageList;
  return 0;
}

// One image request to the host: whether it was done for the kind.
bool askImage(HostImageReq* req, int32_t operation, int32_t kind, void* object) {
  req->operation = operation;
  req->imageKind = kind;
  req->object = object;
  // Clears the answer fields before each message, because writeImage sends the same request twice
  // and an old answer must not pass for a new one.
  req->result = 0;
  req->answerKind = 0;
  ktlHostMsg(kMsgHostImage, req);
  return req->result != 0 && req->answerKind == kind;
}

// The host gives the picture's stored form, which is written and handed
// back.
bool writeImage(BtTable* t, void* object, int32_t kind) {
  HostImageReq req{};
  if (!askImage(&req, 1, kind, object)) return false;
  // Evaluated before the hand-back, since the data belongs to the host and may be used only until
  // operation 3.
  const bool ok = req.dataSize >= 0 && req.data && put(t, req.data, req.dataSize);
  // Sent whether or not the write succeeded, so the host gets its data back in both cases; its
  // answer does not alter the result.
  askImage(&req, 3, kind, object);
  return ok;
}

// The host says how many bytes the picture starts with, and after seeing
// them how many follow; both must be in the blob before anything is read.
bool readImage(BtTable* t, void* object, int32_t kind) {
  // Runs in three host steps: operation 4 gives the size of the head, 5 is shown the head and
  // gives the number of bytes that follow, and 2 receives the whole. A head of 8 and 1000 more
  // make one block of 1008 bytes. An empty blob answers false before the host is asked.
  int32_t total = 0;
  if (btBlobSize(t, &total) != 0 || total == 0) return false;
  HostImageReq req{};
  if (!askImage(&req, 4, kind, object)) return false;
  const int32_t head = req.dataSize;
  if (head <= 0 || head > blobLeft(t)) return false;
  std::string bytes(size_t(head), '\0');
  if (!get(t, bytes.data(), head)) return false;
  req = HostImageReq{};
  req.data = bytes.data();
  req.dataSize = head;
  if (!askImage(&req, 5, kind, object)) return false;
  const int32_t more = req.dataSize;
  if (more < 0 || more > blobLeft(t)) return false;
  // Growing the string may move its memory, so the request is rebuilt afterwards with a fresh
  // pointer.
  bytes.resize(size_t(head) + size_t(more));
  if (more > 0 && !get(t, bytes.data() + head, more)) return false;
  req = HostImageReq{};
  req.data = bytes.data();
  req.dataSize = int32_t(bytes.size());
  return askImage(&req, 2, kind, object);
}

// A picture or list through the host, else an object's byte stream.
bool pictureOrStream(BtTable* t, void* object, bool writing) {
  if (const int32_t kind = imageKindOf(object))
    return writing ? writeImage(t, object, kind) : readImage(t, object, kind);
  IKtStream* s = ktlStreamTake(object);
  if (!s) return false;
  const bool ok = writing ? writeStream(t, s) : readStream(t, s);
  // The stream taken from the object is a reference held here, and is released after success and
  // failure alike.
  ktRelease(s);
  return ok;
}

// The order of the tests decides the stored form: record object, then array, then picture or
// stream. readBlobInto uses the same order on the target, so the target's type must match what was
// written; the blob does not name the form for objects.
bool writeBlobValue(BtTable* t, const ScriptValue* v) {
  if (v->type == kValObject) {
    if (ktlRecObjOf(v->p)) {
      const int32_t n = StrucRecordLength(ktlRecObjStruct(v->p));
      return put(t, ktlRecObjBuffer(v->p), n);
    }
    if (ktlAsArray(v->p)) {
      const int32_t count = ktlArraySize(v->p);
      // An empty array succeeds without writing anything, not even a count of 0.
      if (count <= 0) return true;
      if (!put(t, &count, 4)) return false;
      bool all = true;
      // writeTyped stands on the left of && so that it runs for every element. After a failed one
      // the rest are still written, which keeps the number of entries equal to the count.
      for (int32_t i = 0; i < count; ++i) all = writeTyped(t, ktlArrayElem(v->p, i)) && all;
      return all;
    }
    return pictureOrStream(t, v->p, true);
  }
  return writeTyped(t, v);
}

bool readBlobInto(BtTable* t, ScriptValue* target) {
  if (target->type == kValObject) {
    if (ktlRecObjOf(target->p)) {
      const int32_t n = StrucRecordLength(ktlRecObjStruct(target->p));
      return get(t, ktlRecObjBuffer(target->p), n);
    }
    if (ktlAsArray(target->p)) {
      int32_t count = 0;
      // Each element takes at least its type byte.
      if (!get(t, &count, 4) || count < 0 || count > blobLeft(t)) return false;
      // Cleared only once the count has passed its check, so a blob refused at that point leaves
      // the array's contents alone.
      ktlArrayClear(target->p);
      bool last = true;
      for (int32_t i = 0, at = 0; i < count; ++i) {
        ScriptValue cell;
        ktlValInit(&cell);
        last = readTyped(t, &cell);
        // Elements that cannot be read are left out and the others close up, since at moves only
        // on success. Elements 1, undefined and 3 were stored as 5 + 1 + 5 bytes and come back as
        // the two elements 1 and 3. The result is that of the last element alone.
        if (last) ktlArraySetElem(target->p, at++, &cell);
        ktlValClear(&cell);
      }
      return last;
    }
    return pictureOrStream(t, target->p, false);
  }
  ScriptValue cell;
  ktlValInit(&cell);
  const bool ok = readTyped(t, &cell);
  // Argument 1 is set after a failure too; readTyped has cleared the cell by then, so no old value
  // remains.
  ktlSetParm(1, &cell);
  ktlValClear(&cell);
  return ok;
}

BtStrucTable* blobTable(const Target& t) {
  if (t.file()) return t.table();
  return t.object ? ktlRecObjTable(t.object) : nullptr;
}

// A false blob result with the database reporting a status is error 55.
void blobResult(BtStrucTable* t, bool ok) {
  altDbRaisePending();
  // A failure with database status 0, such as a blob that ends early or an unsuitable value, only
  // answers false.
  if (!ok && t && t->table.db->lastStatus != 0) statusError(&t->table, t->table.db->lastStatus);
  ktlRetBool(ok);
}

}  // namespace

void ibfProcWriteBlob() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  // A table without blob support answers false before any database call, so no status is raised
  // for it.
  if (!table || !table->table.blob) return ktlRetBool(false);
  const bool ok =
      blobOpen(&table->table, kBtrvBlobWrite) && writeBlobValue(&table->table, ktlArg(1));
  blobResult(table, ok);
}

void ibfProcReadBlob() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  if (!table || !table->table.blob) return ktlRetBool(false);
  bool ok = blobOpen(&table->table, kBtrvBlobRead);
  if (ok) {
    ok = readBlobInto(&table->table, ktlArg(1));
  } else if (ktlArg(1)->type != kValObject) {
    ScriptValue none;
    ktlValInit(&none);
    ktlSetParm(1, &none);
  }
  blobResult(table, ok);
}

void ibfProcRewindBlob() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  if (!table || !table->table.blob) return ktlRetBool(false);
  BtTable* b = &table->table;
  // The mode is saved before closing, because the reopening needs it and the close changes it.
  // Closing and opening again in the same mode takes the stream back to its start.
  const int32_t mode = b->blob->mode;
  if (mode == kBtrvBlobClosed) return ktlRetBool(true);
  const bool ok = btBlobClose(b) == 0 && btBlobOpen(b, mode) == 0;
  blobResult(table, ok);
}

void ibfProcClearBlob() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  if (!table || !table->table.blob) return ktlRetBool(false);
  BtTable* b = &table->table;
  const bool ok = blobOpen(b, kBtrvBlobWrite) && btBlobTruncate(b) == 0;
  blobResult(table, ok);
}

// Packs the variable part in place, by way of a scratch buffer, and returns the new length or -1
// with the record unchanged. The length given may differ from the current data length but must fit
// the room.
int32_t ktlPackVarBuff(BtTable* t, int32_t length) {
  const int32_t room = t->recordSize - t->fixedLen;
  if (length < 0 || length > room) return -1;
  auto* part = static_cast<uint8_t*>(t->record) + t->fixedLen;
  std::string scratch(size_t(length) + 1, '\0');
  auto* out = reinterpret_cast<uint8_t*>(scratch.data());
  const size_t n = lzwPackBuffer(part, out, size_t(length), scratch.size());
  // A stored form longer than the room would lose its tail: keep the part.
  if (n == 0 || n > size_t(room)) return -1;
  std::memcpy(part, out, n);
  // The new data length is what a later write without a length uses. With a fixed part of 100, 400
  // bytes packed to 150 set it to 250, and GetVarSize then gives 150.
  t->dataLen = uint32_t(t->fixedLen) + uint32_t(n);
  return int32_t(n);
}

int32_t ktlUnpackVarBuff(BtTable* t) {
  const int32_t room = t->recordSize - t->fixedLen;
  const int32_t length = int32_t(t->dataLen) - t->fixedLen;
  if (length <= 0 || length > room) return -1;
  auto* part = static_cast<uint8_t*>(t->record) + t->fixedLen;
  // One byte larger than the room, so output that does not fit can show itself as a count above
  // the room and be refused below.
  std::string scratch(size_t(room) + 1, '\0');
  auto* out = reinterpret_cast<uint8_t*>(scratch.data());
  bool damaged = false;
  const size_t n = lzwUnpackBuffer(part, out, size_t(length), scratch.size(), &damaged);
  // A damaged code, or more than the room holds, leaves the part packed.
  if (damaged || n > size_t(room)) return -1;
  // Copied back only after both checks. The packed source lies in the same memory, so unpacking
  // straight into it would overwrite input still to be read.
  std::memcpy(part, out, n);
  t->dataLen = uint32_t(t->fixedLen) + uint32_t(n);
  return int32_t(n);
}

void ibfProcPackVarBuff() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  if (!table) return ktlRetInt(-1);
  const int32_t length = ktlArgWhole(1, std::max(varLength(table->table), 0));
  ktlRetInt(ktlPackVarBuff(&table->table, length));
}

void ibfProcUnPackVarBuff() {
  Target t(0);
  BtStrucTable* table = blobTable(t);
  ktlRetInt(table ? ktlUnpackVarBuff(&table->table) : -1);
}

namespace {

// A record side of Copy: structure, buffer and table (null for a Record).
struct RecSide {
  const BtStruct* s = nullptr;
  void* buffer = nullptr;
  BtStrucTable* table = nullptr;
};

// Brings File, Record and record object to one form for copying. False means the target has no
// usable record, for instance a text file. The buffer is borrowed from its owner and is not freed
// here.
bool recSide(const Target& t, RecSide* side) {
  if (t.record()) {
    side->s = ibfStructOf(t.symbol);
    if (t.file()) {
      side->table = t.table();
      side->buffer = side->table->table.record;
    } else {
      side->buffer = ibfRecordOf(t.symbol, t.instance);
    }
    return true;
  }
  if (t.object) {
    side->s = ktlRecObjStruct(t.object);
    side->buffer = ktlRecObjBuffer(t.object);
    side->table = ktlRecObjTable(t.object);
    return side->s && side->buffer;
  }
  return false;
}

// Runs body with errors dropped: what fails leaves its field alone.
template <class Body>
void silently(Body&& body) {
  ScriptThreadState* st = ktlThreadState();
  // A depth rather than a flag, so nested use works. ktlGuarded returns an error as a code, which
  // ensures that the decrement below runs; the trap code is then cleared so that the script does
  // not see the error later.
  ++st->silentErrorDepth;
  const int32_t code = ktlGuarded(body);
  --st->silentErrorDepth;
  if (code) ktlClearTrapCode();
}

bool isMoneyType(int32_t type) { return type == 6 || (type >= 14 && type <= 16); }
bool isTextType(int32_t type) { return type == 7 || type == 8 || type == 18; }

void copyByName(const RecSide& dst, const RecSide& src) {
  for (int32_t i = 0; i < src.s->fieldCount; ++i) {
    const int32_t j = ibfFieldIndexByName(dst.s, StrucFieldName(src.s, i));
    // Source fields without a namesake are passed over. Destination fields without one stay zero,
    // because copyRecords cleared the buffer beforehand.
    if (j < 0) continue;
    const BtStrucField& from = src.s->fields[i];
    const BtStrucField& to = dst.s->fields[j];
    // Equal types are copied as raw bytes, except the money types, which go through a cell like
    // fields of differing types, so that the conversion rules apply.
    if (from.type == to.type && !isMoneyType(from.type)) {
      const int32_t n = std::min(from.size, to.size);
      auto* at = static_cast<unsigned char*>(dst.buffer) + to.offset;
      std::memcpy(at, static_cast<const unsigned char*>(src.buffer) + from.offset, size_t(n));
      // Cutting a longer text could lose its terminator, so the last byte copied becomes zero:
      // from size 20 to size 10, byte 9 is cleared and at most nine characters remain.
      if (isTextType(to.type) && n > 0) at[n - 1] = 0;
      continue;
    }
    silently([&] {
      ScriptValue cell;
      ktlValInit(&cell);
      recFieldToValue(src.buffer, src.s, &cell, i, 0);
      ibfFieldPut(dst.buffer, dst.s, &cell, j, 0, 0);
      ktlValClear(&cell);
    });
  }
}

bool hasBlob(const BtStrucTable* t) { return t && t->table.blob; }

// The variable part from source to destination, by the four cases of
// where each keeps it: the record's tail or a blob stream.
void copyVarPart(BtStrucTable* dst, BtStrucTable* src) {
  BtTable& d = dst->table;
  BtTable& s = src->table;
  auto* room = static_cast<unsigned char*>(d.record) + d.fixedLen;
  const int32_t roomLen = std::max(d.recordSize - d.fixedLen, 0);
  if (!hasBlob(dst) && !hasBlob(src)) {
    // Clamped on both sides: a short source record counts as empty, and a long tail is cut to the
    // destination's room.
    const int32_t n = std::clamp(varLength(s), 0, roomLen);
    // memmove, as the two buffers need not be separate blocks.
    std::memmove(room, static_cast<const unsigned char*>(s.record) + s.fixedLen, size_t(n));
    d.dataLen = uint32_t(d.fixedLen + n);
  } else if (!hasBlob(dst)) {
    // Stays 0 if the source blob cannot be opened, so the destination ends up with an empty
    // variable part rather than an old length.
    int32_t n = 0;
    if (btBlobOpen(&s, kBtrvBlobRead) == 0) n = btBlobRead(&s, room, roomLen);
    btBlobClose(&s);
    d.dataLen = uint32_t(d.fixedLen + n);
  } else if (!hasBlob(src)) {
    if (btBlobOpen(&d, kBtrvBlobWrite) == 0)
      btBlobWrite(&d, static_cast<const unsigned char*>(s.record) + s.fixedLen,
                  std::max(varLength(s), 0));
    btBlobClose(&d);
  } else {
    unsigned char piece[256];
    if (btBlobOpen(&s, kBtrvBlobRead) == 0 && btBlobOpen(&d, kBtrvBlobWrite) == 0)
      for (int32_t n; (n = btBlobRead(&s, piece, sizeof piece)) > 0;)
        if (btBlobWrite(&d, piece, n) != n) break;
    btBlobClose(&s);
    btBlobClose(&d);
  }
  altDbRaisePending();
}

bool copyRecords(const Target& dt, const Target& st, int32_t mode) {
  RecSide dst, src;
  if (!recSide(dt, &dst) || !recSide(st, &src)) return false;
  // Two targets sharing one buffer already agree. Going on would clear the destination, and with
  // it the source, before anything was copied.
  if (dst.buffer == src.buffer) return true;
  // Mode 0 copies the fixed part only, 2 the variable part only, and other values both. The
  // variable part also needs a table on each side, so it is passed over for a plain Record while
  // the answer stays true.
  if (mode != 2) {
    const int32_t length = StrucRecordLength(dst.s);
    std::memset(dst.buffer, 0, size_t(length));
    // Sides with the very same structure are copied as one block; separate structures are matched
    // field by field, even if their layouts are alike.
    if (dst.s == src.s)
      std::memcpy(dst.buffer, src.buffer, size_t(length));
    else
      copyByName(dst, src);
  }
  if (mode != 0 && dst.table && src.table) copyVarPart(dst.table, src.table);
  return true;
}

// A DBF side and a record side: fields matched by name through cells.
void copyDbfToRecord(const Target& dbf, const RecSide& rec) {
  DbfVarInstance* d = dbf.dbf();
  // Cleared first, so record fields that the DBF file lacks end up blank instead of keeping
  // earlier values.
  StrucClearRecord(rec.s, rec.buffer, StrucRecordLength(rec.s));
  for (int i = 0; i < d->table->fieldCount; ++i) {
    const int32_t j = ibfFieldIndexByName(rec.s, d->table->fields[i].name);
    if (j < 0) continue;
    // Each field has its own guard, so one that cannot be converted does not stop the remaining
    // fields.
    silently([&] {
      ScriptValue cell;
      ktlValInit(&cell);
      idbfGetField(dbf.symbol, d, &cell, i);
      ibfFieldPut(rec.buffer, rec.s, &cell, j, 0, 0);
      ktlValClear(&cell);
    });
  }
}

void copyRecordToDbf(const RecSide& rec, const Target& dbf) {
  DbfVarInstance* d = dbf.dbf();
  // Changes only the DBF variable's current record; the script still has to call Insert or Update
  // to store it.
  idbfClearRecord(d);
  for (int32_t i = 0; i < rec.s->fieldCount; ++i) {
    const int j = idbfFieldIndex(d, StrucFieldName(rec.s, i));
    if (j < 0) continue;
    silently([&] {
      ScriptValue cell;
      ktlValInit(&cell);
      recFieldToValue(rec.buffer, rec.s, &cell, i, 0);
      idbfSetField(dbf.symbol, d, &cell, j, false);
      ktlValClear(&cell);
    });
  }
}

// Argument 0 is the destination and argument 1 the source. The mode matters only between two
// record sides; once a DBF file takes part, fields are copied whatever the mode, even from
// CopyBlob.
bool copyPair(int32_t mode) {
  Target dst(0), src(1);
  const bool dbfDst = dst.kind == kValDbfFileRef;
  const bool dbfSrc = src.kind == kValDbfFileRef;
  if (dbfDst && dbfSrc) {
    idbfCopy(dst.symbol, dst.dbf(), src.symbol, src.dbf());
    return true;
  }
  RecSide side;
  if (dbfSrc) {
    if (!recSide(dst, &side)) return false;
    copyDbfToRecord(src, side);
    return true;
  }
  if (dbfDst) {
    if (!recSide(src, &side)) return false;
    copyRecordToDbf(side, dst);
    return true;
  }
  return copyRecords(dst, src, mode);
}

// Without a third argument the mode is 0, so a plain Copy leaves the variable part and the blob
// alone.
void biCopy() { ktlRetBool(copyPair(ktlArgInt(2, 0))); }
void biCopyBlob() { ktlRetBool(copyPair(2)); }

}  // namespace

// The first argument of each entry is the script's result type and has to match the ktlRet call
// its function uses. Procedures that return nothing, such as Rewind and Flush, are entered as
// kValUndefined.
void ktlSysRecRegister() {
  ktlAddProc(kValBool, "Next", ibfProcNext, 0);
  ktlAddProc(kValBool, "Prev", ibfProcPrev, 0);
  ktlAddProc(kValInteger, "GetPos", ibfProcGetPos, 0);
  ktlAddProc(kValBool, "GetDirect", ibfProcGetDirect, 0);
  ktlAddProc(kValBool, "Insert", ibfProcInsert, 0);
  ktlAddProc(kValBool, "Update", ibfProcUpdate, 0);
  ktlAddProc(kValBool, "Delete", ibfProcDelete, 0);
  ktlAddProc(kValBool, "GetEQ", ibfProcGetEQ, 0);
  ktlAddProc(kValBool, "GetGE", ibfProcGetGE, 0);
  ktlAddProc(kValBool, "GetLE", ibfProcGetLE, 0);
  ktlAddProc(kValBool, "GetGT", ibfProcGetGT, 0);
  ktlAddProc(kValBool, "GetLT", ibfProcGetLT, 0);
  ktlAddProc(kValUndefined, "Rewind", ibfProcRewind, 0);
  ktlAddProc(kValBool, "Close", biClose, 0);
  ktlAddProc(kValBool, "Open", biOpen, 0);
  ktlAddProc(kValBool, "Create", biCreate, 0);
  ktlAddProc(kValBool, "Clone", biClone, 0);
  ktlAddProc(kValInteger, "NRecords", ibfProcNRecords, 0);
  ktlAddProc(kValUndefined, "ClearRecord", biClearRecord, 0);
  ktlAddProc(kValInteger, "KeyNum", biKeyNum, 0);
  ktlAddProc(kValString, "FileName", ibfProcFileName, 0);
  ktlAddProc(kValUndefined, "Flush", biFlush, 0);
  ktlAddProc(kValUndefined, "ViewFile", biViewFile, 0);
  ktlAddProc(kValInteger, "FldNumber", biFldNumber, 0);
  ktlAddProc(kValInteger, "FldIndex", biFldIndex, 0);
  ktlAddProc(kValString, "FldName", biFldName, 0);
  ktlAddProc(kValInteger, "FldOffset", biFldOffset, 0);
  ktlAddProc(kValInteger, "GetRecordSize", biGetRecordSize, 0);
  ktlAddProc(kValInteger, "GetVarSize", ibfProcGetVarSize, 0);
  ktlAddProc(kValBool, "SetBuff", biSetBuff, 0);
  ktlAddProc(kValBool, "SetRecordAddr", biSetRecordAddr, 0);
  ktlAddProc(kValMemAddr, "GetMemAddrFrom", biGetMemAddrFrom, 0);
  ktlAddProc(kValBool, "Copy", biCopy, 0);
  ktlAddProc(kValBool, "CopyBlob", biCopyBlob, 0);
  ktlAddProc(kValBool, "WriteBlob", ibfProcWriteBlob, 0);
  ktlAddProc(kValBool, "ReadBlob", ibfProcReadBlob, 0);
  ktlAddProc(kValBool, "RewindBlob", ibfProcRewindBlob, 0);
  ktlAddProc(kValBool, "ClearBlob", ibfProcClearBlob, 0);
  ktlAddProc(kValInteger, "PackVarBuff", ibfProcPackVarBuff, 0);
  ktlAddProc(kValInteger, "UnPackVarBuff", ibfProcUnPackVarBuff, 0);
}
