// The grid written as xterm sequences: colours, the diff, the cursor.
#include "console/contermoutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TerminalColours, WindowsAttributesBecomeSgrParameters) {
  struct Case {
    uint8_t attr;
    const char* xterm;
    const char* linuxConsole;
  };
  const Case cases[] = {
      {0x07, "37;40", "22;37;40"}, {0x1F, "97;44", "1;37;44"},  {0x4E, "93;41", "1;33;41"},
      {0x9C, "91;104", "1;31;44"}, {0x00, "30;40", "22;30;40"}, {0x21, "34;42", "22;34;42"},
      {0x35, "35;46", "22;35;46"}, {0xF8, "90;107", "1;30;47"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(conTermSgrParams(c.attr, false), c.xterm);
    EXPECT_EQ(conTermSgrParams(c.attr, true), c.linuxConsole);
  }
}

class Frame : public testing::Test {
 protected:
  std::string render(ConSize terminal = {4, 2}) {
    std::string out;
    frame_.render(grid_, size_, cursor_, table_, terminal, out);
    return out;
  }
  ConCell& at(int x, int y) { return grid_[y * size_.cols + x]; }

  ConSize size_{4, 2};
  std::vector<ConCell> grid_ = std::vector<ConCell>(8, ConCell{' ', 0x07});
  ConCursor cursor_{0, 0, false, 25};
  ConDisplayTable table_ = conDefaultDisplay();
  ConTermFrame frame_{false};
};

TEST_F(Frame, TheFirstFrameClearsAndPaintsEveryCellThenNothingChanges) {
  at(0, 0) = {0xC9, 0x1F};  // a double corner
  at(3, 1) = {0x01, 0x07};  // a PC glyph
  // Row 0 runs on into row 1 by the terminal's own wrap.
  EXPECT_EQ(render(),
            "\x1b[0m\x1b[H\x1b[2J\x1b[97;44m\xe2\x95\x94\x1b[37;40m      \xe2\x98\xba\x1b[?25l");
  EXPECT_EQ(render(), "");
}

TEST_F(Frame, OneChangedCellIsAMoveAColourAndAGlyph) {
  render();
  at(2, 1) = {'x', 0x4E};
  EXPECT_EQ(render(), "\x1b[2;3H\x1b[93;41mx");
  at(3, 1) = {'y', 0x4F};  // next to it: no move; only the foreground changes
  EXPECT_EQ(render(), "\x1b[97my");
  at(0, 0) = {'z', 0x1F};  // only the background changes
  const std::string out = render();
  EXPECT_EQ(out, "\x1b[1H\x1b[44mz");
  EXPECT_LE(out.size(), 32u);
}

TEST_F(Frame, ANarrowerGridMovesToEachRow) {
  const std::string out = render({10, 5});
  EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[37;40m    \x1b[2H    \x1b[?25l");
}

TEST_F(Frame, TheCursorShowsItsShapeAndMovesAfterTheCells) {
  cursor_ = {1, 1, true, 25};
  std::string out = render();
  EXPECT_NE(out.find("\x1b[2;2H\x1b[4 q\x1b[?25h"), std::string::npos) << out;
  cursor_.size = 50;
  EXPECT_EQ(render(), "\x1b[2 q");
  cursor_.visible = false;
  EXPECT_EQ(render(), "\x1b[?25l");
  cursor_ = {0, 1, true, 100};
  // The last glyph of row 0 leaves the terminal's cursor at the margin:
  // a cursor shown at the next row's start still moves there.
  at(3, 0) = {'e', 0x07};
  EXPECT_EQ(render(), "\x1b[1;4He\x1b[2H\x1b[?25h");
}

TEST_F(Frame, InvalidatedOrResizedFramesRepaintWhole) {
  render();
  frame_.invalidate();
  EXPECT_EQ(render().substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
  EXPECT_EQ(render({5, 2}).substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
}

TEST(TerminalColoursLinux, ABrightForegroundIsBoldAndTurnsOff) {
  ConTermFrame frame(true);
  std::vector<ConCell> grid{{'a', 0x0F}, {'b', 0x07}};
  std::string out;
  frame.render(grid, {2, 1}, {0, 0, false, 25}, conDefaultDisplay(), {2, 1}, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[1;37;40ma\x1b[22;37mb\x1b[?25l");
}

}  // namespace
