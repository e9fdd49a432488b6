// The application frame of record-manager programs: the record layer's
// steps in the runtime's start and end, and the start of a console program
// that works with record-manager files.
//
// bappInit: reads the request settings ("ktreq.ini"; missing or malformed
// keys keep their defaults), sets bappSqlMode when REQTYPE is 4, hands the
// formatting library its decimal flag (on unless in SQL mode), takes a
// reference on the structure dictionary manager, binds a transaction
// manager that another module has loaded and registers the main resource
// manager with it (trnmgr.h), opens the operation log on "BtrieveSource"
// and "MdbSource" and makes Ctrl-Break call an empty procedure; answers 0,
// or -1 when the dictionary manager cannot be had.
// bappDone: aborts the thread's open transaction, tells the operation
// handlers (25, -1), closes every file, drops the dictionary manager's
// reference, the resource managers and the transaction manager's binding,
// closes the operation log, stops every client when bappStart ran, and
// releases the request layer last.
//
// bappStart (a, description, b, library, help file, working folder or
// null): appOpen with the first five, then the working folder becomes the
// record manager's base for relative names (operation 17); a folder it
// refuses shows "Ошибка при установке рабочего оглавления" over the status
// and ends the program with exit code 5.  Then the transaction manager is
// loaded by name and the main resource manager listed and registered
// (registered nowhere when no manager is installed), and the fatal hook and
// the terminate handler become the frame's: each writes a "c\bapp"
// "Exception" line to "ToolsTrace", aborts the thread's open transaction
// and passes on to the one it replaced.
//
// bappSetUserData / bappGetUserData keep one pointer for the program.
#pragma once

#include <cstdint>

int bappInit();
void bappDone();
void bappStart(int32_t a, const char* description, int32_t b, const char* library,
               const char* helpFile, const char* workDir);
bool bappIsStarted();

void bappFatalHandler(int32_t kind, uint32_t code, const char* message);
void bappTerminateHandler();

void bappSetUserData(void* value);
void* bappGetUserData();
