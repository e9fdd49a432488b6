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

}  // namespace

int (*appServerMode)() = noServerMode;
bool (*hostTermAttached)() = noTerminal;
void (*hostPublishScreenApi)() = publishNothing;

void (*vcsAsyncAttach)() = nothing;
void (*vcsAsyncDetach)() = nothing;
void (*hostDoneCache)() = nothing;
void (*addinsLoadFsrv)() = nothing;
int (*hostCommand)(int, intptr_t, intptr_t) = noCommand;
intptr_t (*hostSiteWord)() = noSiteWord;
const void* (*hostAddinRecord)() = noAddinRecord;
void (*hostTermSetEnv)(const char*) = noTerminalEnv;
