/*
 * Builds a row of cells in memory from a text and its attributes, then hands it to conWriteRun,
 * which cuts it to the screen. The row has the full width asked for, so span and text positions
 * count from the text's start even when part of it lies off the screen. The normal attribute comes
 * from the console state at the time of the call.
 */
#include "ui/con/conrender.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ui/con/concells.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"

namespace {

// A row of width cells for one call, empty when it cannot be had.
std::vector<ConCell> rowOf(int width) {
  std::vector<ConCell> row;
  if (width <= 0) return row;
  try {
    // A failed resize leaves the vector empty, so callers need only test empty() for this and for
    // a width of 0 or less.
    row.resize(static_cast<std::size_t>(width));
  } catch (const std::bad_alloc&) {
  }
  return row;
}

void applySpans(std::vector<ConCell>& row, int spanCount, const ConSpan* spans) {
  const int width = static_cast<int>(row.size());
  for (int i = 0; spans && i < spanCount; ++i) {
    const ConSpan span = spans[i];
    // In a row of 10 cells a span from 8 to 15 sets cells 8 and 9. Where spans overlap, the later
    // one wins.
    const int end = std::min<int>(span.end, width);
    for (int c = span.first; c < end; ++c) row[c].attr = span.attr;
  }
}

void writeSpans(int x, int y, const char* text, int width, int spanCount, const ConSpan* spans,
                const char* attrs) {
  std::vector<ConCell> row = rowOf(width);
  if (row.empty()) return;
  cellsFromText(row.data(), width, text, conGetTextAttr());
  if (attrs) cellsOverlayAttr(row.data(), width, attrs);
  applySpans(row, spanCount, spans);
  conWriteRun(x, y, width, row.data());
}

}  // namespace

void conWriteHotText(int x, int y, const char* text, int width, uint8_t hotAttr) {
  std::vector<ConCell> row = rowOf(width);
  if (row.empty()) return;
  cellsRenderHot(text, nullptr, row.data(), width, 0, conGetTextAttr(), hotAttr);
  conWriteRun(x, y, width, row.data());
}

void conStatusText(const char* text, uint8_t attr, uint8_t hotAttr) {
  // conWriteHotText takes its normal attribute from the state, so it is swapped in for the call
  // and put back after.
  const uint8_t before = conSetTextAttr(attr);
  conWriteHotText(0, conState().rows - 1, text, conState().cols, hotAttr);
  conSetTextAttr(before);
}

void conWriteSpans(int x, int y, const char* text, int width, int spanCount, const ConSpan* spans) {
  writeSpans(x, y, text, width, spanCount, spans, nullptr);
}

void conWriteSpansAttr(int x, int y, const char* text, int width, int spanCount,
                       const ConSpan* spans, const char* attrs) {
  writeSpans(x, y, text, width, spanCount, spans, attrs);
}
