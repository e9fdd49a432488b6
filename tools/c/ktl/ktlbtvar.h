// File and Record variables of scripts over the record manager, and the
// per-thread databases behind them.
//
// A FILE variable stands for a table opened in dictionary mode, a RECORD
// variable for a record buffer laid out by a dictionary structure.  The
// structure is loaded on first use by any frame and kept on the symbol
// while any frame holding the variable lives; each frame opens its own
// table (or allocates its own buffer) on its first use and releases it
// when it ends.  The structure is looked up under the declared name, the
// table file under the name with ".dbt".
//
// A field is read into a cell and written from one by its dictionary type
// (recFieldToValue, ibfFieldPut): money fields hold the 8-byte money form
// when the dictionary's version is above 0, else a double (6, 16) or the
// 10-byte extended form (14, 15); money mode 2 makes them NUMERIC.  Texts
// keep at most their field length, zero-padded with the last byte 0, a
// NUMSTR right-justified.  Fields 19 to 24 read UNDEFINED and writes leave
// them.  A 16-byte NUMERIC field holds the Numeric96_t payload, others the
// packed decimal with the field's decimal places (4 without a decimal
// table).  An index outside the structure answers -1 and touches nothing.
//
// Databases: altDbGet opens a dictionary by name (lower-cased, ".dbt"
// added, searched along the data directory list of host setting 2) once
// per thread and run, or the default dictionary of host setting 1 when no
// name is given; errors 45 (dictionary), 46 (structure), 47 (table with
// the database's status) and 49 (creation) name what failed.
// altDbListClear ends the run's databases: every transaction still open is
// aborted, every table and structure still held released, every database
// closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "btrv/core/btstruct.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparse.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlvalue.h"

// The binding entries of the FILE and RECORD kinds (ktlbind.h): a frame's
// or module's instance, a field or the whole variable read, a field written.
inline bool ktlIsBtVarKind(int kind) { return kind == kSymFile || kind == kSymRecord; }
void ktlBtVarEnter(ScriptSymbol* symbol, ScriptValue* instance);
void ktlBtVarRead(ScriptSymbol* symbol, ScriptValue* instance, ScriptSelector* sel,
                  ScriptValue* out);
void ktlBtVarWrite(ScriptSymbol* symbol, ScriptValue* instance, ScriptSelector* sel,
                   ScriptValue* value);

// The packed record of host message 189 (objects of field type 27).
#pragma pack(push, 1)
struct HostImageReq {
  int32_t operation;  // 0: translate between object and handle
  int32_t imageKind;
  int32_t answerKind;
  uint8_t result;
  int32_t reserved;
  void* object;
  int32_t handle;
  int32_t dataSize;
  void* data;
};
#pragma pack(pop)
inline constexpr int kMsgHostImage = 189;
// The image kinds of the request: a TImage and a TImageList.
inline constexpr int32_t kHostImagePicture = 100;
inline constexpr int32_t kHostImageList = 200;
// The record of host message 35: show a table (kind 0) of a dictionary
// (its name, else the dictionary directory) or a text file (kind 1).
struct HostViewFileReq {
  const char* dictionary;
  const char* fileName;
  int32_t edit;
  int32_t kind;
};
inline constexpr int kMsgViewFile = 35;
inline constexpr int kMsgRecBuffer = 12;
inline constexpr int kMsgRecBufferBack = 13;

// Field conversion; mode is the text conversion (0 none, 1 OEM in the
// record and ANSI in the cell, 2 the reverse).
int32_t recFieldToValue(const void* record, const BtStruct* s, ScriptValue* out, int32_t index,
                        int mode);
int32_t ibfFieldPut(void* record, const BtStruct* s, ScriptValue* value, int32_t index, int raise,
                    int mode);

// The database for a dictionary name (null or "": the default one);
// raises error 45 when none can be opened.
BtDatabase* altDbGet(const char* name);
// Opens (or finds) the database of a dictionary name; null with err
// filled when it cannot.
BtDatabase* altDbOpen(const char* name, BtErrorInfo* err);
// The transaction database, opened on first use (no dictionary).
BtDatabase* altDbDefault();
// The end of a run: see above.
void altDbListClear();
int32_t altDbErrorProc(BtDatabase* db, int32_t event, void* data);
// Raises what the error procedure decided while the record-access library
// ran (error 42 "Ошибка СУБД" of a "BtrError" answer 3, the abort of a
// transaction meeting a locked record): call after each record operation.
void altDbRaisePending();
// Ends the running transaction's attempt: the error object holds error 79
// ("Транзакция абортирована") and the run leaves with trap 5.
[[noreturn]] void altDbAbortTrn();
// The database whose error procedure ran last (null: none).
BtDatabase* altDbLastError();

// The open table of a File variable's instance, opened now when needed
// (error 47 with raise, else null).
BtStrucTable* ibfFileOpenTable(ScriptSymbol* symbol, ScriptValue* instance, bool raise);
// Creates the table of a dictionary structure anew: the file name (else the
// structure name) with ".dbt" in the first data directory.  1 when made;
// else 0, or error 49 with the name with raise.
int32_t ibfDbtCreate(const char* structName, BtDatabase* db, const char* fileName, bool raise);
// The structure of a File or Record variable, loaded now when needed.
BtStruct* ibfStructOf(ScriptSymbol* symbol);
// Whether that structure has a field of the name (ignoring case), for a
// WITH block naming the variable: 1 yes, 0 no; the structure is loaded now,
// and a dictionary or structure that cannot be found reports its error
// (45, 46) and answers -1.
int ibfHasField(ScriptSymbol* symbol, const char* name);

// The record procedures' ground.  The record buffer of a File variable
// (its table's, opened now) or a Record variable (bound now); the frame's
// table when it is open (nothing opened); the table opened under another
// file name or accelerated (open mode -1) from now on; the frame's table
// detached; the variable's key number (the declared one until set; a set
// one goes to the open table too); the open table's file name, else the
// declared one; a Record variable pointed at a buffer it does not own;
// the declared structure name.
void* ibfRecordOf(ScriptSymbol* symbol, ScriptValue* instance);
BtStrucTable* ibfTableIfOpen(ScriptSymbol* symbol, ScriptValue* instance);
BtStrucTable* ibfFileOpenAs(ScriptSymbol* symbol, ScriptValue* instance, const char* fileName,
                            bool accelerated, bool raise);
void ibfFileDetach(ScriptSymbol* symbol, ScriptValue* instance);
int32_t ibfKeyNum(ScriptSymbol* symbol, ScriptValue* instance);
void ibfSetKeyNum(ScriptSymbol* symbol, ScriptValue* instance, int32_t keyNum);
const char* ibfFileNameOf(ScriptSymbol* symbol, ScriptValue* instance);
bool ibfRecSetBuffer(ScriptSymbol* symbol, ScriptValue* instance, void* buffer);
std::string ibfStructName(ScriptSymbol* symbol);
// Fields: the index of a name (any case, in the code page of the running
// module), -1 when absent; the name of an index ("Нет_имени" when it has
// none); the field an argument of the current call names by index or name.
int32_t ibfFieldIndexByName(const BtStruct* s, const char* name);
const char* ibfFieldName(const BtStruct* s, int64_t index);
int32_t ibfFieldArg(const BtStruct* s, int32_t argIndex);
// The creation specification of an open table (its statistics record),
// and a new empty file at a path made from one (an existing file is
// replaced).
bool ibfFileSpec(BtTable* table, std::vector<uint8_t>* spec);
bool ibfCreateFromSpec(BtDatabase* db, const char* path, std::vector<uint8_t>& spec);
// Runtime error code with a name (and a record-manager status), the run
// leaving to its trap.
[[noreturn]] void ibfRaise(int32_t code, const char* name);
[[noreturn]] void ibfRaiseStatus(int32_t code, const char* name, int32_t status);
// The variable's table made anew, empty, from the open table's
// specification: under the new name (completed with ".dbt" in the first
// data directory), else over its own file; the variable then opens the
// made file.  ibfFileOpenOrCreate opens the table (under a name, else the
// declared one) and makes it when it cannot; error 49 with raise when
// both fail.
bool ibfFileRecreate(ScriptSymbol* symbol, ScriptValue* instance, const char* newName);
bool ibfFileOpenOrCreate(ScriptSymbol* symbol, ScriptValue* instance, const char* name, bool raise);

// The record operations of a table for the record procedures and objects
// (ktlsysrec.cpp): statuses they expect answer false, others raise error
// 55 with the status text.  The open blob stream is closed first.
bool ibfRecNext(BtStrucTable* t, bool back);
bool ibfRecGetDirect(BtStrucTable* t, int32_t position);
int32_t ibfRecGetPos(BtStrucTable* t);
bool ibfRecWrite(BtStrucTable* t, bool update, int32_t length, bool strict);
bool ibfRecDelete(BtStrucTable* t, bool strict);
bool ibfRecGetByKey(BtStrucTable* t, BtrvOp op, int32_t firstArg);
int32_t ibfRecCount(BtStrucTable* t);
// The record procedures a TBFile answers as its methods (its object is
// argument 0 of the call).
void ibfProcNext();
void ibfProcPrev();
void ibfProcGetPos();
void ibfProcGetDirect();
void ibfProcInsert();
void ibfProcUpdate();
void ibfProcDelete();
void ibfProcGetEQ();
void ibfProcGetGE();
void ibfProcGetLE();
void ibfProcGetGT();
void ibfProcGetLT();
void ibfProcRewind();
void ibfProcNRecords();
void ibfProcGetVarSize();
void ibfProcFileName();
void ibfProcWriteBlob();
void ibfProcReadBlob();
void ibfProcRewindBlob();
void ibfProcClearBlob();
void ibfProcPackVarBuff();
void ibfProcUnPackVarBuff();
// The variable part of the table's record packed in place (the marker
// byte 0xFF and the LZW code, or 0 and the bytes as they are), or
// unpacked: the new length, the data length set to match; -1, the part
// untouched, when the packed or unpacked form does not fit its room or a
// code is damaged.
int32_t ktlPackVarBuff(BtTable* t, int32_t length);
int32_t ktlUnpackVarBuff(BtTable* t);

// The File variable's table counts as enlisted by a running transaction.
void ibfEnlist(ScriptSymbol* symbol, ScriptValue* instance, bool on);
bool ibfEnlisted(ScriptSymbol* symbol, ScriptValue* instance);

// The record of a script transaction (host messages 32, 33, 34, 57, 58,
// 163).
#pragma pack(push, 1)
struct TrnReq {
  ScriptSymbol* procedure;
  int32_t userWord;
  uint8_t running;
  int32_t lockMode;  // 400, or 300 with waiting locks; + 1000 concurrent
  int32_t dbFlags;   // the transaction database's flag word meanwhile
  int32_t endStatus;
  int32_t method[2];
  int16_t clientCode;
  int32_t lastStatus;
};
#pragma pack(pop)

// The thread's transaction state: depth (changed by delta, answered), the
// loop flag of LoopInTrn, the free flag of NeedFreeDB, the dictionary
// error flag of ShowDictError.
int32_t altDbTrnDepth(int32_t delta);
bool altDbLoopInTrn();
void altDbSetLoopInTrn(bool on);
void altDbSetNeedFree(bool on);
bool altDbShowDictErrors();
void altDbSetShowDictErrors(bool on);
// Every database drops the keep references of its cached structures.
void altDbDropKept();
// The flag and concurrent-lock words of from go to every database of the
// same client.
void altDbCopySettings(BtDatabase* from, BtDatabase* to);
void altDbCopySettingsAll(BtDatabase* from);

// The built-in module "sysdba" of the state (made once), and its
// registration into the current module, the database error class
// (ktldberror.h) and the record procedures (ktlsysrec.cpp) with it.
ScriptModule* ktlSysDbModule(ScriptThreadState* state);
void ktlSysDbRegister();
void ktlSysRecRegister();
