/*
 * Draws, reads and moves runs and rectangles of character cells through the back end. Rectangles
 * are handled row by row, and clipRun works out which cells of a row lie on the screen;
 * conFillAttr passes its run on uncut. Text writes, reads and moves share the state's one row
 * buffer as scratch, so what it holds lasts only until the next such call.
 */
#include "ui/con/conoutput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/con/constate.h"

namespace {

// The part of a run of count cells from column x on row y that lies on the
// row buffer and the screen: its first column, the cells skipped before it
// and the cells left.
struct Run {
  int x;
  int skip;
  int count;
};

// Inlined into every writer: returned from a call, the 12-byte run is built
// in memory by two narrow stores and read back by one wide load, which the
// processor cannot forward and so waits for (a measurable cost per run).
[[gnu::always_inline]] inline Run clipRun(int x, int y, int count) {
  const ConsoleState& s = conState();
  const int cols = static_cast<int>(s.rowBuffer.size());
  // The x >= cols test also keeps the upper bound of the clamp below from going negative, which
  // std::clamp does not allow.
  if (y < 0 || y >= s.rows || count <= 0 || x >= cols) return {0, 0, 0};
  // With 80 columns, x = -3 and count = 10 give skip 3, column 0 and 7 cells; x = 75 and count =
  // 10 give skip 0 and 5 cells.
  const int skip = x < 0 ? std::min(-x, count) : 0;
  return {x + skip, skip, std::clamp(count - skip, 0, cols - (x + skip))};
}

void writeRowBuffer(const Run& run, int y) {
  if (run.count > 0) conBackend().writeCells(run.x, y, conState().rowBuffer.data(), run.count);
}

void fillRun(int x, int y, int count, ConCell cell) {
  const Run run = clipRun(x, y, count);
  if (run.count > 0) conBackend().fillCells(run.x, y, run.count, cell);
}

}  // namespace

void conFillScreen(uint8_t ch, uint8_t attr) {
  for (int y = 0; y < conState().rows; ++y) fillRun(0, y, conState().cols, {ch, attr});
}

uint8_t conSetTextAttr(uint8_t attr) { return std::exchange(conState().textAttr, attr); }

uint8_t conGetTextAttr() { return conState().textAttr; }

int conWriteText(int x, int y, const char* text) {
  if (!text || !*text) return 0;
  const int length = static_cast<int>(std::strlen(text));
  const Run run = clipRun(x, y, length);
  ConCell* row = conState().rowBuffer.data();
  for (int i = 0; i < run.count; ++i) {
    // The row buffer is filled from index 0 whatever the column: run.x places the cells on the
    // screen, and run.skip passes over the characters left of it.
    const char ch = text[run.skip + i];
    row[i] = {static_cast<uint8_t>(ch == '\n' ? ' ' : ch), conState().textAttr};
  }
  writeRowBuffer(run, y);
  return run.count;
}

int conWritePadded(int x, int y, char* text, std::size_t size, int width) {
  if (!text || size == 0) return 0;
  // One byte is kept for the terminator: width 10 in a buffer of 8 gives end 7, so "abc" gets
  // blanks at 3 to 6 and the zero at 7. A negative width counts as 0 and leaves an empty text.
  const std::size_t end = std::min(static_cast<std::size_t>(std::max(width, 0)), size - 1);
  const std::size_t length = strnlen(text, end);
  std::memset(text + length, ' ', end - length);
  text[end] = '\0';
  return conWriteText(x, y, text);
}

void conFillRun(int x, int y, int count, uint16_t cellWord) {
  // The low byte is the character: 0x1F41 gives character 0x41 in attribute 0x1F.
  fillRun(x, y, count,
          {static_cast<uint8_t>(cellWord & 0xFF), static_cast<uint8_t>(cellWord >> 8)});
}

void conFillAttr(int x, int y, int count, uint8_t attr) {
  // The run may go on into further rows, so clipRun cannot cut it, and the open flag is tested
  // here instead.
  if (conState().open) conBackend().fillAttr(x, y, count, attr);
}

void conFillRect(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr) {
  for (int y = y1; y <= y2; ++y) fillRun(x1, y, x2 - x1 + 1, {ch, attr});
}

void conWriteRun(int x, int y, int count, const ConCell* cells) {
  const Run run = clipRun(x, y, count);
  if (run.count > 0) conBackend().writeCells(run.x, y, cells + run.skip, run.count);
}

void conReadRun(int x, int y, int count, ConCell* cells) {
  const Run run = clipRun(x, y, count);
  if (run.count == 0) return;
  ConCell* row = conState().rowBuffer.data();
  conBackend().readCells(run.x, y, row, run.count);
  // The offset keeps each cell at its own index: with x = -3 the first cell read goes to cells[3].
  std::copy_n(row, run.count, cells + run.skip);
}

void conWriteCells(int x1, int y1, int x2, int y2, const ConCell* cells) {
  const int width = x2 - x1 + 1;
  if (width <= 0) return;
  // The array moves on by the full width even for a row that is cut or off the screen, so the rows
  // after it stay aligned.
  for (int y = y1; y <= y2; ++y, cells += width) conWriteRun(x1, y, width, cells);
}

void conReadCells(int x1, int y1, int x2, int y2, ConCell* cells) {
  const int width = x2 - x1 + 1;
  if (width <= 0) return;
  for (int y = y1; y <= y2; ++y, cells += width) conReadRun(x1, y, width, cells);
}

int conRectBytes(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || y2 < y1) return 0;
  return (x2 - x1 + 1) * (y2 - y1 + 1) * 2;
}

void conReadBottomRow(ConCell* cells) {
  conReadRun(0, conState().rows - 1, conState().cols, cells);
}

void conMoveRect(int x1, int y1, int x2, int y2, int newX, int newY) {
  const int width = x2 - x1 + 1;
  if (width <= 0 || y2 < y1) return;
  const bool topDown = newY < y1;
  ConCell* row = conState().rowBuffer.data();
  for (int i = 0; i <= y2 - y1; ++i) {
    // A source row must be read before the move overwrites it: rows 2 to 4 moved to row 3 go 4 to
    // 5, 3 to 4, then 2 to 3.
    const int y = topDown ? y1 + i : y2 - i;
    const Run run = clipRun(x1, y, width);
    if (run.count == 0) continue;
    conBackend().readCells(run.x, y, row, run.count);
    conBackend().writeCells(newX + run.skip, newY + (y - y1), row, run.count);
  }
}
