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
//   hostSiteWord () -> 0 and hostAddinRecord () -> null: no host data;
//   hostTermSetEnv (text): no terminal to send settings to.
#pragma once

#include <cstdint>

extern int (*appServerMode)();
extern bool (*hostTermAttached)();
extern void (*hostPublishScreenApi)();

extern void (*vcsAsyncAttach)();
extern void (*vcsAsyncDetach)();
extern void (*hostDoneCache)();
extern void (*addinsLoadFsrv)();
extern int (*hostCommand)(int command, intptr_t a, intptr_t b);
extern intptr_t (*hostSiteWord)();
extern const void* (*hostAddinRecord)();
extern void (*hostTermSetEnv)(const char* text);
