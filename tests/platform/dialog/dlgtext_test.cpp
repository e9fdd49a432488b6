// The dialogs' texts: labels, the combo's order, wrapping and the screen's
// glyphs.
#include "dialog/dlgtext.h"

#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// In CP1251 each Cyrillic letter is one byte, so the tests can take a whole letter with [0].
std::string cp1251(const char* utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

TEST(DialogText, Labels) {
  struct Case {
    const char* text;
    const char* shown;
    char accel;
    int at;
  };
  // "&&" stands for a plain ampersand, so "&&&Go" shows "&Go" and marks the G. The position counts
  // in the shown text, hence 1 and not 3. The first mark wins, and without one the pair is 0 and
  // -1.
  const Case cases[] = {
      {"&Next >", "Next >", 'n', 0}, {"Cancel", "Cancel", 0, -1}, {"a&&b", "a&b", 0, -1},
      {"&&&Go", "&Go", 'g', 1},      {"x&", "x&", 0, -1},         {"&a&b", "ab", 'a', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DlgLabel label = dlgLabel(c.text);
    EXPECT_EQ(label.text, c.shown);
    EXPECT_EQ(label.accel, static_cast<uint8_t>(c.accel));
    EXPECT_EQ(label.accelAt, c.at);
  }
  // The accelerator is lowercased beyond ASCII too. The casts matter because such a byte is
  // negative where char is signed.
  EXPECT_EQ(dlgLabel(cp1251("&Далее")).accel, static_cast<uint8_t>(cp1251("д")[0]));
}

TEST(DialogText, TheComboOrder) {
  struct Case {
    std::string a, b;
    bool before;
  };
  // Case is folded first, since by bytes alone "B" would come before "a". Equal strings give false
  // both ways, as a sort's comparison must.
  const Case cases[] = {
      {"A", "b", true},
      {"a", "B", true},
      {"B", "a", false},
      {"A", "a", true},  // equal but for case: by the bytes
      {"a", "A", false},
      {"ab", "abc", true},
      {"abc", "ab", false},
      {"x", "x", false},
      {cp1251("Я"), cp1251("б"), false},
      {cp1251("а"), cp1251("Б"), true},
      {"z", cp1251("а"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(dlgSortsBefore(c.a, c.b), c.before);
  }
}

TEST(DialogText, Wrapping) {
  struct Case {
    const char* text;
    int cols, rows;
    std::vector<std::string> lines;
  };
  // The space at a break is dropped, a word wider than the line is cut, and lines beyond the row
  // count are left out. Empty text still gives one line.
  const Case cases[] = {
      {"one two three", 7, 5, {"one two", "three"}}, {"one two three", 20, 5, {"one two three"}},
      {"abcdefghij", 4, 5, {"abcd", "efgh", "ij"}},  {"a\r\nb\n\nc", 10, 5, {"a", "b", "", "c"}},
      {"one two three four", 4, 2, {"one", "two"}},  {"", 5, 3, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dlgWrap(c.text, c.cols, c.rows), c.lines);
  }
}

TEST(DialogText, ControlBytesAreShownSafely) {
  const ConDisplayTable display = dlgDisplay();
  for (int b = 0; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    const char16_t glyph = display.glyph[dlgShown(static_cast<uint8_t>(b))];
    // The test is on the glyph, not the byte, because CP1251 has printable characters at 0x80 to
    // 0x9F, where Unicode has controls.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0));
  }
  EXPECT_EQ(dlgShown('\t'), ' ');
  EXPECT_EQ(display.glyph[dlgShown(0)], u'·');
  EXPECT_EQ(display.glyph[dlgShown(0x1B)], u'·');
  EXPECT_EQ(display.glyph[static_cast<uint8_t>(cp1251("Ж")[0])], u'Ж');
  EXPECT_EQ(display.glyph[kDlgFrameTL], u'╔');
}

}  // namespace
