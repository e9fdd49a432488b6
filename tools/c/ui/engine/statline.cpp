/*
 * Keeps the wanted text and its state in two file-level variables, so that changing the text and
 * drawing it are separate steps. The setters store and mark, and statLineFlush is the one place
 * that draws the text. Saving flushes first and restoring leaves the text undrawn, so nested
 * pushes must be popped in reverse order.
 */
#include "ui/engine/statline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "console/msgbox.h"
#include "ui/con/conoutput.h"
#include "ui/con/conrender.h"
#include "ui/con/constate.h"
#include "ui/engine/refresh.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"

namespace {

constexpr std::size_t kTextMax = 255;
constexpr uint32_t kStatusSet = 3;

std::string current;
int state = 0;

}  // namespace

void statLineSet(const char* text) {
  // Text past the limit is cut before the comparison, so a change beyond byte 255 counts as no
  // change.
  const std::string next(text ? text : "", text ? strnlen(text, kTextMax) : 0);
  if (next == current && state != -1) return;
  current = next;
  state = 1;
}

void statLineSetText(const char* text) { statLineSetEx(text, true); }

void statLineSetEx(const char* text, bool refresh) {
  statLineSet(text);
  if (refresh) uiRefresh();
}

void statLineClear() {
  current.clear();
  state = 1;
  uiRefresh();
}

bool statLineFlush() {
  if (state != 1) return false;
  const uint8_t normal = uiColor(kStatusSet, kElemInput, 0);
  // The hot-key attribute is OR-ed in whole: 0x70 with 0x04 gives 0x74.
  uint8_t hot = static_cast<uint8_t>((normal & 0xF0) | uiColor(kStatusSet, kElemHotKey, 0));
  if (uiActiveColorTable() != kColorTableColor) hot = normal;
  conStatusText(current.c_str(), normal, hot);
  state = 0;
  return true;
}

void statLineSave(StatLineRow* row) {
  // Draws pending text first, or the copy would hold an outdated row.
  statLineFlush();
  if (!row) return;
  row->resize(static_cast<std::size_t>(conState().cols));
  conReadBottomRow(row->data());
}

void statLineRestore(const StatLineRow* row) {
  if (row) {
    const int cols = conState().cols, rows = conState().rows;
    // An 80-cell copy on a 132-column screen writes 80 cells, and columns 80 to 131 are blanked.
    const int kept = std::min(cols, static_cast<int>(row->size()));
    conWriteRun(0, rows - 1, kept, row->data());
    if (kept < cols)
      conFillRect(kept, rows - 1, cols - 1, rows - 1, ' ', uiColor(kStatusSet, kElemInput, 0));
  }
  state = -1;
  uiRefresh();
}

StatLineRow* statLinePush(const char* text) {
  auto* row = new (std::nothrow) StatLineRow;
  if (!row) {
    uiOutOfMemory();
    return nullptr;
  }
  statLineSave(row);
  statLineSetText(text);
  return row;
}

void statLinePop(StatLineRow* row) {
  if (!row) return;
  statLineRestore(row);
  delete row;
}

int statLineState() { return state; }
