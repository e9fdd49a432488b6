// Translation of processor faults into KTNativeException, crash dumps and
// the fault guard.
//
// Inside a CExcGuard, a fault of the guarded thread (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, taken on an alternate signal stack) is given to
// excTranslateSeh under its Windows exception code; the exception it throws
// leaves the signal handler and unwinds to the guarded body's catch, which
// is why the runtime is compiled with -fnon-call-exceptions.  Faults keep
// working after one was caught.  A stack overflow cannot be unwound: it is
// reported once through the fatal hook and the process ends by the signal.
// A fault outside a guard, or one that is not translated, goes on to the
// handler that was there before (by default the process ends).
//
// With a non-zero MINIDUMP in the request settings every fault that reaches
// the filter first writes a text dump (signal, code, address, registers,
// backtrace, memory map) as
// <TMPDIR or /tmp>/vantora_exceptions_dmp/ktrtlwm-YYYYMMDD-HHMMSS-<oper>-<user>.dmp;
// the folder is private to the user (0700), the file 0600, since a dump
// may hold connection strings.  Hooks are process-wide and set without a
// lock.
#pragma once

#include <cstdint>

#include "sysexc/sysexception.h"

// Receives (kind, code, message).
typedef void (*ExcFatalHook)(int32_t kind, uint32_t code, const char* message);
// Receives (kind, code, pointers); -1 vetoes the translation.
typedef int (*ExcSehHook)(int32_t kind, uint32_t code, ExcPointers* pointers);

// The kind a code translates to, or 0 when the code is not translated.
int32_t excKindOfCode(uint32_t code);
// 0 when the fault is not translated; otherwise throws KTNativeException.
int excTranslateSeh(uint32_t code, ExcPointers* pointers);
// True when the dump file was written.  Uses async-signal-safe calls only.
bool excWriteMiniDump(ExcPointers* pointers);
ExcFatalHook excSetFatalHook(ExcFatalHook hook);
ExcSehHook excSetSehHook(ExcSehHook hook);
// Calls the fatal hook with the exception's kind, code and message, and
// clears it first, so it runs at most once per process.
void excCallFatalHook(const KTSystemException& e);

// Guards the calling thread for its lifetime; guards nest.
class CExcGuard {
 public:
  CExcGuard();
  ~CExcGuard();
  CExcGuard(const CExcGuard&) = delete;
  CExcGuard& operator=(const CExcGuard&) = delete;
};
