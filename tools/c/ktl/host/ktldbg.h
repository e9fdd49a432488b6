// The debugger bridge: a debugger library ("KTLDBG.DLL", libKTLDBG.so in
// the start directory) gets one session per debugged thread state, learns
// of stops, traces and module notices, and asks about frames, modules,
// breakpoints, watches, values and sources through a services table laid
// out as the interpreter's debugger interface (ktl/ktldebug.h).
//
// The library calls the services from its own thread; each call becomes a
// numbered request that runs on the interpreter thread while it is held at
// a stop, one at a time.  Calls outside a stop (before the first one,
// after a declined one, after the resume) answer 0 at once; a resume wakes
// every waiting call, which then answers 0.  Requests and replies are
// records of 32-bit little-endian words (u16 where noted) and zero-ended
// texts; handles travel as 32-bit ids of the session's own (0 none), every
// size is bounded by the buffers and a short or unknown request answers
// length 0.  Element and watch texts move in pieces of at most 4096 bytes.
//
// The debugger is chosen once per process at the first session: the
// library when the kind flag (the host's debuggerKind) is set and either a
// remote terminal says so (info flag 8) or there is none and flag 4 is
// clear; otherwise the terminal's debugger through "$KTEXTT" (10 create
// with the session's number, 11 destroy, 12 stop, 13 trace, 14 module
// notice, each naming the terminal's handle).  A reply shorter than 8
// bytes or with a non-positive first word refuses the create or the stop.
// A remote stop sets the console mode flag 0x20 and polls the console
// (the terminal's idle turn, else a wait of at most 1000 ms) until a
// request 21 arrives through "KtlDebug"; a resume arriving outside that
// turn injects the key 1010 to wake it.  The terminal's requests are
// served only while their session is held at a stop.
//
// Without the library, or without its entry "_KtlGetInterface@0" /
// "KtlGetInterface", there is no session and a stop answers 3 (continue).
// KTLDBG_LOG, when set, names a file the bridge appends each served
// request and its reply to ("REQ n <hex>", "REPLY n <hex>"): a debugger
// developer's view of the conversation.
#pragma once

#include <cstdint>

#include "ktl/ktldebug.h"
#include "ui/term/termlink.h"

struct DbgSession;
struct DbgLibSession {
  uint8_t flags[2];  // flags[1]: the library holds a stop
  void* handle;      // the library's session
  DbgSession* owner;
  uint8_t reserved[8];
  int32_t threadId;  // the interpreter thread, set at each stop
};

struct DbgLibInterface {
  int (*version)();
  int (*release)();
  void* (*createSession)(DbgLibSession* session, const KtlDebugApi* services);
  void (*destroySession)(void* handle);
  int (*stop)(void* handle, int32_t breakpointValue);
  void (*trace)(void* handle, const char* text);
  void (*moduleAdded)(void* handle, void* module);
  void (*moduleRemoved)(void* handle, void* module);
  void (*notify)(void* handle, intptr_t word);
};

inline constexpr int32_t kDbgChunk = 4096;
inline constexpr int32_t kDbgContinue = 3;
// The remote debugger: the terminal module, the handler its requests
// reach, the key that wakes a stop at the resume, the console mode flag
// of a stop and the longest single wait of its polling.
inline constexpr const char* kDbgTermModule = "$KTEXTT";
inline constexpr const char* kDbgHandlerName = "KtlDebug";
inline constexpr int kDbgResumeKey = 1010;
inline constexpr int32_t kDbgStopMode = 0x20;
inline constexpr uint32_t kDbgStopWaitMs = 1000;

bool dbgLibLoad();
void dbgLibRelease();

// A session for the thread state, null when none can be made (kind flag:
// the host's debuggerKind; only a local library is served here).
DbgSession* dbgSessionCreate(ScriptThreadState* state, const KtlDebugApi* api, int kindFlag);
void dbgSessionEnd(DbgSession* session);
// Ends every open session (also at the program's end).
void dbgSessionsEnd();
// The resume code the debugger answers (3 without a session or when the
// library declines the stop).
int32_t dbgSessionStop(DbgSession* session, int32_t breakpointValue);
void dbgSessionTrace(DbgSession* session, const char* text);
void dbgSessionModule(DbgSession* session, void* module, int added);

// Runs one request of the session named by the record's first word on
// the calling (interpreter) thread: the reply's length (0 for requests
// without reply, 37 and above, and short or unknown records).
int32_t dbgDispatch(int32_t request, const unsigned char* record, int32_t size,
                    unsigned char* reply, int32_t replySize);
// dbgDispatch for the terminal's requests: only a remote session at its
// stop is served.  dbgDispatcherFor (1 remote, 0 local).
int32_t dbgDispatchRemote(int32_t request, const unsigned char* record, int32_t size,
                          unsigned char* reply, int32_t replySize);
TermDispatchFn dbgDispatcherFor(int remote);
