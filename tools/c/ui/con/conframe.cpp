/*
 * Draws box frames through conFillRun from a table of character sets, whose first row doubles as a
 * writable slot for a frame of one custom character, and remembers the set last drawn in the
 * console state.
 */
#include "ui/con/conframe.h"

#include <algorithm>

#include "ui/con/conoutput.h"
#include "ui/con/constate.h"

namespace {

uint8_t frameSets[kFrameSets][kFrameChars] = {
    {0, 0, 0, 0, 0, 0},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},
};

enum { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kVertical, kHorizontal };

// The attribute takes the high byte: 0xCD in attribute 0x1F gives 0x1FCD.
uint16_t cellWord(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

}  // namespace

const uint8_t* conFrameSet(int set) {
  return set >= 0 && set < kFrameSets ? frameSets[set] : nullptr;
}

void conDrawFrame(int set, uint8_t attr, int x1, int y1, int x2, int y2) {
  if (set > 31) {
    // The slot keeps the character afterwards, so conFrameSet(0) shows it until the next custom
    // frame.
    std::fill_n(frameSets[0], kFrameChars, static_cast<uint8_t>(set));
    set = 0;
  } else if (set <= 0 || set >= kFrameSets) {
    return;
  }
  const uint8_t* f = frameSets[set];
  conFillRun(x1, y1, 1, cellWord(f[kTopLeft], attr));
  conFillRun(x2, y1, 1, cellWord(f[kTopRight], attr));
  conFillRun(x1, y2, 1, cellWord(f[kBottomLeft], attr));
  conFillRun(x2, y2, 1, cellWord(f[kBottomRight], attr));
  // Only the cells between the corners: x1 10 and x2 20 give 9, columns 11 to 19.
  conFillRun(x1 + 1, y1, x2 - x1 - 1, cellWord(f[kHorizontal], attr));
  conFillRun(x1 + 1, y2, x2 - x1 - 1, cellWord(f[kHorizontal], attr));
  for (int y = y1 + 1; y < y2; ++y) {
    conFillRun(x1, y, 1, cellWord(f[kVertical], attr));
    conFillRun(x2, y, 1, cellWord(f[kVertical], attr));
  }
  conState().frameSet = set;
}

int conLastFrameSet() { return conState().frameSet; }
