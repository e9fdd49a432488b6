// panelCopy (panel, keepMenus): a new panel, its block copied byte for byte
// from the source's; the arrays and the extension point into the copy, and
// every text pointer that pointed inside the source block (label texts,
// field hints and pictures, status text, title, extra text) is moved by the
// same distance.  In the copy the current field is the first, the requested
// field 0, the saved screen and the global-keys-off word cleared; without
// keepMenus the menu items and their count are cleared, with it the copy
// shares the source's items (the source keeps owning a loaded menu they
// lie in); the loaded menu, both built item arrays with their count and the
// menu bar, which the source owns, are always cleared.  Each field
// gets a fresh attachment record holding a copy of the source's (its owned
// texts duplicated), or zeros; the captions and the mode record are copied
// too, so that the two panels share nothing they free.  Null, after
// uiOutOfMemory, when the block cannot be had; without attachments when
// only they cannot.  A panel whose extension is not in its block is copied
// with a fresh empty extension.
#pragma once

#include "ui/panel/panel.h"

Panel* panelCopy(Panel* panel, bool keepMenus);
