/*
 * Builds the default byte-to-glyph table from PC glyphs, ASCII and the 866 table, and encodes
 * single glyphs as UTF-8 through cpgWideToMulti.
 */
#include "console/condisplay.h"

#include "codepage/cpgconvert.h"
#include "codepage/cpgtables.h"

namespace {

constexpr char16_t kPcGlyphs[32] = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
};

}  // namespace

ConDisplayTable conDefaultDisplay() {
  ConDisplayTable table{};
  for (int b = 0; b < 0x20; ++b) table.glyph[b] = kPcGlyphs[b];
  for (int b = 0x20; b < 0x80; ++b) table.glyph[b] = static_cast<char16_t>(b);
  // This must follow the ASCII loop, which also sets 0x7F.
  table.glyph[0x7F] = u'⌂';
  for (int b = 0x80; b < 0x100; ++b) table.glyph[b] = cpgTable866[b - 0x80];
  return table;
}

void conAppendUtf8(std::string& out, char16_t glyph) {
  char utf8[4];
  // One UTF-16 unit takes at most three bytes, so the buffer suffices.
  const int n = cpgWideToMulti(CPG_CP_UTF8, 0, &glyph, 1, utf8, sizeof utf8, nullptr, nullptr);
  out.append(utf8, n);
}
