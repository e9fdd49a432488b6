/*
 * Works out where each part of a panel's block starts and sets the panel's pointers from those
 * offsets. The offsets follow from the extra size and the two counts alone, so equal arguments
 * give equal layouts.
 */
#include "ui/panel/panelblock.h"

namespace {

// Rounds up to a multiple of the alignment: 13 with 8 gives 20 / 8 * 8 = 16.
std::size_t alignUp(std::size_t at, std::size_t alignment) {
  return (at + alignment - 1) / alignment * alignment;
}

}  // namespace

PanelLayout panelLayout(std::size_t extraSize, int fieldCount, int labelCount) {
  PanelLayout layout;
  layout.ext = alignUp(sizeof(Panel) + extraSize, alignof(PanelExt));
  layout.fields = alignUp(layout.ext + sizeof(PanelExt), alignof(PanelField));
  layout.labels = alignUp(layout.fields + fieldCount * sizeof(PanelField), alignof(PanelLabel));
  layout.size = layout.labels + labelCount * sizeof(PanelLabel);
  return layout;
}

void panelPointInto(Panel* panel, char* block, const PanelLayout& layout) {
  panel->ext = reinterpret_cast<PanelExt*>(block + layout.ext);
  panel->fields = reinterpret_cast<PanelField*>(block + layout.fields);
  panel->labels = reinterpret_cast<PanelLabel*>(block + layout.labels);
}

void panelInitExt(PanelExt* ext) {
  ringInit(&ext->captions, 0, offsetof(FrameCaption, link));
  ringInit(&ext->menuResources, RING_NOT_OWNER, 0);
}
