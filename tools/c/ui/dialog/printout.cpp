/*
 * Writes characters and lines to printer or plain files, and reads lines back without their line
 * ends. The writers share one guard that asks about a break and turns stream errors into -1.
 * Printer lines end in CR LF, plain file lines in LF.
 */
#include "ui/dialog/printout.h"

#include <cstring>

#include "ui/app/appbreak.h"
#include "ui/con/conprint.h"

namespace {

// Writes through fn unless a break is confirmed; -1 on a break or an error.
template <typename Write>
int guarded(FILE* file, Write write) {
  if (brkConfirm() || !file) return -1;
  // An error left from an earlier write would otherwise make this one answer -1 as well.
  std::clearerr(file);
  write();
  return std::ferror(file) ? -1 : 0;
}

}  // namespace

FILE* prnOpen(const char* name) { return prnFileOpen(name); }
int prnClose(FILE* file) { return prnFileClose(file); }

int prnPutc(FILE* file, int ch) {
  return guarded(file, [&] { std::fputc(ch, file); });
}

int prnPuts(const char* text, FILE* file) {
  return guarded(file, [&] {
    std::fputs(text ? text : "", file);
    std::fputs("\r\n", file);
  });
}

int filePutc(int ch, FILE* file) {
  return guarded(file, [&] { std::fputc(ch, file); });
}

int filePuts(const char* text, FILE* file) {
  return guarded(file, [&] {
    std::fputs(text ? text : "", file);
    std::fputc('\n', file);
  });
}

// A line longer than the buffer comes in parts over several calls. Without a buffer one character
// is still consumed.
char* fileReadLine(char* buffer, std::size_t size, FILE* file) {
  if (!buffer || size == 0) {
    std::fgetc(file);
    return nullptr;
  }
  if (!std::fgets(buffer, static_cast<int>(size), file)) return nullptr;
  std::size_t length = std::strlen(buffer);
  if (length && buffer[length - 1] == '\n') buffer[--length] = '\0';
  if (length && buffer[length - 1] == '\r') buffer[--length] = '\0';
  return buffer;
}

// The result is the C library's shared storage, which a later gmtime or localtime call may
// overwrite.
std::tm* dateGmtime(const std::time_t* time) { return std::gmtime(time); }
