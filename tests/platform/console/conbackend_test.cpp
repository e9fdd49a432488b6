// The grid, the input queue and the control channel of the console layer,
// on the headless back end.
#include <gtest/gtest.h>

#include <thread>

#include "console/conheadless.h"
#include "console/connull.h"

namespace {

// Drives a console back end through its public calls and compares the outcome with the grid, the
// event queue or the cursor. Cells are written, filled and read at places that may lie off the
// screen; events enter by inject and postControl and leave by read and takeControl. The grid is
// stored row by row, so a cell is found by the current column count, which keeps the helpers right
// after setSize changes the width. Each test builds its own console, given the current size first
// and the largest size second.
ConCell cellAt(const ConsoleBackend& b, int x, int y) { return b.grid()[y * b.size().cols + x]; }

// Gives one byte per column, trailing blanks included, so an expected string must be as wide as
// the screen. The row must exist, as cellAt checks nothing.
std::string rowChars(const ConsoleBackend& b, int y) {
  std::string s;
  for (int x = 0; x < b.size().cols; ++x) s += static_cast<char>(cellAt(b, x, y).ch);
  return s;
}

std::vector<ConCell> cellsOf(const std::string& text, uint8_t attr) {
  std::vector<ConCell> cells;
  for (char c : text) cells.push_back({static_cast<uint8_t>(c), attr});
  return cells;
}

TEST(ConsoleGrid, WritesAreCutAtTheRowEndAndOffTheScreen) {
  struct Case {
    int x, y;
    const char* text;
    const char* row0;
    const char* row1;
  };
  // On six columns "abcd" at x 4 has room for columns 4 and 5; at x -2 its first two cells are
  // lost and "cd" lands on columns 0 and 1.
  const Case cases[] = {
      {0, 0, "abc", "abc   ", "      "},
      {4, 0, "abcd", "    ab", "      "},   // cut at the row's end, never wrapped
      {-2, 1, "abcd", "      ", "cd    "},  // cells left of the screen dropped
      {6, 0, "abc", "      ", "      "},
      {0, 2, "abc", "      ", "      "},   // below the screen
      {0, -1, "abc", "      ", "      "},  // above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.x) + "," + std::to_string(c.y));
    HeadlessConsole b({6, 2}, {6, 2});
    const auto cells = cellsOf(c.text, 0x1F);
    b.writeCells(c.x, c.y, cells.data(), static_cast<int>(cells.size()));
    EXPECT_EQ(rowChars(b, 0), c.row0);
    EXPECT_EQ(rowChars(b, 1), c.row1);
  }
}

// A fill is cut as a write is, whatever its length against the eight cells
// a store.
TEST(ConsoleGrid, FillsAreCutLikeWrites) {
  // Starts and lengths that are not multiples of eight: 17 cells from column 2 end at column 18,
  // and 13 cells from column -5 lose five and fill columns 0 to 7.
  const struct {
    int x, y, count;
    const char* row0;
  } cases[] = {
      {0, 0, 3, "###....................."},   {2, 0, 17, "..#################....."},
      {0, 0, 24, "########################"},  {20, 0, 9, "....................####"},
      {-5, 0, 13, "########................"}, {0, 0, 0, "........................"},
      {0, 0, -3, "........................"},  {0, 1, 30, "........................"},
      {0, 2, 30, "........................"},  {0, -1, 30, "........................"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " x" + std::to_string(c.count));
    HeadlessConsole b({24, 2}, {24, 2});
    // A known background first, so that a cell filled by mistake shows as # and a missed one as a
    // dot.
    const std::vector<ConCell> dots(24, ConCell{'.', 0x07});
    b.writeCells(0, 0, dots.data(), 24);
    b.writeCells(0, 1, dots.data(), 24);
    b.fillCells(c.x, c.y, c.count, ConCell{'#', 0x4E});
    EXPECT_EQ(rowChars(b, 0), c.row0);
    if (c.y == 1 && c.count > 0)
      EXPECT_EQ(rowChars(b, 1), std::string(24, '#'));
    else
      EXPECT_EQ(rowChars(b, 1), std::string(24, '.'));
    // Character and attribute must change together, also at both edges of the fill.
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(cellAt(b, x, 0).attr, cellAt(b, x, 0).ch == '#' ? 0x4E : 0x07);
  }
}

TEST(ConsoleGrid, ReadsLeaveCellsOffTheScreenAlone) {
  HeadlessConsole b({4, 1}, {4, 1});
  const auto cells = cellsOf("wxyz", 0x2E);
  b.writeCells(0, 0, cells.data(), 4);
  std::vector<ConCell> out(6, ConCell{'.', 0});
  // Entry i of out stands for column i - 1, so entries 0 and 5 are columns -1 and 4. They keep
  // what the caller put there, which is why the buffer is filled with dots beforehand.
  b.readCells(-1, 0, out.data(), 6);
  EXPECT_EQ(out[0].ch, '.');
  EXPECT_EQ(out[1].ch, 'w');
  EXPECT_EQ(out[4].ch, 'z');
  EXPECT_EQ(out[4].attr, 0x2E);
  EXPECT_EQ(out[5].ch, '.');
  b.readCells(0, 1, out.data(), 1);
  EXPECT_EQ(out[0].ch, '.');
}

TEST(ConsoleGrid, FillAttrRunsIntoTheNextRowsAndStopsAtTheEnd) {
  HeadlessConsole b({3, 2}, {3, 2});
  // Unlike writeCells and fillCells this does not stop at the row's end: two cells from column 2
  // of three are (2,0) and (0,1).
  b.fillAttr(2, 0, 2, 0x4F);
  EXPECT_EQ(cellAt(b, 1, 0).attr, 0x07);
  EXPECT_EQ(cellAt(b, 2, 0).attr, 0x4F);
  EXPECT_EQ(cellAt(b, 0, 1).attr, 0x4F);
  EXPECT_EQ(cellAt(b, 1, 1).attr, 0x07);
  EXPECT_EQ(cellAt(b, 0, 1).ch, ' ');
  // Two cells remain from (1,1) to the end of the screen; the other 98 are dropped.
  b.fillAttr(1, 1, 100, 0x5A);
  EXPECT_EQ(cellAt(b, 2, 1).attr, 0x5A);
  b.fillAttr(3, 0, 1, 0x11);  // off the row: nothing
  b.fillAttr(0, 2, 1, 0x11);
  for (const ConCell& cell : b.grid()) EXPECT_NE(cell.attr, 0x11);
}

TEST(ConsoleGrid, SizeIsClampedAndKeepsTheCells) {
  HeadlessConsole b({4, 2}, {6, 3});
  const auto cells = cellsOf("abcd", 0x1F);
  b.writeCells(0, 0, cells.data(), 4);
  // The size settled on is returned, each side held between 1 and the maximum: 10 by 10 becomes 6
  // by 3.
  EXPECT_EQ(b.setSize({10, 10}), (ConSize{6, 3}));
  EXPECT_EQ(rowChars(b, 0), "abcd  ");
  EXPECT_EQ(cellAt(b, 5, 2).attr, 0x07);
  EXPECT_EQ(b.setSize({2, 0}), (ConSize{2, 1}));
  EXPECT_EQ(rowChars(b, 0), "ab");
  EXPECT_EQ(b.setSize({-5, -5}), (ConSize{1, 1}));
}

TEST(ConsoleInput, QueueWithPeekAndInjectionAtTheFront) {
  HeadlessConsole b({10, 2}, {10, 2});
  ConEvent key{};
  key.kind = ConEventKind::key;
  key.key.ch = 'a';
  ConEvent resize{};
  resize.kind = ConEventKind::resize;
  b.inject(key, false);
  // True puts the event in front, so the resize becomes index 0 and the key index 1. Index 2 is
  // past the end.
  b.inject(resize, true);
  EXPECT_EQ(b.pending(), 2u);
  ConEvent seen{};
  ASSERT_TRUE(b.peek(1, seen));
  EXPECT_EQ(seen.kind, ConEventKind::key);
  EXPECT_FALSE(b.peek(2, seen));
  ASSERT_TRUE(b.read(seen));
  EXPECT_EQ(seen.kind, ConEventKind::resize);
  EXPECT_TRUE(b.wait(kConInfinite));  // pending input answers at once
  b.flushInput();
  EXPECT_EQ(b.pending(), 0u);
  EXPECT_FALSE(b.read(seen));
}

TEST(ConsoleInput, ControlEventsComeFromAnotherThread) {
  HeadlessConsole b({10, 2}, {10, 2});
  std::thread feeder([&] {
    b.postControl(ConControl::ctrlBreak);
    b.postControl(ConControl::close);
  });
  // Joined before the wait, so both controls are already posted and their order is fixed.
  feeder.join();
  EXPECT_TRUE(b.wait(kConInfinite));
  ConControl event{};
  ASSERT_TRUE(b.takeControl(event));
  EXPECT_EQ(event, ConControl::ctrlBreak);
  ASSERT_TRUE(b.takeControl(event));
  EXPECT_EQ(event, ConControl::close);
  EXPECT_FALSE(b.takeControl(event));
}

TEST(ConsoleInput, HeadlessTimeIsVirtual) {
  HeadlessConsole b({10, 2}, {10, 2});
  EXPECT_EQ(b.tickMs(), 0u);
  // An unanswered poll adds its timeout to the clock: 250 + 750 = 1000.
  EXPECT_FALSE(b.poll(250));
  EXPECT_FALSE(b.poll(750));
  EXPECT_EQ(b.tickMs(), 1000u);
}

TEST(ConsoleInput, TheNullConsoleEndsABlockingWaitWithAClose) {
  NullConsole b;
  EXPECT_FALSE(b.poll(0));
  // Nothing can ever arrive here, so the endless wait returns true and leaves a close for
  // takeControl.
  EXPECT_TRUE(b.wait(kConInfinite));
  ConControl event{};
  ASSERT_TRUE(b.takeControl(event));
  EXPECT_EQ(event, ConControl::close);
}

TEST(ConsoleCursor, PositionAndShape) {
  HeadlessConsole b({10, 5}, {10, 5});
  b.setCursorPos(3, 4);
  b.setCursorShape(false, 50);
  EXPECT_EQ(b.cursor().x, 3);
  EXPECT_EQ(b.cursor().y, 4);
  EXPECT_FALSE(b.cursor().visible);
  b.setCursorPos(20, -1);  // kept on the screen
  // Each axis is clamped by itself: 20 becomes 9, the last of ten columns, and -1 becomes 0.
  EXPECT_EQ(b.cursor().x, 9);
  EXPECT_EQ(b.cursor().y, 0);
}

}  // namespace
