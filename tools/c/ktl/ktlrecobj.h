// Record objects of scripts: TRecHandler, a record buffer laid out by a
// dictionary structure ("Container of fields"), and TBFile, a record
// handler over an open table of the record manager.
//
// TRecHandler(table [, dictionary] [, source [, index, offset, whole]]):
// the structure of the table name (without its ".dbt") in the dictionary's
// database, a buffer of the source (SetRecordAddr's rules) or an owned
// zeroed one.  TBFile(table [, modes [, key [, file [, dictionary [, new
// file]]]]]): the mode letters, in any order and case, are A accelerated
// (open mode -1), B blob, C or P create the file when missing ('+' after
// them: even when it exists), E exclusive (-4), O empty an existing file by
// creating it again with its own specification (under the new file name
// when one is given, which the object takes whatever happens), R read-only
// (-2, the default), W normal (0).  A missing structure is error 46, a
// table that cannot be opened error 47 with the status, a file that cannot
// be made error 49 with its path.
//
// Members (names in any case): FldNumber, FldIndex(name), FldName(i),
// FldOffset(i or name), FldSize(i or name), RecSize, Clear,
// SetRecordAddr(source, index, offset, whole), GetFldInfo, GetKeyInfo,
// item(field index or name: its value; without one "Container of
// fields"); the properties rec (a TRecord over the object's record: its
// fields as properties), TblName, DicName, CnvMode; a
// TBFile adds the record procedures of "sysdba" as methods (Next ...
// RewindBlob, AddFilter and DropFilter answering false) and the
// properties KeyNum and OpenMode.
#pragma once

#include <cstdint>
#include <string>

#include "btrv/core/btstruct.h"

// Registers both classes with the current module.
void ktlRegisterRecObjects();
// The objects of the running thread let go their tables, structures and
// buffers (the run's end, before its databases close); they stay objects
// without a record.
void ktlRecObjReleaseAll();

// The record object behind an OBJECT (a TRecHandler or TBFile), else null.
void* ktlRecObjOf(void* object);
// Its structure, record buffer, table (null for a TRecHandler) and file
// name.
const BtStruct* ktlRecObjStruct(void* object);
void* ktlRecObjBuffer(void* object);
BtStrucTable* ktlRecObjTable(void* object);
const char* ktlRecObjFileName(void* object);
// Its table name and dictionary name (the thread's default one when it
// names none).
const char* ktlRecObjTblName(void* object);
std::string ktlRecObjDicName(void* object);
void ktlRecObjClear(void* object);
bool ktlRecObjNext(void* object, bool back);
// The object's buffer becomes the address (owned or not).
bool ktlRecObjSetBuffer(void* object, void* address, bool owned);
// SetRecordAddr with its arguments from position first on.
bool ktlRecObjSetRecordAddr(void* object, int32_t first);
