// The main wrapper's hand-over: conRunMain keeps the program's argument
// count and vector, calls the body with them, then the exit procedure with
// 0, and answers the body's result; conGetArgc and conGetArgv give back
// what was kept (0 and null before).
#pragma once

typedef int (*ConMainFn)(int argc, char** argv);
typedef void (*ConExitFn)(int code);

int conRunMain(ConMainFn body, ConExitFn exitProc, int argc, char** argv);
int conGetArgc();
char** conGetArgv();
