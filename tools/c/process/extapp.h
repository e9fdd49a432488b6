// External programs started by console programs: started from an argument
// vector (never through a shell), waited for and terminated.
//
// A program is found as given when it names a directory, else along PATH
// (never in the working directory; there is no registry of program
// paths); its argument text is split by the Windows command-line rules,
// so quoted names with blanks stay one argument and nothing in them is
// ever run as a command.  Start types: 0 and 2 run the program in a new
// session with its standard streams on the null device, 1 and 3 on the
// caller's terminal (there is nothing to wait for until idle); a given
// standard input or output descriptor replaces the stream (the output one
// also as standard error).  The handle of a started program is its
// process id; with the close flag the program is detached at once (no
// handle to wait on) and its process id is the answer.  A program that
// cannot be started answers -1 and nothing is shown.  There is no terminal
// here: the terminal flag is ignored and every operation is local.
//
// extAppWait (handle, timeout, terminal): the exit code (128 + the signal
// for a program ended by a signal) once it ended, the handle then closed;
// 259 while it still runs after the timeout (0: only look; kExtAppInfinite:
// until it ends), the handle kept; -1 when waiting failed.
// extAppTerminate (handle, exit code, terminal): SIGTERM, SIGKILL after a
// second; 0 once the program is gone (its exit code cannot be set), -1
// when it was no program of ours.  No windows exist here: extAppActivate
// answers 0 and extAppSendText non-zero.
#pragma once

#include <cstdint>

inline constexpr int kExtAppRunning = 259;
inline constexpr uint32_t kExtAppInfinite = 0xFFFFFFFF;

intptr_t extAppRun(const char* program, const char* args, bool terminal, bool closeHandle,
                   int stdinFd, int stdoutFd, int startType);
// extAppRun with no standard streams and start type 2.
intptr_t extAppStart(const char* program, const char* args, bool terminal, bool closeHandle);
intptr_t extAppRunLocal(int stdinFd, int stdoutFd, const char* program, const char* args,
                        bool closeHandle, int startType);
int extAppWait(intptr_t handle, uint32_t timeoutMs, bool terminal);
int extAppTerminate(intptr_t handle, int exitCode, bool terminal);
int extAppActivate(int32_t pid, const char* titlePart, bool terminal);
int extAppSendText(int32_t pid, const char* titlePart, const char* text, bool terminal);
// The program text unchanged (no registry of program paths): copied into
// the 260-byte buffer, cut to fit.
char* appPathLookup(char* buffer, const char* program);
