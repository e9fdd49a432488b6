/*
 * Sends each message call through a replaceable function pointer, one for plain messages and one
 * for those with a title. The two meet in the titled default, which prints the title and passes
 * the rest to cwinMsg, so a hook installed for plain messages also receives titled ones until the
 * titled hook is replaced.
 */
#include "console/cwinmsg.h"

#include <cstdio>
#include <string>

#include "console/conhook.h"
#include "files/fssysname.h"

namespace {

int toStderr(const char* const* lines, int lineCount, const char* const*, int, int,
             int defaultAnswer, int, int, int) {
  // The lines are gathered first and written with one call; a null line becomes an empty one.
  std::string text;
  for (int i = 0; i < lineCount; ++i) text += fsCpToUtf8(lines[i] ? lines[i] : "", cpKtOem) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return defaultAnswer;
}

int titledToStderr(const char* const* lines, int lineCount, const char* const* captions,
                   int buttonWidth, int buttonCount, int defaultAnswer, int column, int row,
                   int style, const char* title, const char*) {
  if (title && *title) {
    std::fputs((fsCpToUtf8(title, cpKtOem) + "\n").c_str(), stderr);
    std::fflush(stderr);
  }
  // Calls cwinMsg and not toStderr, so that an installed plain hook shows the window and its
  // answer is returned.
  return cwinMsg(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column, row,
                 style);
}

// Both slots start with a default and installHook puts it back for null, so they are called
// without a null check.
CwinMsgFn msgHook = toStderr;
CwinMsgTextFn msgTextHook = titledToStderr;

}  // namespace

int cwinMsg(const char* const* lines, int lineCount, const char* const* captions, int buttonWidth,
            int buttonCount, int defaultAnswer, int column, int row, int style) {
  return msgHook(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column, row,
                 style);
}

// The answer may be the default itself; passing it back later restores the earlier state.
CwinMsgFn cwinSetMsgHook(CwinMsgFn hook) { return installHook(msgHook, hook, toStderr); }

int cwinMsgText(const char* const* lines, int lineCount, const char* const* captions,
                int buttonWidth, int buttonCount, int defaultAnswer, int column, int row, int style,
                const char* title, const char* statusText) {
  return msgTextHook(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column,
                     row, style, title, statusText);
}

CwinMsgTextFn cwinSetMsgTextHook(CwinMsgTextFn hook) {
  return installHook(msgTextHook, hook, titledToStderr);
}
