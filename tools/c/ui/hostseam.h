// The script host as the console UI reaches it: replaceable pointers that
// the host sets when it runs.  Without a host each answers as a program
// with none does:
//   appServerMode ()        -> 0: not an application server;
//   hostTermAttached ()     -> false: no terminal attached to the session;
//   hostPublishScreenApi () publishes nothing.
// The application core's entries:
//   vcsAsyncAttach (), vcsAsyncDetach (): no version-control table;
//   hostDoneCache (): no instance cache to free;
//   addinsLoadFsrv (): no add-in state to reset;
//   hostCommand (command, a, b) -> 0: no script debugger to switch;
//   operMenuBuildTree (items, count, menu) -> 0 with no items: no builder
//   of the operator menu tree (the host sets operMenuBuildLevel);
//   hostSiteWord () -> 0 and hostAddinRecord () -> null: no host data;
//   hostTermSetEnv (text): no terminal to send settings to;
//   hostTransferPath () -> null: no ';'-separated folder list along which
//   the server-side names of file transfers are searched;
//   hostMacroPath () -> null: no macro search path;
//   termDirectCallMode () -> false: the terminal channel does not run the
//   graphical editor library in this process (true: the remote editors call
//   their binding directly).
// The script language as the console editor calls it:
//   hostExtractTags (file, out) -> false: no tag extractor (else the tags of
//   the script file written to out, one "NAME|FILE|TEXT" line each);
//   hostErrorText (code) -> "": no interpreter error table;
//   hostPcodeMode () -> 0: no P-code generation;
//   hostCompileModule (module, output, errors) and hostRunModule (module,
//   output, run flag, errors) -> 0: nothing is compiled or run (a host
//   fills the errors list, a TKTLErrorsList, and writes the output file);
//   hostInstanceActive (instance) -> false: no instance cache;
//   hostInstanceUiCtx (instance) -> null: no UI context record (else its
//   words, the second the result word of a compile or run);
//   hostSetDebugBreakMode (value) -> 0: no debug-by-DebugBreak switch to
//   set (else the old value);
//   hostSetDebugStepMode (mode) -> 0: no debugger (else the old stepping
//   mode; 2 stops at the next statement, the first of a run).
// The script engine as the data screens call it:
//   hostFindMacro (name, default extension, path, size) -> 0: no macro found
//   (else non-zero, the file's path in path);
//   hostRunMacroFile (path, module, flags, onLoaded, argument) -> 0: runs the
//   script file in the named module instance, calling onLoaded (module,
//   argument) once it is loaded; without a host nothing runs;
//   hostRunOperReport (macro file, output file, parameter text, procedure,
//   view flag) -> 0: runs a report macro of an operator item; without a
//   host nothing runs;
//   ktlFindProc (module, name) -> null: no procedure;
//   ktlArrayNew (count) -> null, ktlArraySet (array, index, value): a script
//   array of integers; ktlCallProc (procedure, array, &result) -> false:
//   the call failed (true: *result is the integer it returned, 0 when it
//   returned no integer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern int (*appServerMode)();
extern bool (*hostTermAttached)();
extern void (*hostPublishScreenApi)();

extern void (*vcsAsyncAttach)();
extern void (*vcsAsyncDetach)();
extern void (*hostDoneCache)();
extern void (*addinsLoadFsrv)();
extern int (*hostCommand)(int command, intptr_t a, intptr_t b);
struct MenuItem;
extern int32_t (*operMenuBuildTree)(MenuItem** items, int* count, int16_t menu);
extern intptr_t (*hostSiteWord)();
extern const void* (*hostAddinRecord)();
extern void (*hostTermSetEnv)(const char* text);
extern const char* (*hostTransferPath)();
extern const char* (*hostMacroPath)();
extern bool (*termDirectCallMode)();

typedef void (*HostMacroLoaded)(void* module, void* argument);
extern int (*hostFindMacro)(const char* name, const char* ext, char* path, std::size_t size);
extern int (*hostRunMacroFile)(const char* path, const char* module, int flags,
                               HostMacroLoaded onLoaded, void* argument);
struct OperItem;
typedef int (*HostReportProc)(int32_t number, OperItem* item);
extern int (*hostRunOperReport)(const char* file, const char* output, const char* parameters,
                            HostReportProc procedure, int view);
extern void* (*ktlFindProc)(void* module, const char* name);
extern void* (*ktlArrayNew)(int32_t count);
extern void (*ktlArraySet)(void* array, int32_t index, int32_t value);
extern bool (*ktlCallProc)(void* proc, void* array, int32_t* result);

extern bool (*hostExtractTags)(const char* file, std::FILE* out);
extern const char* (*hostErrorText)(int32_t code);
extern int (*hostPcodeMode)();
extern int (*hostCompileModule)(const char* module, const char* output, void* errors);
extern int (*hostRunModule)(const char* module, const char* output, int runFlag, void* errors);
extern bool (*hostInstanceActive)(const char* instance);
extern int32_t* (*hostInstanceUiCtx)(const char* instance);
extern int (*hostSetDebugBreakMode)(int value);
extern int (*hostSetDebugStepMode)(int mode);
