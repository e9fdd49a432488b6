#include "console/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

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
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const char* f = format ? format : "";
  std::vector<char> text(std::vsnprintf(nullptr, 0, f, args) + 1);
  std::vsnprintf(text.data(), text.size(), f, again);
  va_end(again);
  va_end(args);
  return boxHook(flags, text.data());
}

void uiOutOfMemory() { outOfMemoryHook(); }

MsgBoxFn msgSetBoxHook(MsgBoxFn hook) { return installHook(boxHook, hook, boxToStderr); }

UiOutOfMemoryFn uiSetOutOfMemoryHook(UiOutOfMemoryFn hook) {
  return installHook(outOfMemoryHook, hook, outOfMemoryToStderr);
}
