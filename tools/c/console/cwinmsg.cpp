#include "console/cwinmsg.h"

#include <cstdio>
#include <string>

#include "files/fssysname.h"

namespace {

int toStderr(const char* const* lines, int lineCount, const char* const*, int, int,
             int defaultAnswer, int, int, int) {
  std::string text;
  for (int i = 0; i < lineCount; ++i) text += fsCpToUtf8(lines[i] ? lines[i] : "", cpKtOem) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return defaultAnswer;
}

CwinMsgFn msgHook = toStderr;

}  // namespace

int cwinMsg(const char* const* lines, int lineCount, const char* const* captions, int buttonWidth,
            int buttonCount, int defaultAnswer, int column, int row, int style) {
  return msgHook(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column, row,
                 style);
}

CwinMsgFn cwinSetMsgHook(CwinMsgFn hook) {
  CwinMsgFn before = msgHook;
  msgHook = hook ? hook : toStderr;
  return before;
}
