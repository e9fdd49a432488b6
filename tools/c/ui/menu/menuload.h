// Menus read from resource libraries (kind 15 records, content versions
// 0-2; the body as menubody.h reads it).  Read errors are reported by the
// resource library (resLibError) and give null or -1.
//
// menuLoadEx (lib, name, noBar): the loaded menu, its resource name and
// library file copied into it; unless noBar is set, the top items' columns
// are numbered (menuNumberColumns) and a bar of them is created and shown
// on row 0 (null, nothing left behind, when it cannot be).  menuLoad (lib,
// name) = menuLoadEx (lib, name, false).  menuRunLoaded (loaded): the bar
// run from the keyboard (menuBarRun), 0 for null.
// panelLoadMenu (panel, lib, name) -> 0 or -1: the menu, its columns
// numbered, becomes the panel's menu line; the panel owns it (an earlier
// loaded menu is freed).  panelAttachMenuResource (panel, lib, name,
// command, text) -> 0 or -1: the menu attached after the item with that
// command or text (panelAttachMenu), owned by the attachment.
// menuExport (lib, outputPath, name) -> 0 or -1: the text export of the
// record (menuexport.h) written to the file.
#pragma once

#include "res/reslib.h"
#include "ui/panel/loadedmenu.h"
#include "ui/panel/panel.h"

inline constexpr int kResKindMenu = 15;

LoadedMenu* menuLoadEx(ResLib* lib, const char* name, bool noBar);
LoadedMenu* menuLoad(ResLib* lib, const char* name);
int menuRunLoaded(LoadedMenu* loaded);
int panelLoadMenu(Panel* panel, ResLib* lib, const char* name);
int panelAttachMenuResource(Panel* panel, ResLib* lib, const char* name, int command,
                            const char* text);
int menuExport(ResLib* lib, const char* outputPath, const char* name);
