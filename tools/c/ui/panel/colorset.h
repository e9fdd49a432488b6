// Colour sets: 19 attribute bytes per set, seven sets per table, three
// tables (colour; monochrome with bright variants; plain monochrome).  The
// colour table is active until uiSelectColorTable first runs: video mode 7
// selects a monochrome table (the bright one when the flag is set), any
// other mode the colour table.  Set 0 is the panels' default, 1 the alert
// colour, 3 the status line.
//
// uiColor (panel flags, element, colour word): the set is bits 8-15 of the
// colour word minus 1 when they are non-zero, else the flags' low byte; the
// element (UiElement, panelbits.h) picks a byte of it: 0 and 9 byte 0, 1
// byte 1, 2 the shadow 08h, 3 zero, 4 byte 8's low nibble, 5 byte 4, 6 byte
// 7, 7 byte 3, 8 byte 6, 10 byte 2, 11 byte 5, 12 byte 10, 13 byte 9, 14-21
// bytes 11-18, any other 0.  A set outside 0..6 gives 0.  uiColorEx: the
// same, with the low nibble replaced by byte 8 of the set while the colour
// table is active.
// uiFrameKind (flags): the frame kind of bits 8-15: 254 gives 2 (single),
// 255 and anything from 0xFF00 up in the low 16 bits 0, else the byte.
#pragma once

#include <cstdint>

inline constexpr int kColorSetBytes = 19;
inline constexpr int kColorSets = 7;

struct ColorSet {
  uint8_t bytes[kColorSetBytes];
};

enum ColorTable { kColorTableColor = 0, kColorTableMonoBright = 1, kColorTableMono = 2 };

const ColorSet* uiColorTable(int table);
int uiActiveColorTable();
void uiSelectColorTable(int mode, bool bright);
uint8_t uiColor(uint32_t panelFlags, int element, uint32_t colorWord);
uint8_t uiColorEx(uint32_t panelFlags, int element, uint32_t colorWord);
int uiFrameKind(uint32_t flags);
