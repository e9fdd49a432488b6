// Trace channels through the outside trace library "kttrace.dll".
//
// The library is loaded by name when the first channel opens and unloaded
// when the last one is released; without it every call answers null or 0 and
// programs simply run untraced.  A load that failed is not tried again until
// KTEXEDIR names another directory, so that a program without the library
// does not search the disk for it at every first channel.  A TraceObj
// belongs to the library: callers only use its first member, the trace call,
// and only when the object is not null:
//   if (t) t->trace(t, __FILE__, __LINE__, "Group", "Op", 4, "x=%d", x);
// The reference count and the library handle are process-wide and unlocked:
// channels are opened and released during start-up and shut-down.
#pragma once

struct TraceObj;

// (object, source file, source line, group, operation, level, format, ...)
typedef void (*TraceCallFn)(TraceObj* self, const char* file, int line, const char* group,
                            const char* op, int level, const char* format, ...);

struct TraceObj {
  TraceCallFn trace;
};

// The answers of the library's settings reader.
enum {
  kTraceUnavailable = 0,  // tracing not available
  kTraceOn = 1,           // tracing on, every log file open
  kTraceOnPartly = 2,     // tracing on, some log files not opened
  kTraceOff = 3           // tracing not on, log files not opened
};

TraceObj* KTTraceInit(const char* channel);
void KTTraceRelease(TraceObj* obj);
int TraceIsEnabled();
int TraceEnable(bool on);
int TraceAnaliseIni(const char* settingsFile);
int TraceSetLogFile(const char* first, const char* logFile);
void TraceUnload();
