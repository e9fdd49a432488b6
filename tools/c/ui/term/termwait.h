// The wait indication kept for a remote terminal.  It works only while the
// program runs as an application server (appServerMode); otherwise every
// call does nothing.
//
// waitBegin (delay, text, text2, number, flag) keeps the texts (127
// characters each), the number and the flag, asks the terminal to show the
// indication (conTermWaitShow) when no level is open, and opens a level.
// waitBeginText (delay, text, number) has one text and flag 0;
// waitBeginPlain () no text and the delay 2000.  The console's waitEnd
// closes a level and, at the last, asks the terminal to hide the
// indication after 250 ms; waitEndQuiet closes one without telling the
// terminal; waitReset (0) hides it at once and closes every level,
// waitReset (1) closes every level when the terminal reports itself idle.
// termWaitInstall makes the console's waitBegin (delay, text, flag) and
// waitEnd these.
#pragma once

#include <cstdint>

struct TermWaitState {
  int32_t depth;
  char text[128];
  char text2[128];
  int32_t number;
  int32_t flag;
};

void waitBegin(int32_t delay, const char* text, const char* text2, int32_t number, int32_t flag);
void waitBeginText(int32_t delay, const char* text, int32_t number);
void waitBeginPlain();
void waitEndQuiet();
void waitReset(int mode);
const TermWaitState& termWaitState();
void termWaitInstall();
