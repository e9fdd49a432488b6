// Frames from six frame sets of CP866 box-drawing characters, each in the
// order top-left, top-right, bottom-left, bottom-right, vertical side,
// horizontal side:
//   0 none (also the slot of a frame of one custom character)
//   1 double lines, 2 single lines, 3 solid blocks,
//   4 single vertical with double horizontal, 5 double vertical with single
//   horizontal.
//
// conDrawFrame (set, attribute, x1, y1, x2, y2): set 0 draws nothing; a set
// above 31 is a character, which becomes all six of set 0, and set 0 is then
// drawn.  Corners at the four corners, the horizontal side between them on
// rows y1 and y2, the vertical side between them in columns x1 and x2, all
// in the attribute.  Sets 6 to 31 draw nothing.  The set drawn is
// remembered (conLastFrameSet).
#pragma once

#include <cstdint>

inline constexpr int kFrameSets = 6;
inline constexpr int kFrameChars = 6;

const uint8_t* conFrameSet(int set);
void conDrawFrame(int set, uint8_t attr, int x1, int y1, int x2, int y2);
int conLastFrameSet();
