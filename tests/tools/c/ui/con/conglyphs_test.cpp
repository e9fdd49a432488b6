// The runtime's display table against the iconv program's CP866, and with
// cpmapper bound.
#include "ui/con/conglyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "console/condisplay.h"
#include "core/cpbinding.h"
#include "kttest.h"

namespace {

// Turns ranges of the display table into UTF-8 and compares them with iconv's reading of the same
// bytes, or with literals where iconv would return control characters. The last test binds
// cpmapper, takes a table and unbinds again, since the binding changes what later calls to
// conRuntimeDisplay return.
std::string glyphsUtf8(const ConDisplayTable& table, int from, int to) {
  std::string out;
  for (int b = from; b <= to; ++b) conAppendUtf8(out, table.glyph[b]);
  return out;
}

std::string iconvCp866(int from, int to) {
  kttest::TempDir dir;
  std::string bytes;
  for (int b = from; b <= to; ++b) bytes += static_cast<char>(b);
  kttest::writeFile(dir.file("bytes"), bytes);
  std::string out;
  EXPECT_EQ(
      kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", dir.file("bytes")}, &out),
      0);
  return out;
}

TEST(DisplayTable, TheOemLayoutAsIconvReadsIt) {
  const ConDisplayTable table = conRuntimeDisplay();
  // Byte 0x7F is left out between the two ranges, because iconv keeps it as a control character.
  EXPECT_EQ(glyphsUtf8(table, 0x20, 0x7E), iconvCp866(0x20, 0x7E));
  EXPECT_EQ(glyphsUtf8(table, 0x80, 0xFF), iconvCp866(0x80, 0xFF));
}

TEST(DisplayTable, ControlBytesShowThePcGlyphs) {
  const ConDisplayTable table = conRuntimeDisplay();
  EXPECT_EQ(glyphsUtf8(table, 0x00, 0x1F), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(glyphsUtf8(table, 0x7F, 0x7F), "⌂");
}

TEST(DisplayTable, BoundCpmapperPutsItsLettersAt1CAnd1D) {
  kttest::ScopedEnv exeDir("KTEXEDIR", kttest::binDir().c_str());
  cpBindMapper();
  ASSERT_TRUE(cpMapperBound());
  const ConDisplayTable table = conRuntimeDisplay();
  // Unbinding comes before the checks: the table already taken keeps the mapper's letters, while a
  // new one must show the usual arrows again.
  cpUnbindMapper();
  EXPECT_EQ(glyphsUtf8(table, 0x1B, 0x1E), "←Ғғ▲");
  EXPECT_EQ(glyphsUtf8(table, 0xC9, 0xC9), "╔");
  EXPECT_EQ(glyphsUtf8(conRuntimeDisplay(), 0x1C, 0x1D), "∟↔");
}

}  // namespace
