/*
 * Routes the runtime's message window, message box and question to the console dialogs by swapping
 * four hook functions. Attaching keeps the hooks it replaces and detaching puts those back, so the
 * two calls work as a pair.
 */
#include "ui/dialog/dialoghooks.h"

#include "console/cwinmsg.h"
#include "console/msgbox.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/msgboxes.h"

namespace {

constexpr int kAlertFlag = 1;

CwinMsgFn msgBefore = nullptr;
CwinMsgTextFn msgTextBefore = nullptr;
MsgBoxFn boxBefore = nullptr;
MsgAskFn askBefore = nullptr;
bool attached = false;

// Any non-zero style becomes the alert flag; no title, status text or message words go along.
int window(const char* const* lines, int lineCount, const char* const* captions, int buttonWidth,
           int buttonCount, int defaultAnswer, int column, int row, int style) {
  return cwinEx(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column, row,
                style != 0, nullptr, nullptr, 0, 0);
}

int titledWindow(const char* const* lines, int lineCount, const char* const* captions,
                 int buttonWidth, int buttonCount, int defaultAnswer, int column, int row,
                 int style, const char* title, const char* statusText) {
  return cwinEx(lines, lineCount, captions, buttonWidth, buttonCount, defaultAnswer, column, row,
                style != 0, title, statusText, 0, 0);
}

int box(int flags, const char* text) { return msgBoxText(text, -1, -1, flags & kAlertFlag); }

}  // namespace

void uiDialogsAttach() {
  // Without this test a second attach would store these dialogs themselves as the earlier hooks,
  // and detaching could no longer restore the real ones.
  if (attached) return;
  attached = true;
  msgBefore = cwinSetMsgHook(window);
  msgTextBefore = cwinSetMsgTextHook(titledWindow);
  boxBefore = msgSetBoxHook(box);
  askBefore = msgSetAskHook(msgAskOnConsole);
}

void uiDialogsDetach() {
  if (!attached) return;
  attached = false;
  cwinSetMsgHook(msgBefore);
  cwinSetMsgTextHook(msgTextBefore);
  msgSetBoxHook(boxBefore);
  msgSetAskHook(askBefore);
}
