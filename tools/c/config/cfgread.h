// The key reader: one key of one settings file of "key = value" lines.
//
// A line is trimmed; empty lines and lines starting with ';' are comments;
// the key is the leading run of ASCII letters, digits and '_' (at most 79
// taken), compared without regard to case; after it any run of blanks, tabs
// and '=' is skipped and the rest is the value, copied as it is.  There are
// no sections.  Results: 0 found, -1 file unreadable or key missing, -2 in
// report mode 2 when the value is empty.  Report modes: 0 silent, 1 a file
// that cannot be read, 2 that and a missing key or empty value; a wanted key
// of 80 characters or more is always reported.  Reports go to the message
// window (console/cwinmsg.h).  Never throws.
#pragma once

#include <cstddef>
#include <cstdio>

int cfgReadValue(FILE* open, const char* fileName, const char* key, char* out, size_t outSize,
                 int reportMode);
// Opens a settings file for reading, reporting a failure in modes 1 and 2.
FILE* cfgOpen(const char* fileName, int reportMode);
void cfgClose(FILE* file);
