// Files read and written by name in folders another user may reach.
//
// osOpenRegularFile opens a file for reading without waiting on it: the
// open does not block (a FIFO without a writer, a device), and only a
// regular file (a symbolic link to one included) is kept; null otherwise.
//
// osCreateReplacing makes a new file beside path, "<path>.XXXXXX" created
// with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0666 less the umask, and renames
// it over path, so whatever had the name before (a file with other links, a
// symbolic link, a FIFO) is replaced as a name and never written through
// or waited on.  Answers the new file's descriptor, -1 when it cannot be
// made or renamed (nothing is left behind then).
#pragma once

#include <cstdio>
#include <string>

FILE* osOpenRegularFile(const std::string& path, const char* mode = "r");
int osCreateReplacing(const std::string& path);
