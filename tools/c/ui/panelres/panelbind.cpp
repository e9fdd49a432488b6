/*
 * Connects an already built panel to its program; panelBindV and scrollBind both go through
 * panelBind.
 */
#include "ui/panelres/panelbind.h"

#include <cstdarg>
#include <vector>

#include "ui/scroll/scrollrun.h"

void panelBind(Panel* panel, PanelProc proc, intptr_t userData, const char* statusText,
               const char* title, void* const* values) {
  // The procedure and user data are overwritten even by null, while a null text keeps the panel's
  // own.
  panel->proc = proc;
  panel->userData = userData;
  if (statusText) panel->statusText = statusText;
  if (title) panel->title = title;
  if (!values) return;
  for (int i = 0; i < panel->fieldCount; ++i)
    if (values[i]) panel->fields[i].value = values[i];
}

void panelBindV(Panel* panel, PanelProc proc, intptr_t userData, const char* statusText,
                const char* title, ...) {
  std::vector<void*> values(panel->fieldCount);
  va_list args;
  va_start(args, title);
  // One pointer is read for each field, so too few arguments are undefined behaviour, and so is a
  // plain 0, which is passed as an int.
  for (void*& value : values) value = va_arg(args, void*);
  va_end(args);
  panelBind(panel, proc, userData, statusText, title, values.data());
}

void scrollBind(ScrollPanel* list, PanelProc fieldProc, intptr_t userData, const char* statusText,
                const char* title, ScrollRowProc rowCallback, void* rowData, int rowCount) {
  // scrollKeyProc takes the panel's procedure slot, so fieldProc goes into rowProc; the null
  // values leave the fields' pointers alone.
  panelBind(&list->panel, scrollKeyProc, userData, statusText, title, nullptr);
  list->list.rowProc = fieldProc;
  list->list.rowCallback = rowCallback;
  list->list.rowData = rowData;
  list->list.rowCount = rowCount;
}
