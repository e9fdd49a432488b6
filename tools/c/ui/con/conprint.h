// The print-file channel of the print output.
//
// prnFileOpen opens a file for writing ("wb", a 255-byte buffer), null on
// failure.  The print devices LPT1 to LPT9, PRN, DEF and NET (case ignored,
// a trailing ':' allowed) are never files: they are a pipe into `lpr`,
// started with an argument vector (no shell) from PATH, and null when it
// cannot be started.  A write to an lpr that has ended is a write error of
// the stream, never a SIGPIPE.  prnFileClose closes the file and, for a
// device, waits for lpr: 0 when everything was written and lpr ended with
// 0, else EOF.
#pragma once

#include <cstdio>

FILE* prnFileOpen(const char* name);
int prnFilePut(FILE* file, int byte);
int prnFileClose(FILE* file);
// True when the name is one of the print devices.
bool prnIsDevice(const char* name);
