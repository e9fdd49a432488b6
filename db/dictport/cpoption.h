// The code-page options of the command line: seven rows, indexed by the
// TextEncoding the XML files are written in, each with its option name
// ("-cp:" argument) and the encoding name the XML declaration carries.
// Names compare exactly (case matters).
#pragma once

#include <string>

inline constexpr int kCpOptionDefault = 4;  // utf8

// With index -1 looks the name up and sets index and encoding; with an index
// of 0 to 6 sets name and encoding of that row.  False for a null or unknown
// name and for any other index.  Either output may be null.
bool cpOptionLookup(const char** name, int* index, const char** encoding);
// The row of the first argument beginning with "-cp:", -1 when there is none
// or its name is unknown.
int cpOptionScan(int argc, const char* const* argv);
// The XML encoding name and the option name of a row; null outside 0 to 6.
const char* cpOptionEncoding(int index);
const char* cpOptionName(int index);
