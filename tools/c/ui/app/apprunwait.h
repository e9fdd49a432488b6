// Running an external program and waiting for it under Ctrl-Break.
//
// extAppRunWait (program, arguments, terminal flag) starts the program in
// a session of its own (process/extapp.h), shows the wait window
// "Выполняется программа..." with " ~Ctrl-Break~ Прервать" on the status
// line, and waits for the program a second at a time; between the steps
// the console's control events are handled (a Ctrl-Break sets the break
// flag, a close ends the program), the screen is refreshed and a break
// the user confirms (brkConfirm) terminates the program.  The window is
// closed before the answer: 0 when the program ended with exit code 0,
// -1 when it ended with any other code, could not be started (no window
// then) or could not be waited for, and -2 after a confirmed break.
#pragma once

int extAppRunWait(const char* program, const char* args, bool terminal);
