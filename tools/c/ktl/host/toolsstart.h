// The start of the tools application: a console program of the suite that
// works with the record manager, operators and script macros.
//
// toolsAppStart (program, a, b, file program, settings, letter, login,
// runner, pre-login, pre-menu, after, menu) -> 1 when the start failed, 0
// when the program ran or stopped at the login or the access check:
//  1. the console application starts (program, a, b);
//  2. "<settings>.ini" gives the folders (toolsReadDirs; its failure: 1);
//  3. the tools folders are set and the names of the file program derived;
//  4. "GROUP" of the group file (the settings' own name by default) is the
//     group under which the process registers (netLockRegister), the
//     database folder being current;
//  5. "tools.lbr" and the file program's ".lbr" of EXECDIR open (either
//     failing: resLibError, 1), closed at exit; the program's becomes the
//     current library;
//  6. its ".hlp" is the help file, F1 shows help on every panel;
//  7. a refused registry (sessSetExclusive) shows user message 3, or 5
//     while the registry is held exclusively, and gives 1;
//  8. the operator number is the program's first argument (0 without);
//     the password comes from KTOPERPWD, which is then cleared from the
//     environment, else from the second argument, which is blanked in the
//     argument vector at once; it goes to the login as its preset and is
//     wiped afterwards, never traced or shown;
//  9. the pre-login hook answering non-zero, or a refused login, gives 0;
// 10. an operators file the login left open gets the number as "%4d" in
//     its key buffer (no further than the key's length) and operation 3;
// 11. a letter the operator may not use shows user message 4 and gives 0;
// 12. the title: 17 shade characters centred in the middle row, the name
//     of the letter's access type (type group 22) over them;
// 13. unless the pre-menu hook answers non-zero: the menu replacement, or
//     the operator's menu (operMenuCollect) on the menu bar, each chosen
//     item run with the runner until a run answers 27 or nothing is
//     chosen; without items the menu entries' list (operMenuOpDict with
//     operMenuKeyProc);
// 14. the after hook.
// toolsAppStartDefault: the same without a menu replacement.
// toolsItemRunner (): the runner of the running start (null before).
// toolsInstallSeams (): the console's application commands go to
// toolsAppCommand and the operator menu tree is built by
// operMenuBuildLevel (toolsAppStart does it first).
//
// operMenuCollect (items, count, operator, letter) -> operBuildMenu's
// status: the tree, its top items numbered from 1 by their bar columns
// (each advanced by the length of the text before it, "~" marks not
// counted); when the program kind word (appUiMode) is non-zero an item of
// a pop-up that opens a sub-menu and has more than 3 characters shows the
// character 16 before its last blank.
// toolsCentreText (text): the text centred in the middle row in the start
// screen's colour.
// operMenuKeyProc (row panel, key): the keys of the menu entries' list:
// Enter runs the current entry's item with the runner and rebuilds the
// list; F8 and F9 do nothing; the others go to browseKeyProc.
#pragma once

#include <cstdint>

#include "ui/data/oper/operitem.h"
#include "ui/data/oper/operlogin.h"

struct MenuItem;
struct Panel;

typedef int (*ToolsHook)();
typedef void (*ToolsAfterHook)();

int toolsAppStart(const char* program, int32_t a, int32_t b, const char* fileProgram,
                  const char* settings, char letter, OperOpenProc login, OperItemProc runner,
                  ToolsHook preLogin, ToolsHook preMenu, ToolsAfterHook after, ToolsHook menu);
int toolsAppStartDefault(const char* program, int32_t a, int32_t b, const char* fileProgram,
                         const char* settings, char letter, OperOpenProc login, OperItemProc runner,
                         ToolsHook preLogin, ToolsHook preMenu, ToolsAfterHook after);
OperItemProc toolsItemRunner();
void toolsInstallSeams();

int32_t operMenuCollect(MenuItem** items, int* count, int16_t oper, int16_t letter);
void toolsCentreText(const char* text);
int operMenuKeyProc(Panel* rowPanel, int key);
