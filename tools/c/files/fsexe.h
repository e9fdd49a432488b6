// The running program's path and the start directory.
//
// The program's path comes from the system once, on first use, and is kept
// in both suite code pages.  The start directory is KTEXEDIR when it is set and not empty
// (a '/' added when it does not end with a slash), else the program's
// directory with its trailing '/'.  "ANSI" gives the texts in the suite's
// ANSI layout, otherwise in its OEM layout; the ...Cur forms choose by the
// binding and the current code page.
#pragma once

#include <string>

const char* fsExePathAs(bool ansi);
const char* fsExePath();
// Puts the start directory in front of the name and returns it.
std::string& fsStartDirPath(std::string& name, bool ansi);
std::string& fsStartDirPathCur(std::string& name);
