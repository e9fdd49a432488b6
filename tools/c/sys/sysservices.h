// Process-wide system services shared by the script interpreter and its
// bindings: a table of four numbered recursive locks, the thread slot that
// holds each thread's interpreter state, and thin system queries.
//
// The locks and the slot exist from the runtime's static initialisation to
// its exit steps; lock numbers are 0 to 3 and are not checked (callers pass
// constants).  Lock 1 guards the registration of external script objects,
// lock 3 is held while the interpreter runs a host callback for an error
// object.  The slot owns nothing: the interpreter creates and frees the
// state and stores the pointer; a thread that stored none reads null, and
// freeing the slot forgets every thread's pointer.
#pragma once

#include <cstdint>

#include "dates/dates.h"

struct ScriptThreadState;

void sysInitLocks();
void sysDoneLocks();
// True between sysInitLocks and sysDoneLocks.
bool sysLocksReady();
void sysLock(int n);
void sysUnlock(int n);

// The index of the slot, or sysTlsNone while it is not allocated.
constexpr uint32_t sysTlsNone = 0xFFFFFFFFu;
uint32_t sysTlsAlloc();
void sysTlsFree();
uint32_t sysTlsIndex();
void sysSetThreadState(ScriptThreadState* state);
ScriptThreadState* sysGetThreadState();

// The local time with hundredths.
TimeRec* sysGetLocalTime(TimeRec* time);

// Locale answers.  Selector 0 is the user's locale, 1 the system's (both
// Russian, 0x0419, when LANG names Russian, otherwise US English, 0x0409),
// any other value Russian.  Information types are the suite's locale item
// numbers (14 decimal separator, 22 money decimal separator, 29 date
// separator, 30 time separator, 31 short date, 32 long date, 4097 English
// language name, 4099 time format); texts are in the ANSI code page.
// sysGetLocaleInfo is true when the whole text with its terminator was
// written; an unknown item or a short buffer writes nothing.
bool sysGetLocaleInfo(int selector, int item, char* buffer, int size);
uint16_t sysGetLangId(int selector);

// Shows a message on standard error: caption and text, formatted into at
// most 255 characters (longer texts are cut), converted from the suite's
// OEM code page for the terminal.  With the yes-no flag it asks the
// terminal when standard input is one and answers true only for a yes;
// without a terminal the answer is no.  Without the flag it answers false.
bool sysMessageBox(bool yesNo, const char* caption, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The file name of the module that holds the given address (null: the
// program).  Cut to size - 1 characters when longer; answers the length
// written, size when it was cut, 0 when unknown.
int sysModuleFileName(const void* module, char* buffer, int size);
