// The record-access API: plain C names with natural 64-bit arguments, each
// a thin entry that checks its handle and calls the engine of btdatabase.h,
// btstruct.h or btfield.h.
//
// Handles: a database (BtDatabase*) from an open, freed by BtCloseDataBase;
// a table (BtTable*) from BtOpenTable, freed by BtCloseTable, always a
// dictionary-mode table underneath (in SQL mode without a structure, so the
// record and field functions answer as for a missing field); a structure
// from BtGetStructure, freed by BtFreeStructure; a binding from BtBindField.
// A null handle answers the value given below and does nothing.
//
// Every open sets blob type 1, so tables of files with variable-length
// records open with a blob stream unless blob type 0 is set first.  The
// simple opens take no owner, report flag 0, and an own client slot unless
// the name is "SQL$".  Owner names are passwords (btdatabase.h).
//
// BtChangeKeyPath takes key numbers -1 to 118 (the record manager's
// limit) and answers the previous one; anything else, and a null table,
// answers 0 and changes nothing.
//
// The shared library isamgate exports the 64 functions of
// BT_ISAMGATE_EXPORTS; BtOpenDataBaseEx and BtOpenDataBaseHost are for
// the console program only.  isamgate compiles the record-access library
// with KT_ISAMGATE defined: the functions then live in namespace btapi, and
// the library's own exports of the same names wrap them, so no exception
// reaches a C caller.
#pragma once

#include <cstdint>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btfield.h"
#include "btrv/core/btstruct.h"

#define BT_ISAMGATE_EXPORTS(X)                                                                     \
  X(BtAbortTransaction)                                                                            \
  X(BtBeginTransaction)                                                                            \
  X(BtBindField)                                                                                   \
  X(BtChangeKeyPath)                                                                               \
  X(BtClearRecordBuff) X(BtCloseBlob) X(BtCloseDataBase) X(BtCloseTable) X(BtCreateTable)          \
      X(BtCreateTableEx) X(BtDelete) X(BtEndTransaction) X(BtErrorDialog) X(BtErrorText)           \
          X(BtFetchNext) X(BtFetchPrev) X(BtFreeStructure) X(BtGetBlobSize) X(BtGetDirect)         \
              X(BtGetEQ) X(BtGetErrorInfo) X(BtGetField) X(BtGetFieldID) X(BtGetGE) X(BtGetGT)     \
                  X(BtGetLE) X(BtGetLT) X(BtGetLastError) X(BtGetPos) X(BtGetRecBuffer)            \
                      X(BtGetStructure) X(BtGetVarlenInfo) X(BtGetVarlenSize) X(BtInsert)          \
                          X(BtLoopTables) X(BtOpenBlob) X(BtOpenDataBaseEx2) X(BtOpenDataBaseEx3)  \
                              X(BtOpenDataBaseSimple) X(BtOpenDataBaseSimpleClntID) X(BtOpenTable) \
                                  X(BtPosBlob) X(BtPutField) X(BtReadBlob) X(BtReleasePos)         \
                                      X(BtReset) X(BtSetAltColProc) X(BtSetBlobBuffSize)           \
                                          X(BtSetBlobType) X(BtSetCnvMode) X(BtSetLockFlag)        \
                                              X(BtSetNoCurChangeFlag) X(BtSetVarlenSize)           \
                                                  X(BtStopClient) X(BtStrGetComment)               \
                                                      X(BtStrGetFieldName) X(BtStrGetFileComment)  \
                                                          X(BtStrGetKeyComment) X(BtTruncateBlob)  \
                                                              X(BtUnbindAll) X(BtUnbindField)      \
                                                                  X(BtUnlock) X(BtUpdate)          \
                                                                      X(BtWriteBlob)

#ifdef KT_ISAMGATE
#define BT_API_BEGIN namespace btapi {
#else
#define BT_API_BEGIN extern "C" {
#endif

BT_API_BEGIN

// Databases.
BtDatabase* BtOpenDataBaseSimple(const char* dict, const char* dataDir, int32_t readOnly,
                                 BtErrorInfo* info);
BtDatabase* BtOpenDataBaseSimpleClntID(const char* dict, const char* dataDir, int32_t readOnly,
                                       BtErrorInfo* info, int32_t slot, const BtrvClientId* id);
BtDatabase* BtOpenDataBaseEx2(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info, intptr_t unused);
BtDatabase* BtOpenDataBaseEx3(const char* dict, const char* dataDir, BtErrorProc proc,
                              BtAllocFn alloc, BtReleaseFn release, const char* owner,
                              int32_t report, int32_t readOnly, BtErrorInfo* info, int32_t slot,
                              const BtrvClientId* id);
#ifndef KT_ISAMGATE
BtDatabase* BtOpenDataBaseEx(const char* dict, const char* dataDir, BtErrorProc proc,
                             BtAllocFn alloc, BtReleaseFn release, const char* owner,
                             int32_t report, intptr_t unused);
BtDatabase* BtOpenDataBaseHost(const char* dict, const char* dataDir, const char* owner,
                               int32_t report);
#endif
void BtCloseDataBase(BtDatabase* db);
BtErrorInfo* BtGetErrorInfo(BtDatabase* db, int32_t* count);
int32_t BtGetLastError(BtDatabase* db);
int32_t BtErrorDialog(BtDatabase* db, int32_t status, int32_t flag);
BtCollateFn BtSetAltColProc(BtDatabase* db, BtCollateFn proc, int32_t word);
int32_t BtSetBlobType(BtDatabase* db, int32_t type);
BtDatabase* BtSetBlobBuffSize(BtDatabase* db, int32_t bytes);
BtDatabase* BtSetLockFlag(BtDatabase* db, int32_t bias);
BtDatabase* BtSetNoCurChangeFlag(BtDatabase* db, int32_t flag);
int32_t BtSetCnvMode(BtDatabase* db, int32_t mode);
int32_t BtBeginTransaction(BtDatabase* db, int32_t mode);
int32_t BtEndTransaction(BtDatabase* db);
int32_t BtAbortTransaction(BtDatabase* db);
int32_t BtStopClient(intptr_t unused);
const char* BtErrorText(int32_t status);
int32_t BtLoopTables(BtDatabase* db, BshLoopProc proc, intptr_t word);
int32_t BtCreateTable(BtDatabase* db, const char* structName, const char* fileName);
int32_t BtCreateTableEx(BtDatabase* db, const char* fileName, void* fileDef, int32_t length);

// Tables.
BtTable* BtOpenTable(BtDatabase* db, const char* structName, int32_t mode, int32_t keyNum,
                     const char* fileName);
void BtCloseTable(BtTable* t);
int32_t BtFetchNext(BtTable* t);
int32_t BtFetchPrev(BtTable* t);
int32_t BtGetEQ(BtTable* t);
int32_t BtGetGE(BtTable* t);
int32_t BtGetLE(BtTable* t);
int32_t BtGetGT(BtTable* t);
int32_t BtGetLT(BtTable* t);
int32_t BtUpdate(BtTable* t);
int32_t BtInsert(BtTable* t);
int32_t BtDelete(BtTable* t);
void BtReset(BtTable* t);
int32_t BtGetPos(BtTable* t, int32_t* position);
int32_t BtGetDirect(BtTable* t, int32_t position);
int32_t BtReleasePos(BtTable* t, int32_t position);
int32_t BtChangeKeyPath(BtTable* t, int32_t keyNum);
void BtClearRecordBuff(BtTable* t);
void* BtGetRecBuffer(BtTable* t, int32_t* length);
void* BtGetVarlenInfo(BtTable* t, int32_t* size);
int32_t BtGetVarlenSize(BtTable* t);
BtTable* BtSetVarlenSize(BtTable* t, int32_t size);
int32_t BtUnlock(BtTable* t, int32_t keyNum, int32_t position);

// Fields.
BtBinding* BtBindField(BtTable* t, const char* name, void* var, int32_t type, int32_t length);
int32_t BtUnbindField(BtTable* t, BtBinding* binding);
int32_t BtUnbindAll(BtTable* t);
int32_t BtGetFieldID(BtTable* t, const char* name);
int32_t BtGetField(BtTable* t, int32_t index, void* buffer, int32_t type, int32_t length);
int32_t BtPutField(BtTable* t, int32_t index, const void* value, int32_t type);

// Blobs.
int32_t BtOpenBlob(BtTable* t, int32_t mode);
int32_t BtCloseBlob(BtTable* t);
int32_t BtReadBlob(BtTable* t, void* buffer, int32_t length);
int32_t BtWriteBlob(BtTable* t, const void* data, int32_t length);
int32_t BtPosBlob(BtTable* t, int32_t offset);
int32_t BtGetBlobSize(BtTable* t, int32_t* size);
int32_t BtTruncateBlob(BtTable* t);

// Structures.
BtStruct* BtGetStructure(BtDatabase* db, const char* name);
BtStruct* BtFreeStructure(BtStruct* s);
const char* BtStrGetFieldName(BtStruct* s, int32_t index);
const char* BtStrGetComment(BtStruct* s, int32_t index);
const char* BtStrGetKeyComment(BtStruct* s, int32_t index);
const char* BtStrGetFileComment(BtStruct* s);
}
