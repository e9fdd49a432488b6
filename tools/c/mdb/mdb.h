// The memory database: records of a record-manager layout held in process
// memory, ordered on up to 25 keys, reached through cursors with the same
// operations and statuses as a record-manager file.
//
// Templates.  mdbTemplateNew makes an empty layout (autoincrement field -1,
// step +1); mdbTemplateAddField appends a field (offset -1: after the
// previous one), growing the record length and the maximum record length
// to its end; a type 8 field is the autoincrement field (a second one -4).
// mdbTemplateSetAutoInc makes a type 1 or 8 field the autoincrement field
// (-5 out of range or another type, -4 when one is set).  mdbTemplateAddKey
// answers a new key record (null at 25 keys or without memory);
// mdbTemplateAddSegment answers 0, or -2 at 25 segments.  Allocation
// failures answer -1.
//
// Field types and their order: 1 integer (signed, lengths 1, 2, 4; others
// as 2), 2 floating point (4, 8, 10 bytes; others as 3), 3 money (8 and 10
// bytes as money; others by the first byte), 4 character (first byte), 5
// string (bytes up to a zero byte), 6 date and 7 time (unsigned), 8
// autoincrement (as 1), 9 numeric (the 8-byte money value as a decimal);
// any other type compares equal.  A key compares segment by segment, a
// descending segment negated.
//
// Order of a key list: a new record goes before the first record not
// flagged deleted that is strictly greater, so equal keys keep their
// insertion order; deleted-flagged records stay in the lists but anchor
// nothing.  Each list carries an ordered index of its records that are not
// flagged deleted, so lookups, uniqueness checks and insertions cost
// O(log n) and give what a scan of the list would give.
//
// Records carry flags (kMdbChanged, kMdbDeleted, kMdbInFile,
// kMdbHasBefore, kMdbAutoGiven, kMdbSynced), their data, a before-image
// (with kMdbHasBefore), an identifier counted from 1 per recordset and
// never reused, and a user word owned through the callbacks that free it.
//
// Cursor operations answer record-manager statuses: 4 not found, 5
// duplicate, 6 bad key number, 8 no current record, 9 end, 22 length; -1
// no memory.  Next and previous skip deleted-flagged records unless the
// cursor includes them; without a current record they continue from the
// neighbours a delete left (8 when there are none).  Deleting a record
// that exists in the file (kMdbInFile), with deleted records not included,
// only flags it; otherwise it is unlinked and freed.
//
// mdbBtrvCall serves the record manager's base operations on a cursor (2
// insert, 3 update, 4 delete, 5/55 equal, 6 next, 7 previous, 8/58
// greater, 9/59 greater or equal, 10/60 less, 11/61 less or equal, 12/62
// first, 13/63 last, 23 by identifier in the first 4 bytes, 56 and 57 next
// and previous with another key value); any other operation answers 0 and
// changes nothing.  Gets by key take the key buffer into the record first;
// successes copy the current key back out; key-only forms and every
// failure leave the record buffer as it was.
//
// Every operation writes one line to the "MdbOp" trace channel (mdbtrace.h);
// a recordset and its cursors are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kMdbMaxKeys = 25;
inline constexpr uint32_t kMdbMaxSegments = 25;

enum : int32_t {
  kMdbTypeInteger = 1,
  kMdbTypeFloat = 2,
  kMdbTypeMoney = 3,
  kMdbTypeChar = 4,
  kMdbTypeString = 5,
  kMdbTypeDate = 6,
  kMdbTypeTime = 7,
  kMdbTypeAutoInc = 8,
  kMdbTypeNumeric = 9,
  kMdbTypeNone = 255,
};

enum : uint32_t {
  kMdbChanged = 1,
  kMdbDeleted = 2,
  kMdbInFile = 4,
  kMdbHasBefore = 8,
  kMdbAutoGiven = 16,
  kMdbSynced = 32,
};

inline constexpr uint32_t kMdbKeyUnique = 1;
inline constexpr uint32_t kMdbSegDescending = 1;

struct MdbField {
  int32_t type;
  int32_t offset;
  int32_t length;
};

struct MdbSegment {
  uint32_t flags;
  uint32_t field;
};

struct MdbKey {
  uint32_t flags;
  uint32_t segCount;
  MdbSegment segments[kMdbMaxSegments];
};

struct MdbTemplate {
  uint32_t recordLen;
  uint32_t fieldCount;
  MdbField* fields;
  uint32_t keyCount;
  MdbKey* keys[kMdbMaxKeys];
  char* fieldNames;  // the names one after another, each terminated
  uint32_t namesLen;
  char* structName;
  uint32_t maxRecordLen;
  int32_t autoIncField;
  int32_t autoIncStep;
  int32_t dictFlag;  // kept for the dictionary's caller, read by nothing
};

struct MdbRecord;
struct MdbRecordset;

struct MdbCursor {
  MdbRecordset* rs;
  int32_t keyNum;
  MdbRecord* current;
  MdbRecord* prev;  // neighbours left by a delete; kMdbEnd when none exists
  MdbRecord* next;
  MdbRecord* prevDistinct;
  MdbRecord* nextDistinct;
  unsigned char* buffer;
  uint32_t dataLen;
  int includeDeleted;
};

// Frees a record's user word.
typedef void (*MdbUserFree)(void* user);
// Frees a recordset's binding.
typedef void (*MdbBindingFree)(void* binding);

MdbTemplate* mdbTemplateNew(uint32_t recordLen);
MdbTemplate* mdbTemplateNew(uint32_t recordLen, uint32_t maxRecordLen);
MdbTemplate* mdbTemplateNew(uint32_t recordLen, uint32_t maxRecordLen, const char* structName);
void mdbTemplateFree(MdbTemplate* t);
int32_t mdbTemplateAddField(MdbTemplate* t, const char* name, int32_t type, int32_t length,
                            int32_t offset);
int32_t mdbTemplateSetAutoInc(MdbTemplate* t, int32_t field);
MdbKey* mdbTemplateAddKey(MdbTemplate* t, uint32_t flags);
int32_t mdbTemplateAddSegment(MdbKey* key, uint32_t field, uint32_t flags);
// The name of field i ("(none)" for one given without a name).
const char* mdbFieldName(const MdbTemplate* t, uint32_t field);
// The sum of the field lengths of the longest key.
uint32_t mdbLongestKey(const MdbTemplate* t);

MdbRecordset* mdbCreateRecordsetEx(MdbTemplate* t, void* binding);
int32_t mdbClearRecordsetEx(MdbRecordset* rs, MdbUserFree freeUser);
int32_t mdbDeleteRecordsetEx(MdbRecordset* rs, MdbUserFree freeUser, MdbBindingFree freeBinding);
MdbTemplate* mdbRecordsetTemplate(const MdbRecordset* rs);
void* mdbRecordsetBinding(const MdbRecordset* rs);
void mdbSetRecordsetBinding(MdbRecordset* rs, void* binding);
void mdbSetOwnsTemplate(MdbRecordset* rs, bool owns);
// The memory file that serves the recordset (set by the file cache).
void* mdbRecordsetFile(const MdbRecordset* rs);
void mdbSetRecordsetFile(MdbRecordset* rs, void* file);
size_t mdbRecordCount(const MdbRecordset* rs);

MdbCursor* mdbCursorNew(MdbRecordset* rs);
void mdbCursorFree(MdbCursor* c);
int mdbSetIncludeDeleted(MdbCursor* c, int include);
int32_t mdbSetKeyNum(MdbCursor* c, int32_t key);

int32_t mdbFirst(MdbCursor* c);
int32_t mdbLast(MdbCursor* c);
int32_t mdbNextEx(MdbCursor* c, bool distinct);
int32_t mdbPrevEx(MdbCursor* c, bool distinct);
int32_t mdbGetEQ(MdbCursor* c);
int32_t mdbGetGT(MdbCursor* c);
int32_t mdbGetGE(MdbCursor* c);
int32_t mdbGetLT(MdbCursor* c);
int32_t mdbGetLE(MdbCursor* c);
int32_t mdbInsertEx(MdbCursor* c, uint32_t flags, void* user);
int32_t mdbUpdate(MdbCursor* c);
int32_t mdbDeleteEx(MdbCursor* c, MdbUserFree freeUser);
MdbRecord* mdbGetPos(MdbCursor* c);
int32_t mdbSetPos(MdbCursor* c, MdbRecord* rec);
int32_t mdbGetById(MdbCursor* c, int32_t id);
int32_t mdbCurrentId(const MdbCursor* c);
uint32_t mdbGetDataLen(const MdbCursor* c);
int32_t mdbSetDataLen(MdbCursor* c, uint32_t length);

int32_t mdbBtrvCall(int32_t op, MdbCursor* c, void* key, int32_t keyNum, uint32_t* dataLen);
int32_t mdbGetPosition(const MdbCursor* c, int32_t* position);
// toRecord: key buffer into the record buffer; else the record's key out.
void mdbKeyCopy(MdbCursor* c, void* key, bool toRecord);

// What the file cache reads and changes on a record.
uint32_t mdbRecordFlags(const MdbRecord* rec);
void mdbSetRecordFlags(MdbRecord* rec, uint32_t flags);
const unsigned char* mdbRecordData(const MdbRecord* rec, uint32_t* length);
const unsigned char* mdbRecordBefore(const MdbRecord* rec, uint32_t* length);
// Replaces the before-image by the record's data: 0, or -1 without memory.
int32_t mdbRenewBefore(MdbRecord* rec);
void* mdbRecordUser(const MdbRecord* rec);
void mdbSetRecordUser(MdbRecord* rec, void* user);
int32_t mdbRecordId(const MdbRecord* rec);
