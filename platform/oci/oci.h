// An Oracle-Call-Interface-shaped database layer over the unixODBC driver
// manager, for the registry updater: an environment, an error handle, one
// log-on (service context) and statement handles, with OCI's status numbers
// and external data type codes.
//
// Log-on: SQLDriverConnect without a prompt on the connect string (a DSN
// name when it holds no '=', else used as given), followed by
// "UID=user;PWD=password" for the parts that are not empty; a value holding
// one of ODBC's special characters ("[]{}(),;?*=!@") or a blank at either
// end goes between braces with each '}' doubled.  The composed string is wiped as soon as the
// driver has it and never leaves this layer.
//
// Statements: a statement is a query when its first word is SELECT or WITH
// (case ignored); a prepared handle is reused for the next statement.  A
// column is described as character (1), exact numeric (2), approximate
// numeric (4) or anything else (23, defined as raw bytes), its size the
// driver's column size, at most 32767.  A column is defined onto a caller's
// buffer as zero-terminated text (5), a 32-bit integer (3), an 8-byte double
// (4) or raw bytes (any other code), without an indicator for the caller: a
// NULL value fails the fetch (-1, "... (22002)"), whatever the driver would
// do with a NULL it cannot report.
//
// Status numbers: 0 success, 1 success with information, 100 no data, -1
// error, -2 invalid handle, 99 need data, -3123 still executing.  After any
// status but 0 and 100 the error handle holds the first diagnostic's text.
//
// Character set: the environment's client character set is the text of
// NLS_LANG after its last '.', US7ASCII when NLS_LANG is unset or names
// none.  The database is told the client code page the way its driver is
// told (PGCLIENTENCODING for PostgreSQL); this layer does not touch the
// environment.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kOciSuccess = 0;
inline constexpr int kOciSuccessWithInfo = 1;
inline constexpr int kOciNoData = 100;
inline constexpr int kOciError = -1;
inline constexpr int kOciInvalidHandle = -2;
inline constexpr int kOciNeedData = 99;
inline constexpr int kOciStillExecuting = -3123;
inline constexpr int kOciContinue = -24200;

// Described and defined data types.
inline constexpr int kOciTypeChar = 1;
inline constexpr int kOciTypeNumber = 2;
inline constexpr int kOciTypeInt = 3;
inline constexpr int kOciTypeFloat = 4;
inline constexpr int kOciTypeString = 5;
inline constexpr int kOciTypeRaw = 23;

// Statement types.
inline constexpr int kOciStmtOther = 0;
inline constexpr int kOciStmtSelect = 1;

inline constexpr uint32_t kOciMaxColumnSize = 32767;

struct OciEnv;
struct OciError;
struct OciSvc;
struct OciStmt;

// Handles.  Each free is harmless on null.
int ociEnvCreate(OciEnv** env);
void ociEnvFree(OciEnv* env);
int ociErrorAlloc(OciEnv* env, OciError** err);
void ociErrorFree(OciError* err);

// The text of the first diagnostic of the last failed call, cut to size - 1
// characters and terminated; 100 when there is none.
int ociErrorGet(const OciError* err, char* text, size_t size);

// The client character set's name into name (size bytes); -1 when the name
// does not fit.
int ociEnvCharset(OciEnv* env, OciError* err, char* name, size_t size);

int ociLogon(OciEnv* env, OciError* err, OciSvc** svc, const char* user, size_t userLen,
             const char* password, size_t passwordLen, const char* connect, size_t connectLen);
// Ends the log-on and frees it.
int ociLogoff(OciSvc* svc, OciError* err);

int ociStmtAlloc(OciSvc* svc, OciError* err, OciStmt** stmt);
void ociStmtFree(OciStmt* stmt);
// Closes what the handle held (cursor, definitions) and prepares text.
int ociStmtPrepare(OciStmt* stmt, OciError* err, const char* text, size_t length);
int ociStmtType(const OciStmt* stmt, int* type);
// Runs the prepared statement; a statement that is not a query needs at
// least one iteration.
int ociStmtExecute(OciSvc* svc, OciStmt* stmt, OciError* err, uint32_t iterations);
// The number of select-list columns of the executed statement.
int ociColumnCount(OciStmt* stmt, OciError* err, uint32_t* count);
// The described type and size of column position (from 1).
int ociColumnDescribe(OciStmt* stmt, OciError* err, uint32_t position, int* type, uint32_t* size);
int ociDefineByPos(OciStmt* stmt, OciError* err, uint32_t position, void* buffer, int32_t length,
                   int type);
// The next row into the defined buffers; 100 after the last.
int ociStmtFetch(OciStmt* stmt, OciError* err);
