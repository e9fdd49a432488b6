// The module's trace channel "KTDRecordset": opened when the first recordset
// opens, released when the last counted recordset goes.  Recordsets may be
// opened and destroyed on several threads: the counter is atomic and the
// trace object is opened, used and released under one lock.
#pragma once

#include <cstdint>

// Counts a recordset; the first one opens the channel.
void ktdTraceAcquire();
// Uncounts a recordset; the last one releases the channel.
void ktdTraceRelease();
// The number of counted recordsets.
int32_t ktdTraceUsers();
// One printf-style record, written only while the channel is open.
void ktdTrace(const char* file, int line, const char* group, const char* op, int level,
              const char* format, ...) __attribute__((format(printf, 6, 7)));
// The record every raise of the module writes first.
void ktdTraceException(const char* file, int line, int32_t code, int32_t messageId);
