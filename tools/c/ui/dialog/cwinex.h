// The message window: lines of text with an optional row of push buttons.
//
// cwinEx (lines, lineCount, buttons, buttonWidth, buttonCount,
// defaultButton, x, y, alert, title, statusText, word1, word2): the lines
// joined go to the panel trace channel; message 5007 with the request
// record offers the window to the registry (a handler answering 1 gives
// the answer in the result word); then, with the registry's panel codes
// dropped, an installed hook may answer (-1 declines); with screen output
// off the answer is 27 without buttons, else the default button; in server
// mode 0 (no 5008).  Otherwise a panel (single frame, colour set 1 when
// alert, else 0) shows the lines split to the screen width - 6, centred
// on an axis whose coordinate is below 0.  With buttons it runs and the
// answer is the chosen button's index (its hot letter, or Enter on it), or
// 27 for Esc when allowed: a default of 27 or more allows it, the default
// being the value minus 27.  Without buttons the first key read but F1 is
// the answer; F1 asks for the help (helpShow) of the panel that was active
// (its help identifier and context text), else of the current help
// identifier, and beeps twice when nothing was shown.  A window that cannot open answers 27.
// Message 5008 with the answer follows, and a handler answering 1 replaces it.  The speaker beeps
// twice when the window shows. cwinWebFormRun: the console has no web forms: null, always;
// cwinWebFormFree does nothing.
// cwinSetHook installs the hook (null: none) and answers the one before.
// cwinMsgProc: the window's procedure.  cwinPopupKeys and panelKeyLoop:
// key readers of pop-up panels.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

// The object of messages 5007 and 5008.
struct CwinRequest {
  int32_t kind;  // 1
  const char* const* lines;
  const char* const* buttons;
  int32_t lineCount;
  int32_t buttonCount;
  int32_t defaultButton;
  const char* title;
  const char* statusText;
  intptr_t word1;
  intptr_t word2;
};

// The record the message-window hook gets.
struct CwinHookRecord {
  int32_t kind;  // 0
  const char* const* lines;
  int32_t lineCount;
  const char* const* buttons;
  int32_t buttonCount;
  int32_t defaultButton;
  const char* title;
  const char* statusText;
  intptr_t word1;
  intptr_t word2;
};

typedef int (*CwinHookFn)(CwinHookRecord* record);

inline constexpr int kCwinEscAllowed = 27;

int cwinEx(const char* const* lines, int lineCount, const char* const* buttons, int buttonWidth,
           int buttonCount, int defaultButton, int x, int y, bool alert, const char* title,
           const char* statusText, intptr_t word1, intptr_t word2);
int cwinMsgHelp(const char* const* lines, int lineCount, const char* const* buttons,
                int buttonWidth, int buttonCount, int defaultButton, int x, int y, bool alert,
                const char* title, const char* statusText, const char* helpName, int32_t helpId);
CwinHookFn cwinSetHook(CwinHookFn hook);
void* cwinWebFormRun(const char* form, intptr_t data);
void cwinWebFormFree(void* form);

int cwinMsgProc(Panel* panel, int key);
int cwinPopupKeys(Panel* panel);
int panelKeyLoop(Panel* panel);
