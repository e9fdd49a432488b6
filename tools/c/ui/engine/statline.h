// The status line: the bottom screen row, a text (at most 255 characters,
// "~" marking hot keys) with a state: 1 changed and to be drawn, 0 drawn,
// -1 the row holds cells put back from a saved copy, so that the next text
// is drawn even when it equals the last.
//
// statLineSet sets the text (null: empty) unless it equals the current one
// while the state is not -1; statLineSetText also draws it at once,
// statLineSetEx by the flag.  statLineFlush draws a pending text across the
// row: element 10 of colour set 3, hot letters in element 4's foreground on
// that background (in monochrome both the normal attribute); true when it
// drew.  statLineSave reads the row as wide as the screen is now;
// statLineRestore writes back what was saved, no wider than the screen (a
// screen grown since is blank beyond it, in the normal attribute), and sets
// -1.  statLinePush saves the row into a new buffer and sets the text;
// statLinePop puts it back and frees it (null does nothing).  What is
// pending is drawn by uiRefresh (refresh.h).
#pragma once

#include <vector>

#include "console/conbackend.h"

// A saved bottom row: its cells, as many as the screen had columns.
using StatLineRow = std::vector<ConCell>;

void statLineSet(const char* text);
void statLineSetText(const char* text);
void statLineSetEx(const char* text, bool refresh);
void statLineClear();
bool statLineFlush();
void statLineSave(StatLineRow* row);
void statLineRestore(const StatLineRow* row);
StatLineRow* statLinePush(const char* text);
void statLinePop(StatLineRow* row);
int statLineState();
