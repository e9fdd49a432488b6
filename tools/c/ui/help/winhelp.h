// Windows help (".hlp") and compiled HTML help (".chm") files.
//
// Their programs do not exist on this platform: there is no HTML Help
// control to load, so an HTML Help page is never shown (0), and WinHelp
// requests answer 0 as well.  No terminal is
// attached to pass the requests on to, and no help window is ever open for
// an exit procedure to close.  Callers fall back to the built-in viewer.
#pragma once

#include <cstdint>

int htmlHelpShowTopic(const char* file, const char* page);

int winHelpContents(const char* file);
int winHelpJumpTopic(const char* file, int32_t topic);
