// The module's trace channels: "KTDODBC" for every trace line of the module
// and "MultIns" for the multi-row insert settings.  They are opened by the
// first environment and released with the last one; while closed (or without
// the trace library) the trace calls write nothing.  Connection texts and
// passwords are never traced.
#pragma once

#include "trace/kttrace.h"

void odbcTraceAcquire();
void odbcTraceRelease();
TraceObj* odbcTraceChannel();
TraceObj* odbcMultInsChannel();

template <class... Args>
void odbcTrace(const char* source, int line, const char* group, const char* op, int level,
               const char* format, Args... args) {
  if (TraceObj* t = odbcTraceChannel())
    t->trace(t, source, line, group, op, level, format, args...);
}

template <class... Args>
void odbcTraceMultIns(const char* source, int line, const char* group, const char* op, int level,
                      const char* format, Args... args) {
  if (TraceObj* t = odbcMultInsChannel())
    t->trace(t, source, line, group, op, level, format, args...);
}
