/*
 * Prepares CP1251 texts for the dialog screen: the display table, a substitute for control bytes,
 * labels without their marks, a sort order and wrapping. dlgShown keeps text bytes off the low
 * range that dlgDisplay gives to the glyphs, so a text has to pass through it before it reaches
 * the screen.
 */
#include "dialog/dlgtext.h"

#include <algorithm>

#include "codepage/cpgansi.h"
#include "codepage/cpgtables.h"

namespace {

constexpr uint8_t kMiddleDot = 0xB7;

// The index is the screen byte, so the order must match the glyph constants of the header: entry 7
// is kDlgArrowDown.
constexpr char16_t kGlyphs[] = {u' ', u'═', u'║', u'╔', u'╗', u'╚', u'╝', u'▼',
                                u'░', u'█', u'─', u'│', u'┌', u'┐', u'└', u'┘'};

}  // namespace

ConDisplayTable dlgDisplay() {
  ConDisplayTable table{};
  for (int b = 0; b < 0x20; ++b) table.glyph[b] = u'?';
  for (std::size_t b = 0; b < sizeof kGlyphs / sizeof kGlyphs[0]; ++b) table.glyph[b] = kGlyphs[b];
  for (int b = 0x20; b < 0x7F; ++b) table.glyph[b] = static_cast<char16_t>(b);
  table.glyph[0x7F] = u'?';
  for (int b = 0x80; b < 0x100; ++b) table.glyph[b] = cpgTable1251[b - 0x80];
  table.glyph[0x98] = u'?';  // no character of its own: never a C1 control on the terminal
  return table;
}

uint8_t dlgShown(uint8_t byte) {
  if (byte == '\t') return ' ';
  return byte < 0x20 || byte == 0x7F ? kMiddleDot : byte;
}

DlgLabel dlgLabel(std::string_view text) {
  DlgLabel label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "Save && &Exit" becomes "Save & Exit" with accel 'e' at 7; an '&' at the very end is kept as
    // text.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && label.accel == 0) {
        label.accel = dlgFold(static_cast<uint8_t>(text[i]));
        label.accelAt = static_cast<int>(label.text.size());
      }
    }
    label.text += text[i];
  }
  return label;
}

uint8_t dlgFold(uint8_t byte) { return cpgAnsiLower(byte); }

bool dlgSortsBefore(std::string_view a, std::string_view b) {
  const auto folded = [](char x, char y) {
    return dlgFold(static_cast<uint8_t>(x)) < dlgFold(static_cast<uint8_t>(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  // Equal when folded: the raw bytes decide, so texts differing only in case still have a fixed
  // order.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
  });
}

std::vector<std::string> dlgWrap(std::string_view text, int cols, int rows) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size() && static_cast<int>(lines.size()) < rows) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    do {
      std::size_t take = std::min(line.size(), static_cast<std::size_t>(cols));
      if (take < line.size()) {
        // Looks one byte past the width, so a word that exactly fills the line stays whole: "hello
        // world" at 5 columns gives "hello" and "world". A blank at 0 is passed over, as breaking
        // there would give an empty line.
        const std::size_t blank = line.substr(0, take + 1).rfind(' ');
        if (blank != std::string_view::npos && blank > 0) take = blank;
      }
      lines.emplace_back(line.substr(0, take));
      line.remove_prefix(take);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    } while (!line.empty() && static_cast<int>(lines.size()) < rows);
    if (end == text.size()) break;
    // After a final LF, at equals the text's size and the loop adds one empty line if rows allow.
    at = end + 1;
  }
  return lines;
}
