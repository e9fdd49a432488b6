// Array list panels read from the resource library: resource kind 12, the
// body of a list panel (kind 9) whose panel has the record list's own area
// after the scroll extension, so that it runs as a ScrollArray.
//
// arrayScrollReader (lib, out) -> 0 or 13: the body read (headers of 21,
// 25 and 33 bytes for content versions 0, 1 and 2 and later, a counted
// skip in front from version 1 on, style bit 20 taken out as the flag that
// reads every field's value text); on 13 nothing stays allocated.
// resLoadArrayScroll (lib, name) -> the list, or null after resLibError's
// report; its resource name (9 characters) and the library's file (255)
// kept in the panel.
// arrayScrollSetup (list, keyProc, userData, statusText, title, rowCallback,
// rowData, rowCount, recSize, maxRows, newPanel, editPanel, onInsert,
// onSaveNew, onSaveEdit, listFlags): the scroll part bound as scrollBind
// does (keyProc the row procedure; texts kept when null), then the record
// list's size, panels, callbacks and flags.
#pragma once

#include <cstdint>

#include "ui/records/scrollarray.h"

struct ResLib;

inline constexpr int kResKindArrayList = 12;

int arrayScrollReader(ResLib* lib, void* out);
ScrollArray* resLoadArrayScroll(ResLib* lib, const char* name);
void arrayScrollSetup(ScrollArray* list, PanelProc keyProc, intptr_t userData,
                      const char* statusText, const char* title, ScrollRowProc rowCallback,
                      void* rowData, int rowCount, int32_t recSize, int32_t maxRows,
                      Panel* newPanel, Panel* editPanel, ScrollArrayFn onInsert,
                      ScrollArrayFn onSaveNew, ScrollArrayFn onSaveEdit, uint8_t listFlags);
