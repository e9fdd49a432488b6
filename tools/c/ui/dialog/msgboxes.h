// Message boxes and questions on the console, all through cwinEx.
//
// msgBoxText (text, x, y, alert) -> 27 or 517: an Esc waiting first in the
// key queue is taken and answers at once; otherwise the box (no buttons)
// shows again until a key closing it is Esc or 517.  msgBoxTitled adds a
// title, msgBox centres it; msgBoxHelp shows it with the help identifier
// set, msgBoxHelpScope inside a pushed help context; msgBoxProgTitle
// centres it under an empty title.
// msgSplitBar (text, &count): at most 25 pieces of one copy of the text
// (one malloc'ed block: free it), cut at "|" and line feeds, empty pieces
// dropped (an empty text gives one empty piece), each cut to the screen
// width - 4 on the local screen.
// msgAskOnConsole (text, default, x, y) -> 1 yes, 0 no, 27 Esc: the
// buttons " ~Н~ет " and "  ~Д~а " (width 5); default 0 starts on no, 1
// on yes, plus 27 allows Esc.  msgAskHelp centres it with a help
// identifier.
#pragma once

#include <cstdint>

int msgBoxText(const char* text, int x, int y, bool alert);
int msgBoxTitled(const char* text, const char* title, int x, int y, bool alert);
int msgBox(const char* text);
int msgBoxProgTitle(const char* text);
int msgBoxHelp(const char* text, int32_t helpId);
int msgBoxHelpScope(const char* text, const char* helpName, int32_t helpId);
char** msgSplitBar(const char* text, int* count);
int msgAskOnConsole(const char* text, int defaultAnswer, int x, int y);
int msgAskHelp(const char* text, int defaultAnswer, int32_t helpId);
