// Names between the runtime's 8-bit code page and the system.
//
// The runtime keeps file names and environment texts in its current code
// page; the system takes UTF-8.  While the code-page layer is bound the names
// are converted on the way in and back; unbound, the bytes pass unchanged.
// A name that cannot be converted throws KTException("MultiByteToWideChar").
#pragma once

#include <string>

std::string fsToSysName(const char* name);
std::string fsFromSysName(const char* sysName);
