// The operation log: one trace line for every record-manager operation of
// the file layer and every operation a memory recordset serves, on two
// channels of the trace library (trace/kttrace.h), the record-manager
// channel and the memory-database channel.
//
// A line goes to the chosen channel with the record's source unit and
// line, the group "InTransaction" or "OutTransaction", the operation name
// "$<status>" and the status's level (4 for 0, 4 and 9; 2 for 6-8, 21-24,
// 58, 61, 82; 1 for 1-3, 11-20, 25, 30, 35, 38, 44, 46, 54, 56, 59, 78, 80,
// 81, 84, 85, 94, 95; 3 for every other status), as
//   [Count=<n>,]Op=<op>,Error=<status>,Mode=<mode>,File=<name>,ErrText=<text>[, User abort]
// where Count appears only when the count is not 0, a null file reads
// "Unknown" and the text of status 0 is "No description".  Nothing is
// written while the record-manager channel is closed or without a record,
// nor to a memory channel that is closed.  The log never sees data or key
// buffers.  Channels are opened at start and closed at the end; any thread
// writes lines.
#pragma once

#include <cstdint>

struct TrnLogRec {
  int32_t op;
  const char* file;
  int32_t status;
  int32_t count;
  int32_t inTransaction;
  const char* source;
  int32_t line;
  int32_t userAbort;
  int32_t mode;
};

// Opens the record-manager channel ("Init" line "InitTrnLog()").
void InitTrnLog(const char* source);
// Opens both channels ("Init" lines "InitTrnLogEx()").
void InitTrnLogEx(const char* source, const char* mdbSource);
// "Release" lines "CloseTrnLog()", then both channels are closed.
void CloseTrnLog();

void trnLogOpEx(const TrnLogRec* rec, int memoryChannel);
void trnLogOp(const TrnLogRec* rec);
// Transaction boundaries, on the record-manager channel at level 1.
void trnLogBeginTransaction();
void trnLogEndTransaction(int abort);
