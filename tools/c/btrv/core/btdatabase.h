// Databases of the record-access API: login and close, the dictionary
// read through the database's dictionary table, table files created from
// the dictionary, and the blob stream of a table.
//
// bshLoginEx4 (dictionary name, error procedure, allocator, release, owner,
// report flag, read-only flag, caller's error info, data directory, client
// slot, client identifier) makes the database record from the allocator
// (zero-filled by default) and clears the caller's 93-byte error info.  A
// failed allocation gives kind 0, code 1, "bshLoginEx4" there.  Slot -1 is
// the default client for a null name or "SQL$", else a client slot of the
// database's own; -2 takes the caller's 16-byte identifier.  The name
// "SQL$" (exactly) puts the database in SQL mode without a dictionary.
// Statuses 9, 4 and 5 are masked.  The owner name (at most 8 characters)
// is a password: it stays in the database record, is sent to the record
// manager only, and is wiped at close.  The dictionary is found in the
// data directory like any table file and opened read-only (-2) when asked;
// a failed open copies the error info (code 2 and the dictionary's name
// for a missing file), gives the own slot back and answers null.  The
// dictionary version is the 32-bit value at offset 18 of the record with
// letter byte 0 and name "VERSION" by key 1, 0 without it.
//
// btCloseDatabase frees the structures, closes the dictionary and gives
// back an own slot that is neither 0 nor 0xFFFE.
//
// Dictionary records are 87 bytes: 'f' by key 1 (letter, name of 13
// bytes), 'd' and 'k' of one file by key 2 (file identifier, letter,
// number from 0) until another file or letter, status 9 or 4.
// bshCreateFile builds the create buffer from the 'f' bytes 62-77 and the
// 'k' bytes 39-54: record length = sum of the field sizes, the key count,
// file flags with 0x400 (and 0x1200 when 0x10 is set), each segment's
// position = its field's offset + 1 and its key number in byte 14 (a 'k'
// byte 53 sets the counter), and the collating procedure's 265 bytes when
// a segment asks for an alternate sequence.  The file name defaults to the
// structure name with ".dbt" in the first data directory.  In SQL mode,
// and for a structure the dictionary lacks, -1.
//
// The blob stream is the engine of blobstream.h over the table's chunk
// operations (23 with key number -2, 53 with the table's key number, -1
// sent as 0; status 103 of a chunk read or a truncation counts as 0).
// btBlobOpen answers the database's status for a mode other than 0 to 2;
// btBlobClose 0 without a stream; read and write the bytes moved, 0 on any
// failure; seek, tell, size, attribute and truncate 0 or the status, -1
// without a stream, when it is closed, in write mode (seek) or beyond the
// size (seek).
//
// btBlobSetBuffSize is the per-table form of btSetBlobBuffSize: how many
// bytes of the table's variable-part room the blob stream moves in one
// chunk (at most the room the table was opened with, at least 1; 0 or
// less: the whole room).  The record buffer keeps its size, so a record
// read or written never loses bytes to it; an open stream first writes its
// pending bytes and keeps its position.  0, the status of that write, or -1
// without a stream.
#pragma once

#include <cstdint>

#include "btrv/core/btcore.h"

inline constexpr uint32_t kBshRecordLen = 87;

// One dictionary record in a list of BshStructRecs.
struct BshRec {
  RingLink link;
  BtDatabase* db;
  uint8_t bytes[kBshRecordLen];
};

// A structure's dictionary records: the 'f' record, its 'd' records in
// field-number order and its 'k' records in key-number order.
struct BshStructRecs {
  uint8_t file[kBshRecordLen];
  RingList fields;
  RingList keys;
};

#pragma pack(push, 1)
// What bshLoopTables hands its procedure for each 'f' record.
struct BshTableInfo {
  char name[20];
  int32_t id;
  int32_t flags;  // FS_Flags, sign-extended
  uint16_t maxVarLen;
  char contents[40];
};
#pragma pack(pop)
static_assert(sizeof(BshTableInfo) == 70);

// Non-zero stops the walk.
typedef int32_t (*BshLoopProc)(const BshTableInfo* info, intptr_t word);

BtDatabase* bshLoginEx4(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir, int16_t slot, const BtrvClientId* id);
// The simpler forms: slot -1 (-2 given to the first becomes -1), no
// identifier; the last two read-only.
BtDatabase* bshLoginEx3(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir, int16_t slot);
BtDatabase* bshLoginEx2(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                        const char* owner, uint8_t report, uint8_t readOnly, BtErrorInfo* info,
                        const char* dataDir);
BtDatabase* bshLoginEx(const char* name, uint8_t readOnly, BtErrorInfo* info);
BtDatabase* bshLoginAlloc(const char* name, BtErrorProc proc, BtAllocFn alloc, BtReleaseFn release,
                          const char* owner, uint8_t report, uint8_t readOnly);
BtDatabase* bshLogin(const char* name, BtErrorProc proc, const char* owner, uint8_t report);
BtDatabase* bshLoginInfo(const char* name, BtErrorProc proc, const char* owner, uint8_t report,
                         BtErrorInfo* info);

void btCloseDatabase(BtDatabase* db);
int32_t btSetBlobTypeRaw(BtDatabase* db, int32_t type);
int32_t btSetSqlMode(BtDatabase* db, uint8_t flag);
BtCollateFn btSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word);
int32_t btSetLockFlag(BtDatabase* db, int32_t bias);
BtErrorInfo* btGetErrorInfo(BtDatabase* db, int32_t* count);
int32_t btStopClient();
BtTable* btDictionaryTable(BtDatabase* db);
// The default collating procedure: 0xAC, "CASENSEN", then the upper-case
// form of each byte value in code page 0.
void btCollateNoCase(void* sequence265, int32_t word);

BshStructRecs* bshGetStruct(BtDatabase* db, const char* name);
void bshFreeStructRecs(BshStructRecs* recs, BtDatabase* db);
int32_t bshLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word);
int32_t bshCountTables(BtDatabase* db);
int32_t bshCreateFile(BtDatabase* db, const char* structName, const char* fileName);

int32_t btBlobOpen(BtTable* table, int32_t mode);
int32_t btBlobClose(BtTable* table);
int32_t btBlobRead(BtTable* table, void* to, int32_t length);
int32_t btBlobWrite(BtTable* table, const void* from, int32_t length);
int32_t btBlobSeek(BtTable* table, int32_t offset);
int32_t btBlobTell(BtTable* table, int32_t* offset);
int32_t btBlobSize(BtTable* table, int32_t* size);
int32_t btBlobSetAttr(BtTable* table, uint8_t attr);
int32_t btBlobTruncate(BtTable* table);
int32_t btBlobSetBuffSize(BtTable* table, int32_t size);
