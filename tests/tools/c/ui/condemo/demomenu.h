// condemo's sub-commands of the menus (texts plain UTF-8 words here, as a
// menu's texts are typed):
//   menuexport BODYFILE NAME [VERSION]
//                       the text export of a raw menu body read as content
//                       version VERSION (2 when not given), CP866 bytes; a
//                       refused body: the library's message, status 1
//   keyname KEY WIDTH TEXT
//                       keyNameText's buffer between "[" and "]"
//   hotkeys TEXT...     the hot-key positions menuAssignHotKeys gives the
//                       items of one list (255 for none)
//   menudemo [LIB NAME] runs a panel with the menu line "Файл" (" Открыть "
//                       1001, " Сохранить " 1002) and "Правка"
//                       (" Копировать " 2001), or with the menu record NAME
//                       of the resource library LIB, and prints the first
//                       code of 1000 or more its procedure receives (0 for
//                       none); a record that cannot be read: the library's
//                       message and status 1
// Answers false for another command; sets *status for one it ran.
#pragma once

#include <string>
#include <vector>

bool demoMenuCommand(const std::vector<std::string>& args, int* status);
