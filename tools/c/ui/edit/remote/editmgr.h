// The edit manager: the announcement of the application to the terminal
// while editors run, and the table through which the terminal calls back.
//
// edmStart (run menu) and edmStop nest: only the first start and the last
// stop talk to the terminal.  The first start names the application (the
// terminal application's name, else this program's file name, else "No
// App name").  With a remote terminal, or with the run menu outside
// direct-call mode, it sends kind 1 (sedrequest.h) and, when that worked,
// registers "EDITMGR_ASYNC_TABLE"; otherwise it would ask the console
// driver's local edit manager, which this console does not have.  Either
// way a start that did not reach an edit manager answers false.  The last
// stop frees the global editor (unless the library closed it: that one
// stays, to be shown again) and, after a start that worked, sends kind 2
// and removes the table.  edmDesignerHandle: the designer handle kind 3
// answered, asked until one is known (0 while none is).
//
// The table's requests: 'd' a command of the operator menu (none here:
// -1), 'e' the global editor's binding (made when needed; -1 without one),
// 'f' the form designer's process; 0 for those done, -1 for a damaged or
// unknown request, in the 4-byte reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool edmStart(bool runMenu);
void edmStop();
int edmLevel();
int32_t edmDesignerHandle();
// The name the first start announces.
std::string edmAppName();
void edmAsyncRequest(int32_t requestCode, const void* body, std::size_t size, void* reply);
