// The dialogs' texts: CP1251 bytes, kept and compared as they are and
// converted only where they meet the screen.  The screen of a dialog holds
// CP1251 bytes too, shown through dlgDisplay; its control range carries the
// frame and scroll-bar glyphs, so a control byte of a text (NUL included)
// is shown as a middle dot and a tab as a blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/condisplay.h"

// The glyph bytes of the dialog screen.
inline constexpr uint8_t kDlgFrameH = 0x01;
inline constexpr uint8_t kDlgFrameV = 0x02;
inline constexpr uint8_t kDlgFrameTL = 0x03;
inline constexpr uint8_t kDlgFrameTR = 0x04;
inline constexpr uint8_t kDlgFrameBL = 0x05;
inline constexpr uint8_t kDlgFrameBR = 0x06;
inline constexpr uint8_t kDlgArrowDown = 0x07;
inline constexpr uint8_t kDlgTrack = 0x08;
inline constexpr uint8_t kDlgThumb = 0x09;
// The single frame of a pop-up.
inline constexpr uint8_t kDlgBoxH = 0x0A;
inline constexpr uint8_t kDlgBoxV = 0x0B;
inline constexpr uint8_t kDlgBoxTL = 0x0C;
inline constexpr uint8_t kDlgBoxTR = 0x0D;
inline constexpr uint8_t kDlgBoxBL = 0x0E;
inline constexpr uint8_t kDlgBoxBR = 0x0F;

ConDisplayTable dlgDisplay();
// The byte a text's byte is shown as.
uint8_t dlgShown(uint8_t byte);

// A label without its '&' marks, and the letter after the first single '&'
// (0 when none) with its place in the shown text.
struct DlgLabel {
  std::string text;
  uint8_t accel = 0;
  int accelAt = -1;
};
DlgLabel dlgLabel(std::string_view text);

// The CP1251 case map, as the sorted combo and the accelerators use it.
uint8_t dlgFold(uint8_t byte);
// The combo's order: case-blind by dlgFold, then by the bytes.
bool dlgSortsBefore(std::string_view a, std::string_view b);

// A text broken into at most rows lines of at most cols bytes: at its line
// breaks (LF, with a CR before it dropped), else at the last blank that
// fits, else within the word.
std::vector<std::string> dlgWrap(std::string_view text, int cols, int rows);
