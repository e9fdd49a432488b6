// Cell-row helpers of the console port and the panels.  n counts cells;
// every helper writes at most n cells.
//
// cellsRenderHot (text, right-hand text or null, cells, n, indent, normal,
// hot): indent blanks in the normal attribute; then the text, where "~"
// switches between the normal and the hot attribute (starting normal) and
// takes no cell, until the width is full.  A right-hand text (rendered the
// same way, starting normal) goes so that it, followed by indent blanks,
// ends at the row's end, when its length plus the indent is less than the
// width left after the indent; blanks lead up to it in the attribute current
// after the text.  The rest of the width is blanks in the attribute current
// at that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/conbackend.h"

void cellsFill(ConCell* cells, int n, uint8_t ch, uint8_t attr);
void cellsSetAttr(ConCell* cells, int n, uint8_t attr);
// n cells from the text in one attribute, blanks after its end.
void cellsFromText(ConCell* cells, int n, const char* text, uint8_t attr);
// Each byte of the string becomes the attribute of its cell, except 17,
// which leaves the cell alone; stops at the string's end or after n cells.
inline constexpr uint8_t kAttrKeep = 17;
void cellsOverlayAttr(ConCell* cells, int n, const char* attrs);
void cellsRenderHot(const char* text, const char* right, ConCell* cells, int n, int indent,
                    uint8_t normalAttr, uint8_t hotAttr);
// The length of a text without its "~" marks.
int strLenNoTilde(const char* text);
