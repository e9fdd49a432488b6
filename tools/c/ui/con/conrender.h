// Texts rendered into a row of cells and written: hot-key texts, the status
// line and attribute spans.  Each renders into a row of its own (width
// cells), then writes it as conWriteRun does; a row that cannot be had
// draws nothing.  A width of 0 or less draws nothing.
//
// Spans are 5 packed bytes {16-bit first cell, 16-bit end cell (exclusive),
// attribute}; a span sets the attribute of cells first .. end - 1 of the
// row (cut at its width); one with end <= first changes nothing.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ConSpan {
  uint16_t first;
  uint16_t end;
  uint8_t attr;
};
#pragma pack(pop)
static_assert(sizeof(ConSpan) == 5, "a span is five packed bytes");

// cellsRenderHot with the current attribute as normal, no right-hand text,
// no indent.
void conWriteHotText(int x, int y, const char* text, int width, uint8_t hotAttr);
// The text across the whole bottom row in the attribute, the current
// attribute unchanged afterwards.
void conStatusText(const char* text, uint8_t attr, uint8_t hotAttr);
// width cells from the text in the current attribute, then the spans.
void conWriteSpans(int x, int y, const char* text, int width, int spanCount, const ConSpan* spans);
// The same with cellsOverlayAttr of the attribute string between the text
// and the spans.
void conWriteSpansAttr(int x, int y, const char* text, int width, int spanCount,
                       const ConSpan* spans, const char* attrs);
