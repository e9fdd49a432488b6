// The operator items' and menus' pick lists from the tools' library, and
// the macro path the editor asks for.
//
// operPickModule / operPickUserModule (x, y, height, out) -> 0 with the
// chosen item's record in out, 1 when none was chosen, or the status of a
// failed open (shown with btrvShowError "Справочник выборов"): the list
// "L_ITEM" (number, name) over "itemsyst" or "itemuser", the items of the
// letter operLetter, placed at x, y with height rows as browsePickRecord
// places it.
// operMenuOpDict (procedure) -> the list's answer, or the status of a
// failed open: the list "L_MENUOP" (entry number, name) over the entries
// of (operNumber, operLetter) in "opermenu", the caller's procedure
// getting the keys; the file is closed afterwards when it was closed.
// operMacroPathCb (request, text, size) -> request 9: the host's macro
// search path copied into text, 0 (1 when it does not fit); request 10:
// the name in text with ".mac" added when it has no extension, looked up
// along that path and replaced by the full name found, 0, or 1 when it is
// found in no folder; another request -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/panel/panel.h"

struct OperItemRec;

int32_t operPickModule(int x, int y, int height, OperItemRec* out);
int32_t operPickUserModule(int x, int y, int height, OperItemRec* out);
int32_t operMenuOpDict(PanelProc procedure);
int operMacroPathCb(int request, char* text, std::size_t size);
