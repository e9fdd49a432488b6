/*
 * Builds the display table by laying the runtime's OEM conversion over the console layer's default
 * glyphs.
 */
#include "ui/con/conglyphs.h"

#include "core/codepage.h"
#include "core/cpbinding.h"

namespace {

void fromOem(ConDisplayTable& table, int byte) {
  const char ch = static_cast<char>(byte);
  char16_t glyph = 0;
  // A failed conversion or a control character leaves the default glyph in place.
  if (cpToWide(&glyph, 1, &ch, 1, cpKtOem) == 1 && glyph >= 0x20) table.glyph[byte] = glyph;
}

}  // namespace

ConDisplayTable conRuntimeDisplay() {
  ConDisplayTable table = conDefaultDisplay();
  for (int byte = 0x20; byte < 0x100; ++byte)
    if (byte != 0x7F) fromOem(table, byte);
  if (cpMapperBound()) {
    fromOem(table, 0x1C);
    fromOem(table, 0x1D);
  }
  return table;
}
