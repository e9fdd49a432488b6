// Print output that stops on a confirmed break: every write asks
// brkConfirm first and fails with -1 when the user confirmed; the file's
// error flag is cleared before and tested after each write (-1 on error).
//
// prnOpen / prnClose: a print file or device (ui/con/conprint.h).
// prnPutc (file, ch) one byte; prnPuts (text, file) the text, then CR LF.
// filePutc (ch, file) and filePuts (text, file) the same for a text file,
// a text ending with LF.  fileReadLine (buffer, size, file): one line
// without its last LF and last CR, null at the end of the file; without a
// buffer one character is read and dropped, and null answered.
// dateGmtime (time): the broken-down UTC time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>

FILE* prnOpen(const char* name);
int prnClose(FILE* file);
int prnPutc(FILE* file, int ch);
int prnPuts(const char* text, FILE* file);
int filePutc(int ch, FILE* file);
int filePuts(const char* text, FILE* file);
char* fileReadLine(char* buffer, std::size_t size, FILE* file);
std::tm* dateGmtime(const std::time_t* time);
