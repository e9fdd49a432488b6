// The trace channel "MdbOp" of the memory database and the file cache: opened
// by the runtime start, released at its end.  Null while it is not open or
// when the trace library is absent; any thread may write to it.
#pragma once

struct TraceObj;

TraceObj* rtMdbOpChannel();
void rtMdbOpOpen();
void rtMdbOpClose();
