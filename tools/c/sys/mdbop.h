// The trace channel "MdbOp" of the memory database and the file cache,
// shared by the program's static start and the console runtime's start:
// each rtMdbOpOpen takes a reference (the first opens the channel), each
// rtMdbOpClose drops one (the last releases it; without a reference it
// does nothing).  Null while it is not open or when the trace library is
// absent; any thread may write to it.
#pragma once

struct TraceObj;

TraceObj* rtMdbOpChannel();
void rtMdbOpOpen();
void rtMdbOpClose();
