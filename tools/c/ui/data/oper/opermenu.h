// The operator menu's commands, its loop, and copying and deleting of
// operator menus.
//
// operMenuCommand (command, text, number) -> 0 or -1:
//   1 the parameter channel takes (number, text) (-1 for a text of 512
//     characters or more), then as 2;
//   2, 3 go to the global editor (1 load the text's file, 2 save all, 3
//     reload all); without one key 770 goes into the console input with
//     the command as its flags;
//   4, 5, 6 nothing;
//   7 with a top menu context that is not busy and has a menu: the channel
//     takes (number, text) and key 770 with flags 7 goes into the input;
//   8 the text's first 32-bit word is the form designer's process;
//   anything else -1.
// operMenuPushContext (menu, procedure, user data) / operMenuPopContext.
// operMenuLoop (menu bar, menu, procedure): 0 unless the panel is a menu bar
// (style bit 24); with a menu a context is pushed for the loop.  The bar
// runs (menuLoop) until an item is chosen (its command is the answer) or
// it answers 0; key 770 with flags 7 calls the top context's procedure
// with the channel's number and text, guarded by its busy flag.
//
// operMenuBorrow (target, letter, source) -> status: every entry of the
// source's menu for the letter without the not-copied flag is copied to
// the target in a concurrent transaction of its own (trnRun, 1) with its
// overrides (the entry's, marker 77, and the item's, the entry's marker),
// owned by the target; an entry the target has already (5) is skipped; the
// change hook hears 2 for each copy.  The end of the range is success;
// another status shows btrvShowError ("Заимствование меню операциониста").
// operMenuDelete (operator, letter) -> status: deletes the operator's
// entries for the letter (the change hook hears 4 each), then the
// overrides; a failure shows btrvShowError ("Удаление меню операциониста").
// Both open "opermenu" and "operparm" when they are closed and close what
// they opened.
//
// The choosers ask for the file's name in an input window (the file
// chooser does not serve them yet): operChoosePreparedReport asks
// "Выбор подготовленного отчета" for a file of the text folder (a rooted
// name as it is) and views it; operChooseDebugMacro asks "Выбор макрофайла
// для отладки" for a macro (".mac" added to a name without extension) of
// the first folder of the host's macro path, and opens it in the editor for
// a run: the instance "Default", the per-user output file named after it,
// the item's parameter text (item may be null).  Both answer 0 when
// nothing was chosen, else the editor's result.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"

typedef int (*OperMenuProc)(int32_t number, const char* text, intptr_t user);

inline constexpr int kOperMenuKey = 770;

int operMenuCommand(int command, const char* text, int32_t number);
void operMenuPushContext(void* menu, OperMenuProc procedure, intptr_t user);
void operMenuPopContext();
int operMenuLoop(Panel* bar, void* menu, OperMenuProc procedure);
int32_t operMenuBorrow(int16_t target, int16_t letter, int16_t source);
int32_t operMenuDelete(int16_t oper, int16_t letter);

struct OperItem;
int operChoosePreparedReport();
int operChooseDebugMacro(const OperItem* item);
