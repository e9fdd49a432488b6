// The console editor's menu bar: six top items (file, editing, search,
// printing, running, miscellaneous), each leaf the key it stands for.
// conMenuItems gives the bar's items, built once; conMenuModifiers the
// modifier flags a command's key is typed with, so that a command chosen
// from the menu acts as its key does (Alt for Alt+D, which deletes the
// line).
#pragma once

#include <cstddef>

#include "ui/menu/menuitem.h"

MenuItem* conMenuItems(std::size_t* count);
int conMenuModifiers(int command);
