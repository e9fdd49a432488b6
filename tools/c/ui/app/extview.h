// Showing a file with an external program: the editor's external-view
// hook (installed by the runtime start through edSetHook).
//
// extViewFile (flags, program, file): 0 for an empty program or file name.
// The file's name goes to the program as one argument, whatever it holds
// (procQuoteArg).  With the flag value 1 the program is started and left
// to run (1 when it started); otherwise it runs under the wait window
// (extAppRunWait) and the answer is 1 when it ended with exit code 0.  A
// program that cannot be started answers 0.
// With a terminal attached the watched processes are polled first, the
// file is copied into the terminal's temporary folder ("$temp/" and its
// name) and that copy is shown; a failed copy shows "Ошибка пересылки
// файла на терминал" with the error's text (not for a declined overwrite or
// a break) and answers 0.  The copy goes back by deferredCopyBack: at once
// for a program waited for, when it ends for one started (its handle kept
// for the watch); the answer is deferredCopyBack's.
// extViewInstall makes extViewFile the editor's external-view hook.
#pragma once

int extViewFile(int flags, const char* program, const char* file);
void extViewInstall();
