/*
 * Builds a panel as one zero-filled heap block with its fields, labels and an optional extra area,
 * then fills the field and label slots one after another. panelNewProc, panelNewExtra and
 * scrollNew all end up in panelNew, pass its null on and add their own members to its result. The
 * counts given at creation are fixed capacities: the add functions move the current counts up
 * towards them and answer null once they are reached. Texts and field values are stored as bare
 * pointers, so the caller keeps them alive as long as the panel uses them.
 */
#include "ui/panel/panelnew.h"

#include <new>

#include "ui/panel/panelblock.h"
#include "ui/panel/uialloc.h"

Panel* panelNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                uint32_t helpId, int initialField, uint32_t extraSize) {
  // Both counts are stored in one byte, where 256 would become 0. A count out of range gives null
  // without the out-of-memory report that a failing uiAlloc makes.
  if (fieldCount < 0 || fieldCount > 255 || labelCount < 0 || labelCount > 255) return nullptr;
  // Rounding up to a multiple of 4 turns 5 into 8 and leaves 8 alone. The same expression fills
  // extraSize below, so the stored size matches the area laid out.
  const PanelLayout layout = panelLayout((extraSize + 3) & ~3u, fieldCount, labelCount);
  auto* block = static_cast<char*>(uiAlloc(layout.size));
  if (!block) return nullptr;
  // Only the Panel at the start of the block is constructed; what lies behind it relies on
  // uiAlloc's zero fill.
  auto* panel = new (block) Panel{};
  panel->extraSize = (extraSize + 3) & ~3u;
  panel->blockSize = layout.size;
  panel->fieldCapacity = static_cast<uint8_t>(fieldCount);
  panel->labelCapacity = static_cast<uint8_t>(labelCount);
  panelPointInto(panel, block, layout);
  panel->flags = flags;
  panel->x1 = static_cast<int16_t>(x1);
  panel->y1 = static_cast<int16_t>(y1);
  panel->x2 = static_cast<int16_t>(x2);
  panel->y2 = static_cast<int16_t>(y2);
  panel->helpId = helpId;
  panel->initialField = static_cast<uint8_t>(initialField);
  panel->requestedField = kNoField;
  panelInitExt(panel->ext);
  return panel;
}

Panel* panelNewProc(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                    PanelProc proc, uint32_t helpId, intptr_t userData, int initialField,
                    const char* statusText, const char* title) {
  Panel* panel = panelNew(flags, fieldCount, labelCount, x1, y1, x2, y2, helpId, initialField, 0);
  if (!panel) return nullptr;
  panel->proc = proc;
  panel->userData = userData;
  panel->statusText = statusText;
  panel->title = title;
  return panel;
}

Panel* panelNewExtra(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2, int y2,
                     uint32_t helpId, int initialField, int rows, int rowX, int rowY, int rowWidth,
                     int rowHeight, uint32_t extraSize) {
  // The scroll extension is reserved on top of the owner's rounded size, which gives
  // scrollOf(panel)->list room for the values stored below.
  Panel* panel = panelNew(flags, fieldCount, labelCount, x1, y1, x2, y2, helpId, initialField,
                          kListExtraSize + ((extraSize + 3) & ~3u));
  if (!panel) return nullptr;
  ScrollExt& list = scrollOf(panel)->list;
  list.rows = rows;
  list.rowX = static_cast<int16_t>(rowX);
  list.rowY = static_cast<int16_t>(rowY);
  list.rowWidth = static_cast<int16_t>(rowWidth);
  list.rowHeight = static_cast<int16_t>(rowHeight);
  return panel;
}

ScrollPanel* scrollNew(uint32_t flags, int fieldCount, int labelCount, int x1, int y1, int x2,
                       int y2, PanelProc proc, uint32_t helpId, intptr_t userData, int initialField,
                       const char* statusText, const char* title, int rows, int rowX, int rowY,
                       int rowWidth, int rowHeight, ScrollRowProc rowCallback, void* rowData,
                       int rowCount) {
  Panel* panel = panelNewExtra(flags, fieldCount, labelCount, x1, y1, x2, y2, helpId, initialField,
                               rows, rowX, rowY, rowWidth, rowHeight, 0);
  if (!panel) return nullptr;
  panel->proc = proc;
  panel->userData = userData;
  panel->statusText = statusText;
  panel->title = title;
  ScrollPanel* list = scrollOf(panel);
  list->list.rowCallback = rowCallback;
  list->list.rowData = rowData;
  list->list.rowCount = rowCount;
  return list;
}

PanelLabel* panelAddLabel(Panel* panel, uint32_t attr, const char* text, int x, int y) {
  if (!panel || panel->labelCount >= panel->labelCapacity) return nullptr;
  // The slot is counted before it is filled, and the reset that follows gives the members not set
  // here their defaults.
  PanelLabel& label = panel->labels[panel->labelCount++];
  label = {};
  label.attr = attr;
  label.text = text;
  label.x = static_cast<int16_t>(x);
  label.y = static_cast<int16_t>(y);
  return &label;
}

PanelLabel* panelAddLabelBox(Panel* panel, uint32_t attr, int x, int y, int width, int height,
                             int frameKind) {
  if (!panel || panel->labelCount >= panel->labelCapacity) return nullptr;
  PanelLabel& label = panel->labels[panel->labelCount++];
  label = {};
  label.attr = attr;
  // Box geometry is cut to unsigned bytes, unlike the int16_t position of a text label: -1 becomes
  // 255 and 300 becomes 44.
  label.boxX = static_cast<uint8_t>(x);
  label.boxY = static_cast<uint8_t>(y);
  label.boxWidth = static_cast<uint8_t>(width);
  label.boxHeight = static_cast<uint8_t>(height);
  // The marker tells a box from a text label; panelFieldForLabel, for one, answers null for a
  // label that carries it.
  label.marker = kLabelBoxMarker;
  label.frame = static_cast<int16_t>(frameKind);
  return &label;
}

PanelField* panelAddField(Panel* panel, uint8_t kind, uint32_t colorWord, uint8_t valueType,
                          void* value, int32_t length, int x, int y, int width, int height,
                          int linkPrev, int linkNext, int linkUp, int linkDown, uint32_t helpId) {
  if (!panel || panel->fieldCount >= panel->fieldCapacity) return nullptr;
  PanelField& field = panel->fields[panel->fieldCount++];
  // Unlike a label, the slot is not reset as a whole: members not listed here, such as hint and
  // picture, keep what the block already holds.
  field.kind = kind;
  field.color = colorWord;
  field.valueType = valueType;
  field.value = value;
  field.length = length;
  field.x = static_cast<int16_t>(x);
  field.y = static_cast<int16_t>(y);
  field.width = static_cast<int16_t>(width);
  field.height = static_cast<int16_t>(height);
  field.linkPrev = static_cast<int16_t>(linkPrev);
  field.linkNext = static_cast<int16_t>(linkNext);
  field.linkUp = static_cast<int16_t>(linkUp);
  field.linkDown = static_cast<int16_t>(linkDown);
  field.helpId = helpId;
  // A caller with a state of its own must store it after this call, as readField does for resource
  // panels.
  field.state = 0;
  return &field;
}

PanelField* panelAddItem(Panel* panel, uint8_t kind, uint32_t colorWord, uint8_t valueType,
                         int32_t length, int x, int y, int width, int height, uint32_t helpId) {
  // The value and the four links can still be set through the returned field.
  return panelAddField(panel, kind, colorWord, valueType, nullptr, length, x, y, width, height,
                       kNoField, kNoField, kNoField, kNoField, helpId);
}
