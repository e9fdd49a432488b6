// Building a panel in one block (panel.h), and appending its labels and
// fields.  Coordinates are screen cells, fields and labels relative to the
// panel's corner.
//
// panelNew (flags, field count, label count, x1, y1, x2, y2, help id,
// initial field, extra size): the block with room for the declared fields
// and labels, the extra area rounded up to a multiple of 4 (5 reserves 8);
// the requested field is none, the counts start at 0.  Null, after
// uiOutOfMemory, when the heap is exhausted.  panelNewProc adds procedure,
// user data, status text and title; panelNewExtra an extra area of the
// scroll extension (scrollpanel.h) plus the extra size, with the five list
// geometry values stored in it.  scrollNew: panelNewExtra without an area
// of the owner's, then procedure, user data, status text, title, row
// callback, row data and row count.
//
// The add functions refuse (null, the count unchanged) beyond the counts the
// panel was built for.  panelAddField fills the listed fields and clears
// the state; panelAddItem the same without value and links (all "no
// field").
#pragma once

#include <cstdint>

#include "ui/panel/panel.h"
#include "ui/scroll/scrollpanel.h"

inline constexpr uint32_t kListExtraSize = kScrollExtSize;

Panel* panelNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                uint32_t helpId, int initialField, uint32_t extraSize);
Panel* panelNewProc(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                    PanelProc proc, uint32_t helpId, intptr_t userData, int initialField,
                    const char* statusText, const char* title);
Panel* panelNewExtra(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                     uint32_t helpId, int initialField, int rows, int rowX, int rowY, int rowWidth,
                     int rowHeight, uint32_t extraSize);
ScrollPanel* scrollNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                       int y2, PanelProc proc, uint32_t helpId, intptr_t userData, int initialField,
                       const char* statusText, const char* title, int rows, int rowX, int rowY,
                       int rowWidth, int rowHeight, ScrollRowProc rowCallback, void* rowData,
                       int rowCount);

PanelLabel* panelAddLabel(Panel* panel, uint32_t attr, const char* text, int x, int y);
PanelLabel* panelAddLabelBox(Panel* panel, uint32_t attr, int x, int y, int width, int height,
                             int frameKind);
PanelField* panelAddField(Panel* panel, uint8_t kind, uint32_t colorWord, uint8_t valueType,
                          void* value, int32_t length, int x, int y, int width, int height,
                          int linkPrev, int linkNext, int linkUp, int linkDown, uint32_t helpId);
PanelField* panelAddItem(Panel* panel, uint8_t kind, uint32_t colorWord, uint8_t valueType,
                         int32_t length, int x, int y, int width, int height, uint32_t helpId);
