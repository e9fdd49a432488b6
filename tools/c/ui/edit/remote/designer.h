// The start of the form designer "Formwright.exe".
//
// designerStart: a designer process already known has its window titled
// "Formwright" brought to the front, which ends the start.  Otherwise event
// 5 (argument 1) is broadcast to the notification registry and the program
// is started (on the terminal when one is attached, else here, found along
// PATH) with the argument "/ed:N", N the edit manager's designer handle;
// its process is kept (none when it could not be started).  There are no
// windows here, so a known designer is never brought forward: while it
// still runs the start ends there, once it ended it is let go and a new
// one started.  designerSend (text): designerStart, then the text goes to the
// designer's window as copy data: false here, where there is no window.
// designerSetProcess keeps the designer's process (the operator menu and
// the edit manager tell it).
#pragma once

#include <cstdint>

bool designerStart();
bool designerSend(const char* text);
void designerSetProcess(intptr_t process);
intptr_t designerProcess();
