/*
 * Formats message text and passes it to the installed display hook, and turns '|'-separated OEM
 * text into UTF-8 lines for the terminal. The default hooks write those lines to standard error,
 * and the setters go through installHook with these defaults as the fallback.
 */
#include "console/msgbox.h"

#include <cstdarg>
#include <cstdio>

#include "console/conhandover.h"
#include "console/conhook.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"

namespace {

constexpr auto kOutOfMemory = cp866Lit("Не хватает памяти для работы программы нажмите ESC");

void toStderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

int boxToStderr(int, const char* text) {
  toStderr(msgTerminalLines(text));
  return 27;
}

void outOfMemoryToStderr() {
  toStderr(msgTerminalLines(kOutOfMemory.data()));
  conWaitEsc();
}

MsgBoxFn boxHook = boxToStderr;
UiOutOfMemoryFn outOfMemoryHook = outOfMemoryToStderr;

}  // namespace

std::string msgTerminalLines(const char* text) {
  std::string out, line;
  // The terminator closes a line just as '|' does, so "A|B" gives "A\nB\n" and a null or empty
  // text gives a single line feed.
  for (const char* p = text ? text : "";; ++p) {
    if (*p && *p != '|') {
      line += *p;
      continue;
    }
    out += fsCpToUtf8(line, cpKtOem) + "\n";
    line.clear();
    if (!*p) return out;
  }
}

int msgBoxf(int flags, const char* format, ...) {
  char text[kMsgBoxTextSize];
  va_list args;
  va_start(args, format);
  // A negative result means the formatting failed, so the hook gets an empty text instead of
  // whatever is in the buffer.
  if (std::vsnprintf(text, sizeof text, format ? format : "", args) < 0) text[0] = '\0';
  va_end(args);
  return boxHook(flags, text);
}

void uiOutOfMemory() { outOfMemoryHook(); }

MsgBoxFn msgSetBoxHook(MsgBoxFn hook) { return installHook(boxHook, hook, boxToStderr); }

UiOutOfMemoryFn uiSetOutOfMemoryHook(UiOutOfMemoryFn hook) {
  return installHook(outOfMemoryHook, hook, outOfMemoryToStderr);
}
