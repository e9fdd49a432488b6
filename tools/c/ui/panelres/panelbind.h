// Binding a panel read from a resource to its program: procedure, user
// data, texts and the fields' value buffers.
//
// panelBind (panel, proc, userData, statusText, title, values): sets the
// procedure and the user data; the status text and the title when not
// null; and each field's value pointer from values (one entry a field, in
// field order) where the entry is not null.  values may be null.
// panelBindV: the same with the value pointers as further arguments, one
// for each of the panel's fields (void*, null to keep the field's own).
// scrollBind (list, fieldProc, userData, statusText, title, rowCallback,
// rowData, rowCount): the list's standard procedure (scrollKeyProc) with
// fieldProc as its row procedure, the user data, the texts when not null,
// the row callback, row data and row count.
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"
#include "ui/scroll/scrollpanel.h"

void panelBind(Panel* panel, PanelProc proc, intptr_t userData, const char* statusText,
               const char* title, void* const* values);
void panelBindV(Panel* panel, PanelProc proc, intptr_t userData, const char* statusText,
                const char* title, ...);
void scrollBind(ScrollPanel* list, PanelProc fieldProc, intptr_t userData, const char* statusText,
                const char* title, ScrollRowProc rowCallback, void* rowData, int rowCount);
