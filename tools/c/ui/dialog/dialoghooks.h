// The runtime's message window, message box and question (console/
// cwinmsg.h, console/msgbox.h) shown on the console while it is open: the
// console's open puts these dialogs in as the runtime's hooks and its close
// puts back the hooks found.
#pragma once

void uiDialogsAttach();
void uiDialogsDetach();
