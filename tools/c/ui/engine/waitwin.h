// The wait window: a small centred single-framed box with one text, shown
// while something runs.  waitWinOpen (text, status text) opens it (left
// (columns - (length + 4)) / 2, top (rows - 4) / 2, three rows), keeps the
// bottom row in its saved screen and shows the status text; null when it
// cannot be opened.  waitWinClose puts the bottom row back, closes and
// frees it.
#pragma once

#include "ui/panel/panel.h"

Panel* waitWinOpen(const char* text, const char* statusText);
void waitWinClose(Panel* panel);
