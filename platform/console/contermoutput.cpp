/*
 * Compares the grid with the copy kept from the previous render and appends sequences and glyphs
 * for the cells that differ. render walks the cells row by row, while moveTo and setAttr stay
 * silent when the tracked position or colour already fits. showCursor runs last, because drawing
 * moves the terminal's cursor. The tracking holds only while the appended bytes reach the terminal
 * complete and in order.
 */
#include "console/contermoutput.h"

#include <cstdio>

namespace {

// Bit 1 stays in place: 1 becomes 4, and 6 becomes 3.
int ansiIndex(int windows) { return (windows & 2) | (windows & 1) << 2 | (windows & 4) >> 2; }

void appendNumber(std::string& out, int n) {
  char digits[12];
  const int len = std::snprintf(digits, sizeof digits, "%d", n);
  out.append(digits, len);
}

// The foreground and background parameters apart, for changing one alone.
std::string foreground(uint8_t attr, bool linuxConsole) {
  const int i = ansiIndex(attr & 7);
  std::string p;
  // Bold persists on the terminal, so a dark foreground must send 22 to cancel it.
  if (linuxConsole) p = attr & 0x08 ? "1;" : "22;";
  appendNumber(p, (attr & 0x08) && !linuxConsole ? 90 + i : 30 + i);
  return p;
}

std::string background(uint8_t attr, bool linuxConsole) {
  const int i = ansiIndex(attr >> 4 & 7);
  std::string p;
  appendNumber(p, (attr & 0x80) && !linuxConsole ? 100 + i : 40 + i);
  return p;
}

}  // namespace

// Attribute 0x1E gives "93;44", or "1;33;44" on the Linux console.
std::string conTermSgrParams(uint8_t attr, bool linuxConsole) {
  return foreground(attr, linuxConsole) + ";" + background(attr, linuxConsole);
}

void ConTermFrame::moveTo(int x, int y, bool toPrint, std::string& out) {
  // While a wrap is pending the real cursor still sits at the previous row's margin, so a matching
  // position suffices only for printing.
  if (x == atX_ && y == atY_ && (toPrint || !wrapPending_)) return;
  out += "\x1b[";
  appendNumber(out, y + 1);
  if (x > 0) {
    out += ';';
    appendNumber(out, x + 1);
  }
  out += 'H';
  atX_ = x;
  atY_ = y;
  wrapPending_ = false;
}

void ConTermFrame::setAttr(uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  std::string params;
  if (attr_ < 0) {
    params = conTermSgrParams(attr, linux_);
  } else {
    const uint8_t was = static_cast<uint8_t>(attr_);
    // Going from 0x07 to 0x17 sends just "44".
    const bool fg = (was & 0x0F) != (attr & 0x0F), bg = (was & 0xF0) != (attr & 0xF0);
    if (fg) params = foreground(attr, linux_);
    if (bg) params += (fg ? ";" : "") + background(attr, linux_);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  attr_ = attr;
}

void ConTermFrame::showCursor(const ConCursor& cursor, std::string& out) {
  if (!cursor.visible) {
    // Unknown (-1) also differs from 0, so the first call after a full repaint sends the sequence.
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
    return;
  }
  moveTo(cursor.x, cursor.y, false, out);
  const int block = cursor.size >= 50;
  if (cursorBlock_ != block) out += block ? "\x1b[2 q" : "\x1b[4 q";
  cursorBlock_ = block;
  if (cursorShown_ != 1) out += "\x1b[?25h";
  cursorShown_ = 1;
}

void ConTermFrame::render(const std::vector<ConCell>& grid, ConSize size, const ConCursor& cursor,
                          const ConDisplayTable& table, ConSize terminal, std::string& out) {
  const bool full = shown_.size() != grid.size() || !(size_ == size) || !(terminal_ == terminal);
  if (full) {
    // Colours are reset before the erase, since many terminals clear with the current background.
    out += "\x1b[0m\x1b[H\x1b[2J";
    atX_ = atY_ = 0;
    wrapPending_ = false;
    attr_ = -1;
    cursorShown_ = cursorBlock_ = -1;
    size_ = size;
    terminal_ = terminal;
  }
  const bool wraps = size.cols == terminal.cols;
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.cols; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * size.cols + x;
      const ConCell cell = grid[at];
      if (!full && shown_[at].ch == cell.ch && shown_[at].attr == cell.attr) continue;
      moveTo(x, y, true, out);
      setAttr(cell.attr, out);
      conAppendUtf8(out, table.glyph[cell.ch]);
      wrapPending_ = false;
      if (x + 1 < size.cols) {
        ++atX_;
      } else if (wraps && y + 1 < size.rows) {
        // The terminal holds the cursor at the margin; the next glyph
        // wraps to the next row's start, a cursor shown there needs a move.
        atX_ = 0;
        ++atY_;
        wrapPending_ = true;
      } else {
        // An unknown position forces the next moveTo to send an explicit move.
        atX_ = atY_ = -1;
      }
    }
  }
  shown_ = grid;
  showCursor(cursor, out);
}
