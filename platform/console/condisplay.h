// The glyphs a screen shows for its bytes, for dumps and terminal output.
// 0x00 is a blank, 0x01-0x1F the PC glyphs (smileys, card suits, arrows),
// 0x7F the house; the rest is the OEM layout, CP866 unless the runtime puts
// its own current table in place.
#pragma once

#include <string>

struct ConDisplayTable {
  char16_t glyph[256];
};

ConDisplayTable conDefaultDisplay();
// The UTF-8 of one glyph appended to out.
void conAppendUtf8(std::string& out, char16_t glyph);
