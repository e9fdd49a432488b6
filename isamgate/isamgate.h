/* isamgate: the record-access API (the Bt functions) as a shared library,
 * libisamgate.so, for programs that are not built on the runtime.  C11 or
 * C++; plain C names, natural 64-bit types.
 *
 * Handles are the library's own; a caller only passes them back: a database
 * from one of the four opens, freed by BtCloseDataBase; a table from
 * BtOpenTable, freed by BtCloseTable; a structure from BtGetStructure,
 * released by BtFreeStructure; a binding from BtBindField.  Texts that the
 * library hands out belong to it and are neither changed nor freed.  The
 * library copies every text it is given, but for the data directory of a
 * database open, which it keeps by pointer: it must outlive the database.
 *
 * Calling order: open a database; optionally set its flags; get structures;
 * open tables (BtCreateTable or BtCreateTableEx first for a new file); bind
 * fields or use field indexes; position, read and change records, inside a
 * transaction when wanted; use the current record's blob; close the tables,
 * then the database; BtStopClient ends the process's record-manager client.
 * One database and its tables are used by one thread at a time.
 *
 * Statuses are the record manager's and the library's (BtErrorText gives
 * their texts).  A null handle, and a failure inside the library that would
 * otherwise end the caller, answer the function's failure value, given
 * below as "fails"; nothing is changed then.
 *
 * The record manager is loaded on the first call that needs it (by name,
 * beside this library); without it every such call answers status 20.  The
 * settings file "ktreq.ini" is not read: the request settings keep their
 * defaults (one try of an operation that meets a locked record, no-wait
 * locks, no optimistic locking).
 */
#ifndef ISAMGATE_H
#define ISAMGATE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ISAMGATE_API __attribute__((visibility("default")))
#else
#define ISAMGATE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BtDatabase BtDatabase;
typedef struct BtTable BtTable;
typedef struct BtStruct BtStruct;
typedef struct BtBinding BtBinding;

/* Inside the library its own definitions of these records are in scope;
 * they are the same bytes. */
#ifndef ISAMGATE_OWN_RECORDS
#pragma pack(push, 1)
/* The last reported error (93 bytes), as BtGetErrorInfo hands it out and a
 * failed open copies it into the caller's buffer. */
typedef struct BtErrorInfo {
  int32_t kind; /* 1 a status error, 0 another event */
  int32_t code; /* the status; else 1 memory, 2 not found, 3 field, 4 type, 5 mismatch */
  int32_t op;   /* the operation of a status error */
  char text[80];
  uint8_t sqlMode;
} BtErrorInfo;

/* What BtLoopTables hands its procedure for each table of the dictionary
 * (70 bytes). */
typedef struct BshTableInfo {
  char name[20];
  int32_t id;
  int32_t flags;
  uint16_t maxVarLen;
  char contents[40];
} BshTableInfo;
#pragma pack(pop)

/* A client identifier of 16 bytes. */
typedef struct BtrvClientId {
  uint8_t zero[12];
  uint8_t marker[2];
  uint8_t number[2];
} BtrvClientId;
#endif

/* The error procedure (database, event, data): event 0 a status error; its
 * answer is what the failing call answers. */
typedef int32_t (*BtErrorProc)(BtDatabase* db, int32_t event, void* data);
/* All memory of a database comes from these two when given. */
typedef void* (*BtAllocFn)(size_t bytes);
typedef void (*BtReleaseFn)(void* p);
/* Fills an alternate collating sequence of 265 bytes. */
typedef void (*BtCollateFn)(void* sequence265, int32_t word);
/* Non-zero stops BtLoopTables. */
typedef int32_t (*BshLoopProc)(const BshTableInfo* info, intptr_t word);

/* Databases.  The opens answer the database, or null with the caller's
 * error-information record filled (code 2: the dictionary was not found).
 * The name "SQL$" opens without a dictionary: tables are then files.
 * Client slot: -1 choose one, 0 the default client, 1 to 1024 that slot,
 * -2 the identifier given.  The owner name is a password. */
ISAMGATE_API BtDatabase* BtOpenDataBaseSimple(const char* dict, const char* dataDir,
                                              int32_t readOnly, BtErrorInfo* info);
ISAMGATE_API BtDatabase* BtOpenDataBaseSimpleClntID(const char* dict, const char* dataDir,
                                                    int32_t readOnly, BtErrorInfo* info,
                                                    int32_t slot, const BtrvClientId* id);
ISAMGATE_API BtDatabase* BtOpenDataBaseEx2(const char* dict, const char* dataDir, BtErrorProc proc,
                                           BtAllocFn alloc, BtReleaseFn release, const char* owner,
                                           int32_t report, int32_t readOnly, BtErrorInfo* info,
                                           intptr_t unused);
ISAMGATE_API BtDatabase* BtOpenDataBaseEx3(const char* dict, const char* dataDir, BtErrorProc proc,
                                           BtAllocFn alloc, BtReleaseFn release, const char* owner,
                                           int32_t report, int32_t readOnly, BtErrorInfo* info,
                                           int32_t slot, const BtrvClientId* id);
ISAMGATE_API void BtCloseDataBase(BtDatabase* db);
/* Fails: null. */
ISAMGATE_API BtErrorInfo* BtGetErrorInfo(BtDatabase* db, int32_t* count);
/* Fails: 0. */
ISAMGATE_API int32_t BtGetLastError(BtDatabase* db);
/* Flag non-zero lets the status reach the error procedure again, 0 masks
 * it; statuses above 200 are ignored.  Answers 1; fails: 0. */
ISAMGATE_API int32_t BtErrorDialog(BtDatabase* db, int32_t status, int32_t flag);
/* Answer the previous value; fail: null, -1 and 0. */
ISAMGATE_API BtCollateFn BtSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word);
ISAMGATE_API int32_t BtSetBlobType(BtDatabase* db, int32_t type);
ISAMGATE_API int32_t BtSetCnvMode(BtDatabase* db, int32_t mode);
/* Answer the database; fail: null. */
ISAMGATE_API BtDatabase* BtSetBlobBuffSize(BtDatabase* db, int32_t bytes);
ISAMGATE_API BtDatabase* BtSetLockFlag(BtDatabase* db, int32_t bias);
ISAMGATE_API BtDatabase* BtSetNoCurChangeFlag(BtDatabase* db, int32_t flag);
/* Statuses; fail: -1. */
ISAMGATE_API int32_t BtBeginTransaction(BtDatabase* db, int32_t mode);
ISAMGATE_API int32_t BtEndTransaction(BtDatabase* db);
ISAMGATE_API int32_t BtAbortTransaction(BtDatabase* db);
ISAMGATE_API int32_t BtStopClient(intptr_t unused);
ISAMGATE_API int32_t BtLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word);
ISAMGATE_API int32_t BtCreateTable(BtDatabase* db, const char* structName, const char* fileName);
ISAMGATE_API int32_t BtCreateTableEx(BtDatabase* db, const char* fileName, void* fileDef,
                                     int32_t length);
/* Fails: an empty text. */
ISAMGATE_API const char* BtErrorText(int32_t status);

/* Tables.  Open fails: null. */
ISAMGATE_API BtTable* BtOpenTable(BtDatabase* db, const char* structName, int32_t mode,
                                  int32_t keyNum, const char* fileName);
ISAMGATE_API void BtCloseTable(BtTable* t);
/* Statuses (9 at the end of the file); fail: -1. */
ISAMGATE_API int32_t BtFetchNext(BtTable* t);
ISAMGATE_API int32_t BtFetchPrev(BtTable* t);
ISAMGATE_API int32_t BtGetEQ(BtTable* t);
ISAMGATE_API int32_t BtGetGE(BtTable* t);
ISAMGATE_API int32_t BtGetLE(BtTable* t);
ISAMGATE_API int32_t BtGetGT(BtTable* t);
ISAMGATE_API int32_t BtGetLT(BtTable* t);
ISAMGATE_API int32_t BtUpdate(BtTable* t);
ISAMGATE_API int32_t BtInsert(BtTable* t);
ISAMGATE_API int32_t BtDelete(BtTable* t);
ISAMGATE_API int32_t BtGetPos(BtTable* t, int32_t* position);
ISAMGATE_API int32_t BtGetDirect(BtTable* t, int32_t position);
ISAMGATE_API int32_t BtUnlock(BtTable* t, int32_t keyNum, int32_t position);
ISAMGATE_API void BtReset(BtTable* t);
/* Does nothing; answers 0. */
ISAMGATE_API int32_t BtReleasePos(BtTable* t, int32_t position);
/* Key numbers -1 (physical order) to 118; answers the previous one, or 0
 * without a change for anything else; fails: 0. */
ISAMGATE_API int32_t BtChangeKeyPath(BtTable* t, int32_t keyNum);
/* Zero bytes over the record buffer. */
ISAMGATE_API void BtClearRecordBuff(BtTable* t);
/* The record buffer, its fixed length stored; the variable part and its
 * room (not for a table with a blob); fail: null and 0. */
ISAMGATE_API void* BtGetRecBuffer(BtTable* t, int32_t* length);
ISAMGATE_API void* BtGetVarlenInfo(BtTable* t, int32_t* size);
ISAMGATE_API int32_t BtGetVarlenSize(BtTable* t);
/* Answers the table; fails: null. */
ISAMGATE_API BtTable* BtSetVarlenSize(BtTable* t, int32_t size);

/* Fields.  Bind fails: null; unbind answers 0.  The others answer the field
 * index or the field's type, -1 for a failure and -2 for a null table. */
ISAMGATE_API BtBinding* BtBindField(BtTable* t, const char* name, void* var, int32_t type,
                                    int32_t length);
ISAMGATE_API int32_t BtUnbindField(BtTable* t, BtBinding* binding);
ISAMGATE_API int32_t BtUnbindAll(BtTable* t);
ISAMGATE_API int32_t BtGetFieldID(BtTable* t, const char* name);
ISAMGATE_API int32_t BtGetField(BtTable* t, int32_t index, void* buffer, int32_t type,
                                int32_t length);
ISAMGATE_API int32_t BtPutField(BtTable* t, int32_t index, const void* value, int32_t type);

/* Blobs of the current record: mode 0 read, 1 write, 2 both.  Statuses,
 * fail -1; read and write answer the bytes moved, fail 0. */
ISAMGATE_API int32_t BtOpenBlob(BtTable* t, int32_t mode);
ISAMGATE_API int32_t BtCloseBlob(BtTable* t);
ISAMGATE_API int32_t BtReadBlob(BtTable* t, void* buffer, int32_t length);
ISAMGATE_API int32_t BtWriteBlob(BtTable* t, const void* data, int32_t length);
ISAMGATE_API int32_t BtPosBlob(BtTable* t, int32_t offset);
ISAMGATE_API int32_t BtGetBlobSize(BtTable* t, int32_t* size);
ISAMGATE_API int32_t BtTruncateBlob(BtTable* t);

/* Structures.  BtFreeStructure answers the structure while references
 * remain, null once freed.  A field name is null for an index outside the
 * structure, a comment null for one outside its fields or segments; for a
 * null structure the name is null and the comments are empty texts. */
ISAMGATE_API BtStruct* BtGetStructure(BtDatabase* db, const char* name);
ISAMGATE_API BtStruct* BtFreeStructure(BtStruct* s);
ISAMGATE_API const char* BtStrGetFieldName(BtStruct* s, int32_t index);
ISAMGATE_API const char* BtStrGetComment(BtStruct* s, int32_t index);
ISAMGATE_API const char* BtStrGetKeyComment(BtStruct* s, int32_t index);
ISAMGATE_API const char* BtStrGetFileComment(BtStruct* s);

#ifdef __cplusplus
}
#endif

#endif
