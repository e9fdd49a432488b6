// What the terminal back end writes: the grid as xterm sequences.
//
// ConTermFrame keeps the picture last flushed to the terminal and renders
// the difference to the grid now: cursor moves (CUP) and colour changes
// (SGR) only, one UTF-8 glyph per changed cell through the display table.
// A fresh frame (or one invalidated after a resize, a resume or a stop)
// clears the screen and repaints every cell.  Where the grid is as wide
// as the terminal, a row runs on into the next by the terminal's own wrap,
// without a cursor move.
//
// Colours: the Windows index with bits 0 and 2 swapped; foreground 30+i,
// 90+i when bright (0x08); background 40+i, 100+i when bright (0x80).  On
// the Linux console (TERM=linux) a bright foreground is bold and a bright
// background is not shown as bright.  The cursor is hidden with ?25l and
// shown with ?25h, a block (CSI 2 SP q) from 50 % of the cell, else an
// underline (CSI 4 SP q).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/conbackend.h"

// Entering the port's screen and leaving it, undone in reverse: the
// alternate screen, the hidden cursor, mouse reports (press and release,
// drag, SGR coordinates) and bracketed paste.
inline constexpr char kConTermEnter[] =
    "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
inline constexpr char kConTermLeave[] =
    "\x1b[0m\x1b[0 q\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[?1049l";

// The SGR parameters of a Windows attribute, "fg;bg" (with "1;" or "22;"
// first on the Linux console).
std::string conTermSgrParams(uint8_t attr, bool linuxConsole);

class ConTermFrame {
 public:
  explicit ConTermFrame(bool linuxConsole) : linux_(linuxConsole) {}

  // Appends to out what takes the terminal (of size terminal) from the
  // frame last rendered to this grid and cursor; the grid becomes the
  // frame.
  void render(const std::vector<ConCell>& grid, ConSize size, const ConCursor& cursor,
              const ConDisplayTable& table, ConSize terminal, std::string& out);
  // The next render repaints everything.
  void invalidate() { shown_.clear(); }

 private:
  void moveTo(int x, int y, bool toPrint, std::string& out);
  void setAttr(uint8_t attr, std::string& out);
  void showCursor(const ConCursor& cursor, std::string& out);

  bool linux_;
  std::vector<ConCell> shown_;
  ConSize size_{0, 0};
  ConSize terminal_{0, 0};
  int atX_ = -1, atY_ = -1;   // the terminal's cursor, -1 when not known
  bool wrapPending_ = false;  // at atX_, atY_ only for the next glyph
  int attr_ = -1;             // the colours in force, -1 when not known
  int cursorShown_ = -1;      // 0 hidden, 1 shown, -1 not known
  int cursorBlock_ = -1;      // 0 underline, 1 block, -1 not known
};
