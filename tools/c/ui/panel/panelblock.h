// The layout of a panel's one block, shared by its construction and its
// copy: header, extra area, extension, fields, labels, each part aligned
// for what it holds.
#pragma once

#include <cstddef>

#include "ui/panel/panel.h"

struct PanelLayout {
  std::size_t ext, fields, labels, size;
};

PanelLayout panelLayout(std::size_t extraSize, int fieldCount, int labelCount);
// Points the panel's extension and arrays at their places in the block.
void panelPointInto(Panel* panel, char* block, const PanelLayout& layout);
// The caption and menu-resource lists of a zero-filled extension.
void panelInitExt(PanelExt* ext);
