// Message boxes and questions of the runtime outside the console frame:
// replaceable hooks (null puts the default back; each setter answers the
// hook before).  Texts are in the suite's OEM layout, '|' separating lines.
//
// msgBoxf (flags, format, ...): formats the text into 1004 bytes (a longer
// text is cut) and shows it; flag 1 is the error style.  Answers the key that closed the box; the
// default writes the lines to standard error and answers 27 (Esc). msgAsk (text, default, column,
// row): a yes/no question; 1 yes, 0 no, 27 Esc.  default 0 starts on no, 1 on yes, 28 on yes with
// Esc allowed.  The default asks on the terminal (the lines on standard error, then one key: y or д
// yes, n or н no, Enter the starting answer, Esc 27 when allowed), taking a non-zero answer of
// conKeyWaitHook as the key; without a terminal it answers no at once. uiOutOfMemory: the
// out-of-memory message; the default writes it to standard error and waits for Esc when standard
// input is a terminal.
#pragma once

#include <string>

inline constexpr int kMsgBoxTextSize = 1004;

typedef int (*MsgBoxFn)(int flags, const char* text);
typedef int (*MsgAskFn)(const char* text, int defaultAnswer, int column, int row);
typedef void (*UiOutOfMemoryFn)();

int msgBoxf(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
int msgAsk(const char* text, int defaultAnswer, int column, int row);
void uiOutOfMemory();

MsgBoxFn msgSetBoxHook(MsgBoxFn hook);
MsgAskFn msgSetAskHook(MsgAskFn hook);
UiOutOfMemoryFn uiSetOutOfMemoryHook(UiOutOfMemoryFn hook);

// The lines of an OEM text ('|' separated) as UTF-8, each with its line
// feed: what the default hooks write.
#include <string>
std::string msgTerminalLines(const char* text);
