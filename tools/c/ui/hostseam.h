// The script host as the console UI reaches it: replaceable pointers that
// the host sets when it runs.  Without a host each answers as a program
// with none does:
//   appServerMode ()        -> 0: not an application server;
//   hostTermAttached ()     -> false: no terminal attached to the session;
//   hostPublishScreenApi () publishes nothing.
#pragma once

extern int (*appServerMode)();
extern bool (*hostTermAttached)();
extern void (*hostPublishScreenApi)();
