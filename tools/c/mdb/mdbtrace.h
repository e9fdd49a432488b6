// The memory database's and the file cache's lines on the "MdbOp" channel
// (sys/mdbop.h): source unit "mdb" or "bmdb", operation "$0" unless named,
// level 1.  Addresses print with %p.  Nothing is written while the channel
// is closed.
#pragma once

#include <cstdarg>

#include "mdb/mdb.h"

// One line of the group.
void mdbTrace(const char* unit, const char* group, const char* op, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// "<name>: struct=%s rs=%p result=%d" in the group "Service" or "Modify".
void mdbTraceRecordset(const char* name, const MdbTemplate* t, const MdbRecordset* rs,
                       int32_t result);
// "<name>: struct=%s rs=%p rec=%p result=%d"; the group by the operation.
void mdbTraceOp(const char* name, const MdbCursor* c, int32_t result);
const char* mdbStructName(const MdbTemplate* t);

// "Primary key 0 fields:" and one "<field, 31 wide>=<value>" line per
// segment of key 0 of the record, in the group "DumpPrimaryKey".
void DumpPrimaryKey(const MdbTemplate* t, const unsigned char* data);
// The value of one field as the dump shows it.
void mdbFieldText(const MdbField& field, const unsigned char* data, char* out, size_t size);
