// Editor windows in panel fields: the multi-line fields (kinds 4 and 6
// editable, 8 read-only) show their value text in a memory-text window of
// the field's rectangle, which lives in the field's attachment until the
// attachments are freed.
//
// fieldDrawEditor makes the window on first use (a text of length - 1
// bytes, colours element 10 for text and block and 7 when active, loaded
// with the value) and redraws it afterwards.  fieldEditorRun gives the
// window the keyboard (colours 10, 1 and 11, the field editors' shared
// insert mode) until fieldEditorKeys answers a key, then copies an editable
// text back into the value (at most length - 1 bytes) and answers the key.
// fieldEditorKeys ends at a key of the exit table (Tab, Shift+Tab, Esc,
// Enter, Ctrl+Left/Right, a right click, F2-F4, F6, some control keys) or
// at a key the window does not take; a line feed is typed as Enter, mouse
// codes inside the window are the front end's.
#pragma once

#include "edit/win/editwin.h"
#include "ui/panel/panel.h"

void fieldDrawEditor(Panel* panel, PanelField* field, bool editable);
int fieldEditorRun(Panel* panel, PanelField* field);
int fieldEditorKeys(EditWindow* w);
void fieldEditorFree(PanelField* field);
