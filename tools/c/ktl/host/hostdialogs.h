// The console host's built-in module "dialogs": programs, message boxes
// with buttons and web forms for scripts, added to every instance as it
// starts (message 47).
//
//   StartProg (program, [arguments], [BOOL wait-less, default TRUE]): the
//     program started from an argument vector (extAppStart; a leading "$"
//     asks for the terminal, which here is the same), never a shell; -1
//     when it cannot be started; with the third argument FALSE the exit
//     code once it ended (no time limit), else 0 at once.
//   MsgBoxEx (text, [flags MB_*], [default IND_*], [title], [status text]):
//     the message box of btrv/msgboxex.h; its MB_* and IND_* constants.
//   WebForm (form, four texts): runtime error 42: the console has no web
//     forms.
//
// dateMonthName (date, out, size): the month word of the amount-in-words
// description for the date's month, "***" for a month outside 1 to 12.
#pragma once

#include <cstddef>

#include "dates/dates.h"

struct ScriptModule;
struct ScriptThreadState;

ScriptModule* hostDialogsModule(ScriptThreadState* state);
char* dateMonthName(const DateRec* date, char* out, std::size_t size);
