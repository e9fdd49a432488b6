/*
 * Loads an array list through the shared list reader and binds it to its row procedure, record
 * layout, callbacks and flags.
 */
#include "ui/data/dict/arrayres.h"

#include "ui/panel/panelnew.h"
#include "ui/panelres/panelbind.h"
#include "ui/panelres/panelres.h"

int arrayScrollReader(ResLib* lib, void* out) {
  // The extra size includes the ScrollArrayArea, so the panel read can serve as a ScrollArray
  // whose array part arrayScrollSetup fills in.
  return listResourceReader(lib, out, kListExtraSize + sizeof(ScrollArrayArea));
}

ScrollArray* resLoadArrayScroll(ResLib* lib, const char* name) {
  return scrollArrayOf(panelLoadResourceKind(lib, name, kResKindArrayList, arrayScrollReader));
}

void arrayScrollSetup(ScrollArray* list, PanelProc keyProc, intptr_t userData,
                      const char* statusText, const char* title, ScrollRowProc rowCallback,
                      void* rowData, int rowCount, int32_t recSize, int32_t maxRows,
                      Panel* newPanel, Panel* editPanel, ScrollArrayFn onInsert,
                      ScrollArrayFn onSaveNew, ScrollArrayFn onSaveEdit, uint8_t listFlags) {
  // rowData and rowCount go to the scroll part only; recSize and maxRows belong to the array area.
  scrollBind(&list->scroll, keyProc, userData, statusText, title, rowCallback, rowData, rowCount);
  ScrollArrayArea& a = list->array;
  a.recSize = recSize;
  a.maxRows = maxRows;
  a.newPanel = newPanel;
  a.editPanel = editPanel;
  a.onInsert = onInsert;
  a.onSaveNew = onSaveNew;
  a.onSaveEdit = onSaveEdit;
  a.listFlags = listFlags;
}
