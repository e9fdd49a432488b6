// The console driver's notifications and the application server's pending
// message.
//
// consoleNotify (type, text): an application hook (consoleNotifySetHook)
// is asked first and a negative answer ends the handling.  Type 1 keeps the
// text (at most 79 characters) as the pending message unless one is
// pending; type 5 shows a pending one and clears it ("Сообщение сервера приложений",
// alert colours); type 2 raises a break; type 4 broadcasts event 1, type 7
// event 2; 9, 10 and 11 are for terminal services that this build has not.
// The answer is 0.  No driver of the console build calls it.
#pragma once

typedef int (*ConsoleNotifyHook)(int type, const char* text);

int consoleNotify(int type, const char* text);
ConsoleNotifyHook consoleNotifySetHook(ConsoleNotifyHook hook);
