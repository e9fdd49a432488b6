// The converter's texts at the system's boundaries.  The program holds its
// texts in the suite's OEM layout; the command line and the console speak
// UTF-8; file names go to the runtime's file functions in the form they take
// (the OEM text itself while cpmapper is bound, else the ANSI text).
// Conversions that fail throw KTException (fssysname.h).
#pragma once

#include <string>

// A command-line argument (UTF-8) as OEM text.
std::string argToOem(const std::string& text);
// OEM text as a console text (UTF-8).
std::string consoleText(const std::string& oem);
std::string oemToAnsiText(const std::string& text);
std::string fileNameForm(const std::string& path);
// The directory, a separator when it has none at its end, the name and the
// extension.
std::string makeFilePath(const std::string& dir, const std::string& name, const std::string& ext);
