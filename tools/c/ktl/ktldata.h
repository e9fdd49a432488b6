// The data bindings of Array, TxtFile and DbfFile variables.
//
// ktlInstallDataBindings installs the binding table (ktlbind.h) and the
// instance types' handlers; File and Record variables still raise error
// 42 "... variable not supported".  An instance is made on the variable's
// first use and lives in its cell (the frame's for a local, the symbol's
// for a module's variable); clearing the cell frees it, closing its file.
//
// Array variables: a(i) reads element i (UNDEFINED, without growing, at or
// past the count and for a negative index) and a(i) = v writes it, growing
// the array to i + 1; a negative index written raises error 43.  The whole
// variable reads as an ARRAYREF; assigning an ARRAYREF or a TArray object
// copies its elements, anything else raises error 38.
//
// TxtFile variables: the file opens on first use, searched with ".txt"
// along the text directory list, else completed with ".txt" in its first
// directory; the encoding is the one given, else "TXT_ENCODE_OUT" (then
// "TXT_ENCODE_IN") for writing and appending, "TXT_ENCODE_IN" for reading;
// a module marked CPWIN keeps its texts in code page 1.  t(-1) is the
// current line, t(n) its field n (SetDelim's separators); t(-1) = s and
// t(0) = s replace the line.  A file that cannot be opened raises error 47
// with the path and the system's error number.
//
// DbfFile variables: the table opens on first use, searched with ".dbf"
// along the DBF directory list, writable when the declaration says NORMAL,
// WRITE or APPEND.  d.NAME (any case) and d(i) (from 0) are fields of the
// record buffer: D fields read as DATE, L as BOOL, N as DOUBLE, the others
// as STRING; writing casts and formats the value (ktldbf.h), a failed cast
// raising error 38.  A table that cannot be opened raises error 47 with
// the name and the engine's result.
//
// The directory lists (';'-separated) are the calling thread's; empty
// lists search the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ktl/ktldbf.h"
#include "ktl/ktlsymbol.h"
#include "ktl/ktlvalue.h"

void ktlInstallDataBindings();
void ktlSetDataDirs(const char* textDirs, const char* dbfDirs);
// A text file's path: searched with ".txt" along the text directories,
// else completed in the first.
std::string ktlTextFilePath(const char* name);

// Array instances.
struct ArrayVarInstance {
  int32_t refs;
  ScriptValue* cells;
  int32_t count;
  int32_t capacity;
};
// The instance of an Array variable's cell (made on first use).
ArrayVarInstance* iarrInstance(ScriptValue* cell);
void iarrFree(ArrayVarInstance* a);
void iarrAlloc(ArrayVarInstance* a, int32_t count);
void iarrResize(ArrayVarInstance* a, int32_t count);
void iarrSetElem(ArrayVarInstance* a, const ScriptValue* value, int32_t index);
void iarrGetElem(ArrayVarInstance* a, ScriptValue* out, int32_t index);
void iarrAssign(ArrayVarInstance* a, const ArrayVarInstance* source);
// The element count of an Array variable's instance cell (0 before use).
int32_t ktlArrayVarSize(const ScriptValue* cell);

// Text-file instances.
class TUniFile;
struct TxtVarInstance {
  int32_t refs;
  TUniFile* file;
  std::string line;  // the current line
  std::string path;
};
TxtVarInstance* itxtInstance(ScriptValue* cell);
// 1 when open, else the error number (after raising error 47 when asked).
int itxtOpen(ScriptSymbol* s, TxtVarInstance* t, const char* name, bool raise, const char* encoding,
             int32_t eolStyle);
// 0, or -1 at the end.
int itxtReadLine(ScriptSymbol* s, TxtVarInstance* t, int32_t maxLength);
int itxtWriteLine(ScriptSymbol* s, TxtVarInstance* t, const char* text, int32_t length, bool flush);
bool itxtRewind(TxtVarInstance* t);
bool itxtFlush(TxtVarInstance* t);
void itxtClose(TxtVarInstance* t);
void itxtGetField(ScriptSymbol* s, TxtVarInstance* t, ScriptValue* out, int32_t index);
void itxtSetField(ScriptSymbol* s, TxtVarInstance* t, ScriptValue* value, int32_t index);
void itxtSetDelims(const char* separators, bool exact, bool keep);
// Field index of line (the separators and flags of the thread).
std::string itxtSplitField(const char* line, int32_t index);

// DBF instances.
struct DbfVarInstance {
  int32_t refs;
  DbfTable* table;
  uint32_t current;
  std::string record;
  int lastResult;
  bool writable;
  uint32_t remembered;
  uint32_t serial;
  std::string path;
  // Field indexes of the member selectors met on the open table, with the
  // name's address to tell a selector from a later one at its address.
  std::unordered_map<const void*, std::pair<const char*, int>> fieldsSeen;
};
DbfVarInstance* idbfInstance(ScriptValue* cell);
bool idbfOpen(ScriptSymbol* s, DbfVarInstance* d, const char* name, bool raise);
void idbfClose(DbfVarInstance* d);
void idbfGetField(ScriptSymbol* s, DbfVarInstance* d, ScriptValue* out, int index);
void idbfSetField(ScriptSymbol* s, DbfVarInstance* d, ScriptValue* value, int index, bool raise);
int idbfFieldIndex(DbfVarInstance* d, const char* name);
// The record procedures' ground: the next or previous record that is not
// deleted (false past the ends, the current record then 0), record n (0:
// the remembered one), an append of the record buffer, a rewrite and a
// deletion mark of the current record.
bool idbfNext(DbfVarInstance* d);
bool idbfPrev(DbfVarInstance* d);
bool idbfGetDirect(DbfVarInstance* d, uint32_t n);
bool idbfInsert(DbfVarInstance* d);
bool idbfUpdate(DbfVarInstance* d);
bool idbfDelete(DbfVarInstance* d);
void idbfClearRecord(DbfVarInstance* d);
// GetPos: the current record, remembered for GetDirect(0); Rewind: no
// current record; the record count (-1 on failure).
uint32_t idbfGetPos(DbfVarInstance* d);
void idbfRewind(DbfVarInstance* d);
int64_t idbfRecords(DbfVarInstance* d);
// The fields of the source's record buffer into the destination's, cleared
// first, by name (any case) through the fields' values: the fields without
// a namesake stay blank, a value that does not convert leaves its field
// blank.
void idbfCopy(ScriptSymbol* ds, DbfVarInstance* dst, ScriptSymbol* ss, DbfVarInstance* src);

// Tables from dictionary structures: the DBF field list of a structure
// (names cut to 10 characters and upper-cased; N 5 for type 0, N 9 for 1,
// N 15.4 for 2 and 3, N 20.4 for 4 to 6 and 14 to 17, C of the size - 1
// for 7, 8 and 18, D for 9, N 6 for 10 and 11, C 1 for 12, N 3 for 13, C
// 10 for the others), and a new table of the structure named in the
// database, completed with ".dbf" in the DBF directory list.  A failure
// with raise set raises error 49 with the path.
struct BtStruct;
struct BtDatabase;
std::vector<DbfFieldDesc> idbfFieldsOf(const BtStruct* s);
bool idbfCreateFromStruct(BtDatabase* db, const char* structName, const char* fileName, bool raise);
// An empty table of the variable's fields under a new name (completed
// with ".dbf" in the DBF directory list), which the variable then opens.
bool idbfClone(ScriptSymbol* s, DbfVarInstance* d, const char* newName, bool raise);
