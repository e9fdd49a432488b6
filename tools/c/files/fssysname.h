// Names and texts between the runtime's 8-bit code pages and the system.
//
// The runtime keeps file names and environment texts in its current code
// page; the system takes UTF-8.  While the code-page layer is bound, texts
// are converted on the way in and back; unbound, the bytes pass unchanged.
// A file name's '\' is taken as '/' on its way in: the suite's settings and
// data write them so.
// A text that cannot be converted throws KTException("MultiByteToWideChar")
// on the way in and KTException("WideCharToMultiByte") on the way back.
#pragma once

#include <string>

#include "core/codepage.h"

std::string fsToSysName(const char* name);
std::string fsToSysText(const char* text);
std::string fsFromSysText(const char* sysText);
void fsSysSlashes(std::string& name);

// Conversions of whole texts between a code page and UTF-8, whatever the
// binding.
std::string fsCpToUtf8(const std::string& text, CodePageId cp);
std::string fsUtf8ToCp(const std::string& text, CodePageId cp);
