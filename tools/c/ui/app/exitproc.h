// The exit procedures: functions that parts of the runtime, and other
// programs through the five Ktl exports, register to be run once at the
// end, in an order fixed by their priorities.
//
// The list is kept in ascending priority; among equal priorities the entry
// added last stands first.  A procedure is listed at most once: adding one
// that is already there (whatever its key or priority), or adding while
// the list does not exist, answers -1; otherwise 0.  Deleting answers 0,
// or -1 when the procedure is not listed.  The list exists from the first
// exitListInit to the last exitListDone (counted; the runtime start holds
// one); the last done frees the entries without running them.
//
// A run up to a limit takes each entry off the list before calling it:
// with a limit of 0 or more it first calls, in order, the entries of
// priority 0 up to the limit, then the entries of negative priority; with
// a negative limit only the entries whose priority is at most the limit.
// A processor fault escaping a procedure (KTSystemException) starts the
// run again with the entries left; any other exception leaves the run.
// Every operation holds the list's recursive lock for its whole duration,
// procedure calls included, so a procedure may register or delete others
// but must not wait for a thread that does.
#pragma once

#include <cstdint>

typedef void (*ExitProcFn)();

inline constexpr int32_t kExitRunAll = 9999;

void exitListInit();
void exitListDone();

int exitProcAdd(ExitProcFn proc);
int exitProcAddPrio(ExitProcFn proc, int32_t priority);
int exitProcInsert(ExitProcFn proc, intptr_t key);
int exitProcInsertPrio(ExitProcFn proc, intptr_t key, int32_t priority);
int exitProcDel(ExitProcFn proc);
void exitProcRunAll();
void exitProcRunUpTo(int32_t limit);
// Runs and removes every entry registered with the key, in list order.
void exitListRemoveKey(intptr_t key);

// The exports of the program (dictport's only ones), with the C names and
// the behaviour of their twins above.
extern "C" {
__attribute__((visibility("default"))) int KtlAddExitProc(ExitProcFn proc);
__attribute__((visibility("default"))) int KtlAddExitProcEx(ExitProcFn proc, int32_t priority);
__attribute__((visibility("default"))) int KtlDelExitProc(ExitProcFn proc);
__attribute__((visibility("default"))) void KtlRunExitProc();
__attribute__((visibility("default"))) void KtlRunExitProcEx(int32_t limit);
}
