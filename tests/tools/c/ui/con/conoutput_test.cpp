// The output primitives, checked cell by cell against the headless grid.
#include "ui/con/conoutput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "portfixture.h"

namespace {

// Each primitive draws on a headless screen of 10 columns and 4 rows, and the grid is then read
// back through cell, chars and attrs, the last giving two hex digits per cell. Most tests refill
// the screen first, so cells left over from an earlier step cannot pass for new output. Rectangles
// are given by inclusive corners, and many cases cross an edge to pin down what is cut and what
// carries on.
TEST_F(PortTest, WriteTextInTheCurrentAttribute) {
  struct Case {
    int x, y;
    const char* text;
    int written;
    const char* row;  // the row y afterwards
  };
  const Case cases[] = {
      {0, 0, "abc", 3, "abc       "},
      {2, 1, "a\nb", 3, "  a b     "},  // a line feed shows as a blank
      {8, 2, "abcd", 2, "        ab"},  // cut at the row's end
      {-2, 3, "abcd", 2, "cd        "},
      {0, 0, "", 0, "          "},
      {10, 0, "abc", 0, "          "},
      {0, 4, "abc", 0, nullptr},  // below the screen
  };
  EXPECT_EQ(conSetTextAttr(0x1E), 0);  // the attribute before
  EXPECT_EQ(conGetTextAttr(), 0x1E);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    conFillScreen(' ', 0x07);
    EXPECT_EQ(conWriteText(c.x, c.y, c.text), c.written);
    if (!c.row) continue;
    EXPECT_EQ(chars(c.y), c.row);
    // Text starting left of the screen loses its head: at x = -2 "abcd" shows "cd" from column 0
    // and counts 2 written, so the coloured cells are 0 and 1.
    const int from = std::max(c.x, 0);
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(cell(x, c.y).attr, x >= from && x < from + c.written ? 0x1E : 0x07) << x;
  }
}

TEST_F(PortTest, WritePaddedStaysInsideTheCallersBuffer) {
  struct Case {
    const char* text;
    std::size_t size;
    int width;
    const char* buffer;  // what the buffer holds afterwards
  };
  // The padded text also goes back into the buffer with its terminator, so size 4 with width 10
  // leaves "ab " and a zero. A width of zero or less empties the buffer and draws nothing.
  const Case cases[] = {
      {"ab", 8, 5, "ab   "}, {"abcdefg", 8, 3, "abc"},  // a longer text is cut
      {"ab", 4, 10, "ab "},  // never past the buffer: size - 1 characters
      {"abc", 1, 5, ""},     {"abc", 8, 0, ""},        {"abc", 8, -3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.width));
    conFillScreen('.', 0x07);
    char memory[16];
    std::memset(memory, '#', sizeof memory);
    std::memcpy(memory, c.text, std::min(std::strlen(c.text) + 1, sizeof memory));
    conWritePadded(1, 0, memory, c.size, c.width);
    EXPECT_STREQ(memory, c.buffer);
    // Bytes from size on must still be '#'. The second condition ends the loop where the copied
    // text itself reaches past size, as "abc" does with size 1.
    for (std::size_t i = c.size; i < sizeof memory && i > std::strlen(c.text); ++i)
      EXPECT_EQ(memory[i], '#') << i;
    EXPECT_EQ(chars(0), "." + std::string(c.buffer) + std::string(9 - std::strlen(c.buffer), '.'));
  }
}

TEST_F(PortTest, FillRunFillRectAndFillScreen) {
  conFillScreen(0xB0, 0x03);
  EXPECT_EQ(chars(3), std::string(10, '\xB0'));
  EXPECT_EQ(attrs(3), "03030303030303030303");
  conFillRun(7, 0, 5, 0x1F41);  // attribute x 256 + character, cut at the row's end
  // The literal is split because a hex escape takes every hex digit after it: "\xB0AAA" would be
  // read as one escape.
  EXPECT_EQ(chars(0),
            "\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
            "AAA");
  EXPECT_EQ(attrs(0), "030303030303031f1f1f");
  EXPECT_EQ(chars(1), std::string(10, '\xB0'));
  conFillRun(0, 1, 0, 0x1F41);
  EXPECT_EQ(chars(1), std::string(10, '\xB0'));
  // Columns 8 to 12 are asked for and only 8 and 9 exist, so "zz" follows the untouched cell 7.
  conFillRect(8, 1, 12, 3, 'z', 0x70);
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(chars(y).substr(7), "\xB0zz") << y;
  EXPECT_EQ(attrs(3).substr(16), "7070");
}

TEST_F(PortTest, FillAttrRunsOnIntoTheNextRows) {
  conFillScreen('x', 0x07);
  // Unlike conFillRun, the run is not cut at the row's end: four cells from column 8 colour 8 and
  // 9 of row 0, then 0 and 1 of row 1.
  conFillAttr(8, 0, 4, 0x4E);
  EXPECT_EQ(attrs(0), "07070707070707074e4e");
  EXPECT_EQ(attrs(1), "4e4e0707070707070707");
  EXPECT_EQ(chars(1), "xxxxxxxxxx");  // characters unchanged
  conFillAttr(9, 3, 50, 0x5F);        // stops at the screen's end
  EXPECT_EQ(cell(9, 3).attr, 0x5F);
}

TEST_F(PortTest, CellRectanglesRoundTripWithTheirStride) {
  std::vector<ConCell> cells;
  for (int i = 0; i < 6; ++i)
    cells.push_back({static_cast<uint8_t>('a' + i), static_cast<uint8_t>(i)});
  conWriteCells(2, 1, 4, 2, cells.data());  // 3 x 2
  EXPECT_EQ(chars(1), "  abc     ");
  EXPECT_EQ(chars(2), "  def     ");
  EXPECT_EQ(cell(4, 2).attr, 5);
  std::vector<ConCell> back(6, ConCell{'?', 0});
  conReadCells(2, 1, 4, 2, back.data());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i].ch, 'a' + i);
  EXPECT_EQ(conRectBytes(2, 1, 4, 2), 12);

  // A rectangle over the right edge: the cells off the screen are neither
  // written nor read, the array keeps its stride.
  conWriteCells(8, 0, 10, 1, cells.data());
  // Column 10 is off the screen, so 'c' is dropped, but the second row still starts at the array's
  // fourth cell: "de", not "cd".
  EXPECT_EQ(chars(0).substr(8), "ab");
  EXPECT_EQ(chars(1).substr(8), "de");
  // The '?' filling shows which cells the read left alone.
  std::vector<ConCell> edge(6, ConCell{'?', 0});
  conReadCells(8, 3, 10, 4, edge.data());
  EXPECT_EQ(edge[0].ch, ' ');
  EXPECT_EQ(edge[2].ch, '?');
  EXPECT_EQ(edge[3].ch, '?');  // row 4 is below the screen

  conWriteRun(0, 3, 3, cells.data() + 3);
  std::vector<ConCell> bottom(10);
  conReadBottomRow(bottom.data());
  EXPECT_EQ(bottom[0].ch, 'd');
  EXPECT_EQ(bottom[2].ch, 'f');
  EXPECT_EQ(bottom[3].ch, ' ');
}

TEST_F(PortTest, RectBytes) {
  const int cases[][5] = {
      {0, 0, 0, 0, 2}, {0, 0, 79, 24, 4000}, {5, 5, 4, 5, 0}, {5, 5, 5, 4, 0}, {3, 1, 6, 2, 16}};
  // Both corners count and a cell takes two bytes: 3,1 to 6,2 is 4 x 2 x 2 = 16. Reversed corners
  // give 0, and the size is not cut to the screen, as 4000 shows.
  for (const auto& c : cases) EXPECT_EQ(conRectBytes(c[0], c[1], c[2], c[3]), c[4]);
}

TEST_F(PortTest, MoveRectIsSafeWhenItOverlaps) {
  struct Case {
    int x1, y1, x2, y2, nx, ny;
    const char* rows[4];
  };
  // The source stays where the target does not cover it. Moving down, a copy from the top row
  // first would overwrite row 1 before reading it and repeat "0123" to the bottom. In the clipped
  // case only source columns 0 and 1 exist, and they keep their offset of 2, landing at 7 and 8
  // rather than 5.
  const Case cases[] = {
      {0, 0, 3, 2, 0, 1, {"0123......", "0123......", "abcd......", "ABCD......"}},   // down
      {0, 1, 3, 3, 0, 0, {"abcd......", "ABCD......", "wxyz......", "wxyz......"}},   // up
      {0, 0, 3, 0, 2, 0, {"010123....", "abcd......", "ABCD......", "wxyz......"}},   // right
      {2, 0, 5, 0, 0, 0, {"23........", "abcd......", "ABCD......", "wxyz......"}},   // left
      {-2, 0, 1, 1, 5, 2, {"0123......", "abcd......", "ABCD...01.", "wxyz...ab."}},  // clipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + "," + std::to_string(c.ny));
    conFillScreen('.', 0x07);
    conWriteText(0, 0, "0123");
    conWriteText(0, 1, "abcd");
    conWriteText(0, 2, "ABCD");
    conWriteText(0, 3, "wxyz");
    conMoveRect(c.x1, c.y1, c.x2, c.y2, c.nx, c.ny);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(chars(y), c.rows[y]) << y;
  }
}

}  // namespace
