// Frames, hot-key texts, spans and the cell-row helpers.
#include "ui/con/conrender.h"

#include "money/cp866lit.h"
#include "portfixture.h"
#include "ui/con/concells.h"
#include "ui/con/conframe.h"
#include "ui/con/conoutput.h"

namespace {

constexpr uint8_t N = 0x1E, H = 0x1C;

// The characters of cells, and their attributes as 'n' (normal), 'h' (hot)
// or '?'.
std::string charsOf(const std::vector<ConCell>& cells) {
  std::string s;
  for (const ConCell& c : cells) s += static_cast<char>(c.ch);
  return s;
}
std::string kindsOf(const std::vector<ConCell>& cells) {
  std::string s;
  for (const ConCell& c : cells) s += c.attr == N ? 'n' : c.attr == H ? 'h' : '?';
  return s;
}

TEST(ConsoleCells, RenderHot) {
  struct Case {
    const char* text;
    const char* right;
    int n, indent;
    const char* chars;
    const char* kinds;
  };
  const Case cases[] = {
      {"~F~ile", nullptr, 6, 0, "File  ", "hnnnnn"},  // "~" takes no cell
      {"a~b", nullptr, 4, 0, "ab  ", "nhhh"},         // blanks in the attribute then current
      {"~~~~", nullptr, 3, 0, "   ", "nnn"},
      {"abcdef", "X", 4, 0, "abcd", "nnnn"},       // the width is full: no right-hand text
      {"ab", "F1", 8, 1, " ab  F1 ", "nnnnnnnn"},  // the right-hand text and the indent end the row
      {"ab", "~F~1", 8, 0, "ab    F1", "nnnnnnhn"},
      {"a", "12345", 6, 0, "a12345", "nnnnnn"},
      {"a", "123456", 6, 0, "a     ", "nnnnnn"},  // too long: left out
      {"abcd", "12", 5, 0, "abcd1", "nnnnn"},     // no room before it: it follows, cut
      {"a~b", "xy", 6, 0, "ab  xy", "nhhhnn"},
      {"abc", nullptr, 3, 5, "   ", "nnn"},  // an indent wider than the row
      {nullptr, nullptr, 2, 0, "  ", "nn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " | " + (c.right ? c.right : "(null)"));
    std::vector<ConCell> cells(c.n + 2, ConCell{'#', 0});
    cellsRenderHot(c.text, c.right, cells.data(), c.n, c.indent, N, H);
    EXPECT_EQ(charsOf(cells), std::string(c.chars) + "##");
    EXPECT_EQ(kindsOf(cells), std::string(c.kinds) + "??");
  }
}

// Texts and fills of every length around the sixteen characters and eight
// cells taken at a time: each cell its character and the attribute, the
// rest blanks, nothing written past n.
TEST(ConsoleCells, LongTextsAndFills) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int n = 0; n <= 40; ++n)
    for (const int length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 40}) {
      const std::string text = letters.substr(0, static_cast<std::size_t>(length));
      std::vector<ConCell> cells(42, ConCell{'#', 0});
      cellsFromText(cells.data(), n, text.c_str(), 0x9C);
      for (int i = 0; i < 42; ++i) {
        const char want = i >= n ? '#' : i < length ? text[static_cast<std::size_t>(i)] : ' ';
        ASSERT_EQ(cells[static_cast<std::size_t>(i)].ch, static_cast<uint8_t>(want))
            << "n " << n << " length " << length << " at " << i;
        ASSERT_EQ(cells[static_cast<std::size_t>(i)].attr, i >= n ? 0 : 0x9C);
      }
      std::vector<ConCell> filled(42, ConCell{'#', 0});
      cellsFill(filled.data(), n, '-', 0x17);
      for (int i = 0; i < 42; ++i)
        ASSERT_EQ(filled[static_cast<std::size_t>(i)].ch, i < n ? '-' : '#') << n;
    }
}

TEST(ConsoleCells, Helpers) {
  EXPECT_EQ(strLenNoTilde("~F~ile"), 4);
  EXPECT_EQ(strLenNoTilde("~~"), 0);
  EXPECT_EQ(strLenNoTilde(nullptr), 0);

  std::vector<ConCell> cells(6, ConCell{'#', 0});
  cellsFromText(cells.data(), 5, "abc", 0x21);
  EXPECT_EQ(charsOf(cells), "abc  #");
  EXPECT_EQ(cells[4].attr, 0x21);
  cellsOverlayAttr(cells.data(), 4, "\x4f\x11\x5e");  // 17 keeps the cell's attribute
  EXPECT_EQ(cells[0].attr, 0x4F);
  EXPECT_EQ(cells[1].attr, 0x21);
  EXPECT_EQ(cells[2].attr, 0x5E);
  EXPECT_EQ(cells[3].attr, 0x21);                 // the string ended
  cellsOverlayAttr(cells.data(), 1, "\x30\x30");  // n ends it
  EXPECT_EQ(cells[1].attr, 0x21);
  cellsSetAttr(cells.data(), 2, 0x70);
  EXPECT_EQ(cells[1].attr, 0x70);
  EXPECT_EQ(cells[2].attr, 0x5E);
  cellsFill(cells.data(), 3, 'z', 0x01);
  EXPECT_EQ(charsOf(cells), "zzz  #");
}

TEST_F(PortTest, FramesOfEachSet) {
  conClose();
  open({6, 4}, {6, 4});
  struct Case {
    int set;
    const char* rows[4];
  };
  const Case cases[] = {
      {1, {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA    \xBA", "\xBA    \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"}},
      {2, {"\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3    \xB3", "\xB3    \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9"}},
      {3, {"\xDB\xDB\xDB\xDB\xDB\xDB", "\xDB    \xDB", "\xDB    \xDB", "\xDB\xDB\xDB\xDB\xDB\xDB"}},
      {4, {"\xD5\xCD\xCD\xCD\xCD\xB8", "\xB3    \xB3", "\xB3    \xB3", "\xD4\xCD\xCD\xCD\xCD\xBE"}},
      {5, {"\xD6\xC4\xC4\xC4\xC4\xB7", "\xBA    \xBA", "\xBA    \xBA", "\xD3\xC4\xC4\xC4\xC4\xBD"}},
      {65, {"AAAAAA", "A    A", "A    A", "AAAAAA"}},  // one character everywhere
      {0, {"      ", "      ", "      ", "      "}},
      {6, {"      ", "      ", "      ", "      "}},
      {31, {"      ", "      ", "      ", "      "}},
      {-1, {"      ", "      ", "      ", "      "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    conFillScreen(' ', 0x07);
    conDrawFrame(c.set, 0x1F, 0, 0, 5, 3);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(chars(y), c.rows[y]) << y;
    EXPECT_EQ(cell(0, 0).attr, c.rows[0][0] == ' ' ? 0x07 : 0x1F);
    EXPECT_EQ(cell(1, 1).attr, 0x07);  // the inside is left alone
  }
  EXPECT_EQ(conLastFrameSet(), 0);  // set 65 was drawn as set 0
  EXPECT_EQ(conFrameSet(0)[5], 'A');
  conDrawFrame(2, 0x1F, 0, 0, 5, 3);
  EXPECT_EQ(conLastFrameSet(), 2);
}

TEST_F(PortTest, SmallAndClippedFrames) {
  conDrawFrame(1, 0x1F, 8, 2, 9, 3);  // corners only
  EXPECT_EQ(chars(2).substr(8), "\xC9\xBB");
  EXPECT_EQ(chars(3).substr(8), "\xC8\xBC");
  conDrawFrame(2, 0x1F, 7, 0, 12, 6);  // off the screen: what is on it
  EXPECT_EQ(chars(0).substr(7), "\xDA\xC4\xC4");
  EXPECT_EQ(chars(1).substr(7), "\xB3  ");
}

TEST(ConsoleCells, BoxDrawingLiterals) {
  EXPECT_STREQ(cp866Lit("╔═╗║╚╝").data(), "\xC9\xCD\xBB\xBA\xC8\xBC");
  EXPECT_STREQ(cp866Lit("░▒▓│┤╡╢╖╕╣").data(), "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9");
  EXPECT_STREQ(cp866Lit("█▄▌▐▀").data(), "\xDB\xDC\xDD\xDE\xDF");
  EXPECT_STREQ(cp866Lit("Рамка ┌─┐").data(), "\x90\xA0\xAC\xAA\xA0 \xDA\xC4\xBF");
}

TEST_F(PortTest, HotTextAndTheStatusLine) {
  conSetTextAttr(N);
  conWriteHotText(2, 1, "~O~k", 4, H);
  EXPECT_EQ(chars(1), "  Ok      ");
  EXPECT_EQ(attrs(1), "07071c1e1e1e07070707");
  conWriteHotText(8, 2, "long text", 5, H);  // width cut at the row's end
  EXPECT_EQ(chars(2), "        lo");
  conWriteHotText(0, 2, "none", 0, H);
  EXPECT_EQ(chars(2), "        lo");

  conStatusText("~F1~ Help", 0x30, 0x34);
  EXPECT_EQ(chars(3), "F1 Help   ");
  EXPECT_EQ(attrs(3), "34343030303030303030");
  EXPECT_EQ(conGetTextAttr(), N);  // restored afterwards
}

TEST_F(PortTest, SpansSetTheAttributesOfTheirCells) {
  conFillScreen('.', 0x07);
  conSetTextAttr(0x1E);
  const ConSpan spans[] = {
      {1, 3, 0x4F},    // cells 1 and 2
      {5, 5, 0x2A},    // end equals start: nothing
      {6, 4, 0x2A},    // end before start: nothing
      {6, 100, 0x70},  // cut at the width
  };
  conWriteSpans(1, 0, "hello", 8, 4, spans);
  EXPECT_EQ(chars(0), ".hello   .");
  EXPECT_EQ(attrs(0), "071e4f4f1e1e1e707007");

  conWriteSpansAttr(1, 1, "hello", 8, 1, spans, "\x11\x11\x11\x5b\x11\x6c");
  EXPECT_EQ(chars(1), ".hello   .");
  EXPECT_EQ(attrs(1), "071e4f4f5b1e6c1e1e07");  // the overlay, then the spans on top
  conWriteSpans(0, 2, "x", 3, 0, nullptr);
  EXPECT_EQ(chars(2).substr(0, 4), "x  .");
}

}  // namespace
