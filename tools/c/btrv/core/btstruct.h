// Structures and dictionary-mode tables of a database.
//
// A BtStruct describes one record structure of the dictionary: its fields
// (type, size, offset as the running sum of the sizes, name, display view,
// comment), its key segments mapped onto the fields, and the primary key.
// It is one allocation from the database's allocator, reference-counted and
// kept in the database's structure list; only structures loaded from the
// dictionary are found by name (without case, code page 0).  Field names
// are looked up without case in code page 1 (StrucFieldIndexAnsi) or 0.
//
// StrucLoad_x numbers the segments: a key counter and a segment counter
// from 0; a 'k' byte 53 that is non-zero on a key's first segment fixes the
// key's number; a segment with flag 0x10 is followed by one of the same key.
// The primary key is the first key whose 'k' PrimaryKey byte is set, else
// the key of the first segment without the flags 0x001, 0x008 and 0x200,
// else -1.  A MaxVarLen of 0xFFFF stands for 61440.
//
// StrucCheckFile compares a structure with an open file and its stat: the
// light check (every open) fails only for a structure longer than the file
// (kind 1) or a structure key longer than the file's (kind 5); the full
// check fails for any difference of the two lengths and then for each
// segment the file lacks (kind 2), whose position or length differs (kind
// 3) or whose key type the field's type does not allow (kind 8), reporting
// but passing different key flags (6), key type (4) and a field size other
// than the segment's (7) unless the field is a longer STRING.  Each
// difference raises event 4 with a BtMismatch.  Answers 0 or -1.
//
// A dictionary-mode table (BtStrucTable) is a BtTable that knows its
// structure, whether it has a current record, and its field bindings.
// Writes and keyed gets first take the bound variables into the record;
// reads that succeed fill them and set the current-record flag; end of
// file on a fetch and tblReset clear it; a fetch without a current record reads the first
// (6) or last (7) record.  tblGetByKey builds the key from the record: for
// each segment of the table's key with a field, the smaller of segment and
// field size from the field, the position moved by the segment size;
// segments without a field add nothing.  Every table function answers -1
// for a null table unless said.
#pragma once

#include <cstdint>

#include "btrv/core/btcore.h"

struct BtStrucField {
  int32_t type;  // the dictionary's field type
  int32_t size;
  int32_t offset;
};
static_assert(sizeof(BtStrucField) == 12);

struct BtStrucSeg {
  uint16_t keyNum;
  uint16_t segNum;
  int16_t field;  // -1: the segment's field is not in the structure
  uint16_t size;
};
static_assert(sizeof(BtStrucSeg) == 8);

struct BtKeyAttr {
  uint16_t flags;
  uint8_t type;
  uint8_t nullValue;
};
static_assert(sizeof(BtKeyAttr) == 4);

#pragma pack(push, 1)
struct BtFieldView {
  uint16_t width;
  uint16_t scale;  // decimal places of a NUMERIC field
  uint8_t hidden;  // the 'd' ViewScrol byte is 0 or a blank
};
#pragma pack(pop)
static_assert(sizeof(BtFieldView) == 5);

struct BtStruct {
  char name[25];
  char owner[9];
  int32_t fieldCount;
  BtStrucField* fields;
  int32_t segCount;
  BtStrucSeg* segs;
  int16_t primaryKey;
  uint8_t blobKind;  // 0 fixed, 1 variable-length, 2 variable-length with a blob
  int32_t varRoom;
  BtKeyAttr* keyAttrs;
  BtFieldView* views;
  RingLink link;
  int32_t refCount;
  char* names;
  RingList tables;
  BtDatabase* db;
  char* fieldComments;
  char* fileComment;
  char* keyComments;
  uint8_t kept;
  uint8_t loaded;  // found by name
  // The structure library it came from (null for dictionary structures),
  // and the user-interface object linked to it.
  intptr_t library;
  void* uiLink;
};

struct BtStrucTable {
  BtTable table;
  RingLink link;
  BtStruct* strucP;
  uint8_t hasCurrent;
  RingList bindings;
};

struct BtKeySegIter {
  int32_t keyNum;
  const BtStrucSeg* current;
  const BtStrucSeg* end;
};

BtStruct* StrucLoad_x(BtDatabase* db, const char* name, bool withComments, bool keep);
BtStruct* StrucFind(BtDatabase* db, const char* name);
BtStruct* StrucGet(BtDatabase* db, const char* name, bool withComments, bool keep);
BtStruct* StrucGetByName(BtDatabase* db, const char* name);
BtStruct* StrucRelease(BtStruct* s);
void StrucListAdd(BtDatabase* db, BtStruct* s);
void StrucDropKept(BtDatabase* db);
void StrucFreeAll(BtDatabase* db);
int32_t StrucRecordLength(const BtStruct* s);
int32_t StrucMaxKeyLength(const BtStruct* s);
int32_t StrucFieldIndex(const BtStruct* s, const char* name, bool ansi);
int32_t StrucFieldIndexAnsi(const BtStruct* s, const char* name);
const char* StrucFieldName(const BtStruct* s, int32_t index);
const char* StrucFieldComment(const BtStruct* s, int32_t index);
const char* StrucKeyComment(const BtStruct* s, int32_t index);
int32_t StrucKeySegFirst(BtKeySegIter* it, const BtStruct* s, int32_t keyNum);
const BtStrucSeg* StrucKeySegNext(BtKeySegIter* it);
int32_t StrucKeySegFrom(BtKeySegIter* it, const BtStruct* s, const BtStrucSeg* seg);
int32_t StrucCheckFile(BtMismatch* m, BtTable* table, const BtStruct* s, const void* stat,
                       bool full);
int32_t StrucCheckFileFull(BtMismatch* m, BtTable* table, const BtStruct* s, const void* stat);
// Zero bytes; in SQL mode each 16-byte NUMERIC field then holds the number 0.
void StrucClearRecord(const BtStruct* s, void* record, int32_t length);

BtStrucTable* tblOpen(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                      const char* fileName);
BtStrucTable* tblOpenStruct(BtDatabase* db, BtStruct* s, int32_t mode, int32_t keyNum,
                            const char* fileName);
int32_t tblClose(BtStrucTable* t);
int32_t tblDetach(BtStrucTable* t);
int32_t tblFetch(BtStrucTable* t, BtrvOp op);
int32_t tblGetByKey(BtStrucTable* t, BtrvOp op);
int32_t tblGetOp(BtStrucTable* t, BtrvOp op);
int32_t tblGetDirect(BtStrucTable* t, int32_t position);
int32_t tblGetPos(BtStrucTable* t, int32_t* position);
int32_t tblWrite(BtStrucTable* t, BtrvOp op, int32_t length);
int32_t tblDelete(BtStrucTable* t);
int32_t tblReset(BtStrucTable* t);
// The key of the table's key number from the record into the key buffer.
void tblBuildKey(BtStrucTable* t);
