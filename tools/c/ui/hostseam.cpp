/*
 * Defines global function pointers for host services, each preset to a stub that does nothing and
 * answers zero, false, null or an empty text. Code can call through them without a null test as
 * long as nobody stores null, and a program that has the real service assigns its function over
 * the stub. The pointers set from named functions are constant-initialized, so they are in place
 * before constructors of globals in other files run.
 */
#include "ui/hostseam.h"

namespace {

int noServerMode() { return 0; }
bool noTerminal() { return false; }
void publishNothing() {}

void nothing() {}
int noCommand(int, intptr_t, intptr_t) { return 0; }
intptr_t noSiteWord() { return 0; }
const void* noAddinRecord() { return nullptr; }
void noTerminalEnv(const char*) {}
const char* noPath() { return nullptr; }
// The character buffer stays as the caller left it, so no text may be expected there after this
// answer.
int noMacro(const char*, const char*, char*, std::size_t) { return 0; }
int noRun(const char*, const char*, int, HostMacroLoaded, void*) { return 0; }
void* noProc(void*, const char*) { return nullptr; }
void* noArray(int32_t) { return nullptr; }
// Ignores its array, so filling the null that noArray answers does no harm.
void noArraySet(void*, int32_t, int32_t) {}
bool noCall(void*, void*, int32_t*) { return false; }
bool noTags(const char*, std::FILE*) { return false; }
// An empty text rather than null, so the answer can be formatted or copied directly.
const char* noErrorText(int32_t) { return ""; }
int noPcode() { return 0; }
int noCompile(const char*, const char*, void*) { return 0; }
int noModuleRun(const char*, const char*, int, void*) { return 0; }
bool noInstance(const char*) { return false; }
int32_t* noUiCtx(const char*) { return nullptr; }
// The value is dropped and nothing is remembered, so the answer is 0 whatever was set before.
int noSwitch(int) { return 0; }

// Both outputs are cleared, so a caller's loop over the items runs zero times instead of using
// unset variables.
int32_t noMenuTree(MenuItem** items, int* count, int16_t) {
  *items = nullptr;
  *count = 0;
  return 0;
}

}  // namespace

int (*appServerMode)() = noServerMode;
bool (*hostTermAttached)() = noTerminal;
void (*hostPublishScreenApi)() = publishNothing;

void (*vcsAsyncAttach)() = nothing;
void (*vcsAsyncDetach)() = nothing;
void (*hostDoneCache)() = nothing;
void (*addinsLoadFsrv)() = nothing;
int (*hostCommand)(int, intptr_t, intptr_t) = noCommand;
int32_t (*operMenuBuildTree)(MenuItem**, int*, int16_t) = noMenuTree;
intptr_t (*hostSiteWord)() = noSiteWord;
const void* (*hostAddinRecord)() = noAddinRecord;
void (*hostTermSetEnv)(const char*) = noTerminalEnv;
const char* (*hostTransferPath)() = noPath;
const char* (*hostMacroPath)() = noPath;
bool (*termDirectCallMode)() = noTerminal;

int (*hostFindMacro)(const char*, const char*, char*, std::size_t) = noMacro;
int (*hostRunMacroFile)(const char*, const char*, int, HostMacroLoaded, void*) = noRun;
// A lambda converts to a plain function pointer only without captures, so this stub can hold no
// state.
int (*hostRunOperReport)(const char*, const char*, const char*, HostReportProc, int) =
    [](const char*, const char*, const char*, HostReportProc, int) { return 0; };
void* (*ktlFindProc)(void*, const char*) = noProc;
void* (*ktlArrayNew)(int32_t) = noArray;
void (*ktlArraySet)(void*, int32_t, int32_t) = noArraySet;
bool (*ktlCallProc)(void*, void*, int32_t*) = noCall;

bool (*hostExtractTags)(const char*, std::FILE*) = noTags;
const char* (*hostErrorText)(int32_t) = noErrorText;
int (*hostPcodeMode)() = noPcode;
int (*hostCompileModule)(const char*, const char*, void*) = noCompile;
int (*hostRunModule)(const char*, const char*, int, void*) = noModuleRun;
bool (*hostInstanceActive)(const char*) = noInstance;
int32_t* (*hostInstanceUiCtx)(const char*) = noUiCtx;
int (*hostSetDebugBreakMode)(int) = noSwitch;
int (*hostSetDebugStepMode)(int) = noSwitch;
