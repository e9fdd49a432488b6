// The record-access core: databases, plain tables, the operation wrapper
// and the error events a database reports to its error procedure.
//
// A database keeps the last status, the last operation (without lock bias)
// and the table it concerned; every operation stores its status there and
// returns it.  A non-zero status raises event 0 unless the report flag is 0
// or the status (0 to 200) is in the database's mask.  A database and its
// tables belong to one thread at a time; the core takes no lock.
//
// btDoOp (op, table, bias) sends one operation of the table through
// btrvCallEx with the database's client: its position block, record
// buffer, data length, key buffer and key length; key number -1 goes as 0.
// Tables take key numbers -1 to 118 (the record manager's limit); any
// other answers 6 without a call.  Statuses 84 and 85 are tried again
// after event 2 with a pointer to OPSLEEPTIME until OPREPCOUNT tries are
// made (0 or less: without end).  Status 22 counts as 0 for a table with a
// blob state whose data length reaches the fixed length.  After each call
// the host hears message 112 with the operation record (ktl/ktlhost.h).
//
// btGet: a zero bias takes the database's lock bias, or inside a
// concurrent transaction the transaction's unless the table's open mode
// byte or the lock override is set; with key number -1, 6, 7, 12 and 13
// become 24, 35, 33 and 34, sent with key number 0; 23 puts the saved
// position in the first 4 bytes of the record buffer and restores them
// when it fails; the data length is the fixed length with a blob state,
// else the record buffer size.  btGetDirect: a non-zero position becomes
// the saved position, then get direct (23) as btGet does it.
// btGetPosition: 22 into a buffer of its own (the record stays), the
// position kept as the saved position and handed out.  btWrite: with a
// blob state an update writes the fixed part only as one chunk (53) and an
// insert starts a fresh tail header after it (length 14); with the
// no-current-change flag the call uses key number 0; a length of 0 or
// more makes the data length fixed length + length, -1 keeps it.
// btUnlock: 27 with its own key number; -1 sends the position (4 bytes).
// btSetOwner: 29 with the owner as data and key (9 bytes each), key
// number 1; in SQL mode 0 without a call.
//
// BtOpenFileEx finds the file as btDbtName does in the data directory (not
// found: 12, event 5 with the name, error info code 2), opens it with the
// owner as data and the name as key and the open mode as key number, stats
// it and sizes the table: record length (unsigned 16 bits) as fixed
// length, record buffer size and data length, plus the variable-part room
// (0 counts as 1024, at most 65535 in all) for variable-length files; the
// key length is the longest key.  Found names longer than the table's
// name field answer 11.  A failed stat or allocation closes the file; an
// allocation failure raises event 3 "BtOpenFileEx".  btCloseTableFile
// frees the table whatever the close answers; a good close leaves the
// database's last status and operation as they were.
//
// Transactions: a mode above 1000 begins a concurrent transaction with lock
// bias mode - 1000: operation 1019 and that bias for later reads, or, when
// DSBLCNTRN is set, operation 19 + (mode - 1000) and no bias; other modes
// send 19 + mode.  A good begin adds one to the depth.  End (20) answered
// with -7 aborts (21) and answers -7; end and abort take one from the depth
// and clear the bias whatever their status.  The host hears 113, 114, 115.
//
// The owner name of a database is a password: it goes to the record
// manager only and is never copied into error info, texts or traces.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "btrv/blobstream.h"
#include "btrv/btrvcall.h"
#include "lists/ringlist.h"

struct BtDatabase;
struct BtTable;

inline constexpr int32_t kBtEventStatus = 0;
inline constexpr int32_t kBtEventLockConflict = 1;
inline constexpr int32_t kBtEventRetry = 2;
inline constexpr int32_t kBtEventNoMemory = 3;
inline constexpr int32_t kBtEventMismatch = 4;
inline constexpr int32_t kBtEventNotFound = 5;
inline constexpr int32_t kBtEventBadType = 6;
inline constexpr int32_t kBtEventNoField = 7;

inline constexpr int32_t kBtMaxKeyNum = 118;
inline constexpr int32_t kBtMaxMaskedStatus = 200;

typedef int32_t (*BtErrorProc)(BtDatabase* db, int32_t event, void* data);
typedef void* (*BtAllocFn)(size_t bytes);
typedef void (*BtReleaseFn)(void* p);
typedef void (*BtCollateFn)(void* sequence265, int32_t word);

#pragma pack(push, 1)
// The last reported error, as handed out and copied at a failed login.
struct BtErrorInfo {
  int32_t kind;  // 1 status error (event 0), 0 the other events
  int32_t code;  // the status; else 1 memory, 2 not found, 3 field, 4 type, 5 mismatch
  int32_t op;    // the operation of a status error
  char text[80];
  uint8_t sqlMode;
};
#pragma pack(pop)
static_assert(sizeof(BtErrorInfo) == 93);

// Statuses 0 to 200.
struct BtStatusMask {
  uint8_t bits[(kBtMaxMaskedStatus + 8) / 8];
};

// What structure and file disagree on (data of event 4): kind 1 record
// length, 2 key segment missing in the file, 3 segment position or length,
// 4 key type, 5 key buffer length, 6 key flags, 7 segment length against
// field size, 8 key type not allowed for the field type.
struct BtMismatch {
  int32_t kind;
  BtTable* table;
  int32_t keyNum, segment, fieldOffset, positionFound;
  int32_t expectedLen, foundLen, expectedType, foundType, expectedFlags, foundFlags;
};

// The blob stream of a table of variable-length records opened with a
// blob: the engine's state over the record buffer's variable part, closed
// at open (btdatabase.h).
using BtBlobState = BtrvBlobState;

struct BtDatabase {
  BtErrorProc errorProc;
  BtAllocFn alloc;
  BtReleaseFn release;
  int32_t blobRoom;  // variable-part room; 0 means 1024 while a table opens
  BtTable* current;
  int32_t lastStatus;
  int32_t lastOp;
  const char* dataDir;  // the caller's, not copied
  RingList structs;
  BtTable* dictTable;
  uint8_t blobType;
  uint8_t noCurrencyChange;
  int32_t lockBias;
  uint8_t lockOverride;
  BtStatusMask mask;
  char owner[9];
  uint8_t reportErrors;
  BtCollateFn collate;
  int32_t collateWord;
  BtErrorInfo errorInfo;
  uint8_t convMode;
  uint16_t dictVersion;
  uint8_t sqlMode;
  uint8_t ownSlot;
  uint16_t slot;
  BtrvClientId clientId;
  int32_t hostFlags;  // the script bindings' word; not read here
  int32_t trnLockBias;
  int32_t trnDepth;
};

// The name comes first: a table pointer is also a pointer to its name.
struct BtTable {
  char name[PATH_MAX];
  uint8_t pos[128];
  int32_t keyNum;
  void* record;
  void* key;
  int32_t recordSize;
  int32_t fixedLen;
  uint32_t dataLen;
  int32_t savedPos;
  int32_t keyLen;
  BtBlobState* blob;
  BtDatabase* db;
  uint8_t openMode;
};

// The default error procedure: event 1 makes a status of 0 85, event 2
// sleeps the given milliseconds (500 for null), 3 sets -1, 4 sets -2, 5
// sets 12, 6 and 7 set -3; answers the database's status.
int32_t btDefaultErrorProc(BtDatabase* db, int32_t event, void* data);
// The sleep of event 2: the milliseconds ms points to, 500 for null.
void btRetrySleep(const void* ms);
// Sets the database to its defaults: the default procedure, zero-filled
// allocation and its release, the report flag on, dictionary version 1,
// the default client, an empty structure list; everything else zero.
void btInitDatabase(BtDatabase* db);
// The default allocator (zero-filled) and its release.
void* btDefaultAlloc(size_t bytes);
void btDefaultRelease(void* p);

int32_t btReportError(BtDatabase* db, int32_t event, void* data);
bool btErrorDialogOff(BtDatabase* db, int32_t status);
bool btErrorDialogOn(BtDatabase* db, int32_t status);
void btErrorDialogAllOn(BtDatabase* db);
void btMaskClear(BtStatusMask* mask);
void btMaskSet(BtStatusMask* mask, int32_t status);
bool btMaskTest(const BtStatusMask* mask, int32_t status);
bool btMaskTestDb(const BtDatabase* db, int32_t status);
int32_t btGetLastError(const BtDatabase* db, BtTable** table, int32_t* op);
void btSetBlobBuffSize(BtDatabase* db, int32_t bytes);
#ifndef KT_ISAMGATE
BtrvPreHook btSetPreHook(BtrvPreHook hook);
BtrvPostHook btSetPostHook(BtrvPostHook hook);
#endif
// "Bad buffer length in %s" (kind 1), "Bad key buffer length in %s" (5),
// "Bad key %d in %s" (others), cut to 79 characters.
void btCheckText(const BtMismatch* mismatch, char out[80]);
// Finds name (default ".dbt") along the list with ktlFindFileHost; 1 with
// the name as found in out, 0 when not found or when it does not fit.
int btDbtName(char out[PATH_MAX], const char* name, const char* dirList, int tryPlainName);

int32_t btBeginTransaction(BtDatabase* db, int32_t mode);
int32_t btEndTransaction(BtDatabase* db);
int32_t btAbortTransaction(BtDatabase* db);

int32_t btCreateTableFile(BtDatabase* db, const char* name, void* spec, uint32_t specLen);
int32_t btCreateFileStandalone(void* table, void* spec, uint32_t* specLen);

BtTable* BtOpenFileEx(BtDatabase* db, size_t objectSize, const char* name, const char* owner,
                      int32_t mode, bool blobWanted, void** stat);
BtTable* btOpenTableFile(BtDatabase* db, const char* name, const char* owner, int32_t mode);
int32_t btCloseTableFile(BtTable* table);
// The statistics record BtStatus hands out (the database's allocation).
inline constexpr uint32_t kBtStatBytes = 2185;
int32_t BtStatus(BtTable* table, void** buffer);
int32_t btStatusOf(BtTable* table, void** buffer);
int32_t btNotifyOpen(const char* owner, const char* name, BtDatabase* db, BtTable* table,
                     int32_t mode);

int32_t btDoOp(BtrvOp op, BtTable* table, int32_t bias);
int32_t btGet(BtTable* table, BtrvOp op, int32_t bias);
int32_t btGetDirect(BtTable* table, int32_t position, int32_t bias);
int32_t btGetPosition(BtTable* table, int32_t* position);
int32_t btWrite(BtTable* table, BtrvOp op, int32_t length);
int32_t btDelete(BtTable* table);
int32_t btUnlock(BtTable* table, int32_t keyNum, int32_t position);
int32_t btSetOwner(BtTable* table, const char* owner);
