// File maintenance of the file layer: record counts, creation and empty
// re-creation, owners, unlocking, key statistics, the navigation state
// saved and restored, and whether a file exists.
//
// Every operation leaves its status in the calling thread's block, the
// file's name (the given name without a file) as the failure name when it
// fails, and one line in the operation log with the file's mode byte (0
// without a file).  Memory files answer 0 for counts (0 records), owners
// and unlocking.
//
// btrvRecordCount: stat (15), the count at offset 6 of the specification.
// The form with a key number, and btrvRecordCountBySetting, which takes
// its key number from GETRECCOUNT, count the same way: the stat counts the
// whole file whatever key is named.
// btrvSetOwner: the owner (at most 8 characters) goes as data and key
// buffer, the access mode as key number; it is never logged.
// btrvRecreateFile: opens the file read-only with the owner, stats it, closes
// it and creates the new name (the same when null) from that specification
// with key number 0, which replaces a file there: an empty copy.
// btrvCreate: create (14) from the caller's specification.
// btrvStatEx: stat into the caller's buffer, (segments + 1) x 16 bytes.
// btrvStatKeys: stat of an open position block into 2265 bytes: the fixed
// length, the buffer length (fixed length, plus the extra for a file of
// variable-length records, which also sets the variable flag), the number
// of key segments and the longest key.
// btrvUnlock: key number -1 unlocks the record at the position (4 bytes of
// data), other numbers (-2: all) send no data.
// btrvPushState keeps key buffers 2 and 3, the key length and number and
// both callbacks, and with withRecord the record and the saved position
// (taken first when takePosition is set); -1 when memory is short, with
// the file unchanged.  The forms without withRecord keep no record.
// btrvPopState puts them back and, with withRecord,
// reads the saved record again (or clears the saved position when it was
// 0) and restores the record bytes; -1 on an empty stack.
// btrvCreateFromDict: creates the file from a dictionary structure: the
// structure's record length, page size and file flags, one key per run of
// segments ending without the continuation flag, each segment at its
// field's offset + 1 with its length, flags, type and null value, and the
// collating sequence "CASENSEN" (upper case of the OEM code page) when a
// segment asks for one; key number 0 replaces a file there.  The structure
// is read from the named dictionary file, or through the dictionary
// manager's list when none is named.  An empty file name answers 11, a
// structure not found -12, more segments than a specification holds 26,
// all without a call; a failure leaves the structure name as the failure
// name.
// btrvFillKeyLimits fills a buffer with the lowest (limit below 0) or
// highest (above 0) value of the key through the structure of the file's
// name (btrv/dict/dict.h, dictKeyLimits).  Without a buffer it takes the
// record for a negative key number, else key buffer 2, 1 or 3 by the
// limit's sign; without a length (null or -1) the buffer length for a
// negative key number, else the key length, and the length used goes back
// through the pointer.  Limit 0, a structure not found and memory files
// give a cleared buffer.  Answers 0 or dictKeyLimits' answer.
// btrvGetKeySegments describes the segments of the file's current key from
// its structure: alias "t", the structure's name as table, the field's
// name, the descending flag and the field's place in the data buffer, in
// one allocation freed by btrvFreeKeySegments.  Answers the number of
// segments; 0 and a null description for a negative key number, a
// structure not found or a key without segments; -1 when memory is short.
// btrvPathExists: a "btrv:" name (any case) exists when it opens read-only
// (mode -2, key number -1), without asking the file system; any other name
// when the system can reach it.  btrvCanOpen: 1 when a non-empty name
// opens read-only.
#pragma once

#include <cstdint>

struct BtrvFile;
struct BtrvState;

// The top of a stack of saved states; null when empty.
typedef BtrvState* BtrvStateStack;

int32_t btrvRecordCount(BtrvFile* file, uint32_t* count);
int32_t btrvRecordCount(BtrvFile* file, uint32_t* count, int32_t keyNum);
int32_t btrvRecordCountBySetting(BtrvFile* file, uint32_t* count);
int32_t btrvSetOwner(BtrvFile* file, const char* owner, int32_t accessMode);
int32_t btrvRecreateFile(const char* name, const char* newName, const char* owner);
int32_t btrvCreate(const char* name, void* spec, uint32_t* dataLen, int32_t keyNum);
int32_t btrvStatEx(BtrvFile* file, void* buffer, int32_t segments);
int32_t btrvStatKeys(int32_t* fixedLen, uint32_t* bufLen, int32_t* segments, void* pos,
                     uint16_t slot, uint32_t* longestKey, uint8_t* variableFlag, uint32_t extra);
int32_t btrvUnlock(BtrvFile* file, int32_t keyNum, int32_t position);
int32_t btrvPushState(BtrvStateStack* stack, BtrvFile* file, int withRecord, int takePosition);
int32_t btrvPushState(BtrvStateStack* stack, BtrvFile* file);
int32_t btrvPopState(BtrvStateStack* stack, BtrvFile* file, int withRecord);
int32_t btrvPopState(BtrvStateStack* stack, BtrvFile* file);
struct BtrvKeyLimits {
  BtrvFile* file;
  void* buffer;     // null: the file's buffer for the key and limit
  int32_t* length;  // null or -1: the buffer's length; the length used
  int32_t keyNum;
  int32_t limit;  // below 0 lowest, above 0 highest, 0 cleared
};

struct BtrvKeySegment {
  const char* alias;
  const char* table;
  const char* field;
  uint8_t descending;
  void* value;  // the field's bytes in the file's data buffer
};

struct BtrvKeyPath {
  BtrvKeySegment* items;
  int32_t count;
  int32_t zero;
};

int32_t btrvCreateFromDict(const char* structName, const char* dictionary, const char* fileName);
int32_t btrvFillKeyLimits(const BtrvKeyLimits* request);
int32_t btrvGetKeySegments(BtrvFile* file, BtrvKeyPath** path);
void btrvFreeKeySegments(BtrvKeyPath* path);
int btrvPathExists(const char* name);
int btrvCanOpen(const char* name);

// The entries of an SQL back end, which this system does not have: no
// file is an SQL file, none has an SQL order or a back end (kind 0), no
// client is switched; there are no connection or environment handles; a
// script recordset object has no recordset, and attaching one answers 1;
// preparing a mass operation answers 0 and completing it does nothing.
int btrvIsSqlFile(const BtrvFile* file);
int32_t btrvGetSqlOrder(const BtrvFile* file, void** description);
void btrvFreeSqlOrder(void* description);
int32_t btrvSwitchClient(uint16_t slot);
int32_t btrvSqlKind(const BtrvFile* file);
int btrvHasSqlBackEnd(const BtrvFile* file);
void* btrvSqlConnection();
void* btrvSqlEnvironment();
void* btrvScriptRecordset(void* object);
int btrvAttachScriptRecordset(void* object, void* recordset);
int32_t btrvPrepareMassOp(BtrvFile* file);
void btrvFinishMassOp(BtrvFile* file);
