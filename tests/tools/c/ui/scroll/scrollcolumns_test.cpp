// The columns of a list: automatic layout, hidden columns, moving between
// columns and shifting the shown ones, and the header drawn over them.
#include "ui/scroll/scrollcolumns.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "files/fssysname.h"
#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/engine/captions.h"
#include "ui/format/fmttemplates.h"
#include "ui/panel/panelmut.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollnav.h"
#include "ui/scroll/scrollrun.h"
#include "ui/scroll/scrollsettings.h"

namespace {

constexpr uint32_t kAutoHeader = kStyleListAutoColumns | kStyleListHeader;

class ScrollColumns : public ScrollTest {
 protected:
  // A header line of the screen as UTF-8, from the header's left edge.
  std::string headerLine(int y, int n) const { return fsCpToUtf8(row(y, 11, n), cpKtOem); }
  // The row panel holds only the shown columns, so its current index is counted from firstColumn:
  // index 1 with firstColumn 1 is the list's column 2. The row panel must have a current field.
  int shownIndex() const {
    const Panel& r = list_->list.rowPanel;
    return static_cast<int>(r.currentField - r.fields) + list_->list.firstColumn;
  }
};

TEST_F(ScrollColumns, AutomaticColumnsFollowEachOtherWithOneSeparator) {
  // The template width is kept outside the list, so it outlives it and is set back to 0 at the
  // end.
  fmtTemplateSetWidth(7, 9);
  makeList(3, 3, kStyleListAutoColumns, {{5, nullptr}, {0, nullptr}, {4, nullptr}, {2, nullptr}});
  list_->panel.fields[2].picture = "/w7";
  // Each start is the previous start plus its width and one separator: 0, 0+5+1 = 6, 6+0+1 = 7,
  // 7+9+1 = 17. The third column takes 9 from template 7 in place of its own 4, and no separator
  // follows the last, so the total is 19.
  EXPECT_EQ(scrollLayoutColumns(list_), 0 + 6 + 1 + 10 + 2);
  const int want[][2] = {{0, 5}, {6, 0}, {7, 9}, {17, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list_->panel.fields[i].columnStart, want[i][0]) << i;
    EXPECT_EQ(list_->panel.fields[i].width, want[i][1]) << i;
  }
  EXPECT_TRUE(list_->panel.fields[1].kind & kKindSkip);
  EXPECT_FALSE(list_->panel.fields[0].kind & kKindSkip);
  fmtTemplateSetWidth(7, 0);
}

TEST(ScrollCells, VisibleInsideTheWidthAndCutAtItsEnd) {
  struct Case {
    int width, start, fieldWidth, offset;
    bool visible;
    int cut;
  };
  // Start 18 in a width of 20 leaves 2 of 5 cells. With offset 4, a column at 3 begins left of the
  // view and is hidden whole, while one at 10 lands on 6 and fits. A hidden column reports a cut
  // of 0.
  const Case cases[] = {
      {20, 0, 5, 0, true, 5},  {20, 18, 5, 0, true, 2}, {20, 20, 5, 0, false, 0},
      {20, 3, 5, 4, false, 0}, {20, 10, 5, 4, true, 5}, {20, 4, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    PanelField f{};
    f.columnStart = static_cast<int16_t>(c.start);
    f.width = static_cast<int16_t>(c.fieldWidth);
    // Starts at a value that no case expects, so a result left unwritten shows up.
    int cut = -1;
    EXPECT_EQ(scrollCellVisible(c.width, &f, c.offset, &cut), c.visible) << c.start;
    EXPECT_EQ(cut, c.cut) << c.start;
  }
}

TEST(ScrollCells, NextEnabledPassesSkippedHiddenAndDisabledFields) {
  PanelField fields[5]{};
  // All fields get a width, so each of the first four is passed over only for its own bit. The
  // second call stops before field 4 and finds none.
  for (PanelField& f : fields) f.width = 3;
  fields[0].kind = kKindSkip;
  fields[1].kind = kKindHidden;
  fields[2].state = kStateDisabled;
  fields[3].state = kStateNoKeyboard;
  EXPECT_EQ(scrollNextEnabled(fields, 5), 4);
  EXPECT_EQ(scrollNextEnabled(fields, 4), -1);
}

TEST_F(ScrollColumns, ColumnOfWidthZeroIsSkippedByTabAndNotDrawn) {
  makeList(3, 3, kStyleListAutoColumns, {{5, nullptr}, {0, nullptr}, {6, nullptr}}, 1, 14);
  prepare();
  // The hidden column keeps its one separator: two blanks more.
  EXPECT_EQ(row(3, 11, 12), "row0   c2-0 ");
  keyPush(kKeyTab);
  run({});
  EXPECT_EQ(shownIndex(), 2);
}

TEST_F(ScrollColumns, TabPastTheRightEdgeShiftsTheColumns) {
  // The header's frame takes 2 of the 18 cells. The columns start at 0, 7 and 14 of the remaining
  // 16, so C shows only 2 of its 6 cells.
  makeList(3, 3, kAutoHeader, {{6, "A"}, {6, "B"}, {6, "C"}, {6, "D"}}, 4, 18);
  prepare();
  EXPECT_EQ(list_->list.rowPanel.fieldCount, 3);  // the third one cut
  EXPECT_TRUE(list_->list.lastCut);
  keyPush(kKeyTab);
  keyPush(kKeyTab);
  run({});
  // The second Tab reaches the cut column C, and A is shifted out to show C whole. On the way
  // back, A lies left of the view and brings firstColumn back to 0.
  EXPECT_EQ(shownIndex(), 2);
  EXPECT_EQ(list_->list.firstColumn, 1);
  EXPECT_EQ(row(6, 12, 14), "c1-0   c2-0   ");
  keyPush(kKeyShiftTab);
  keyPush(kKeyShiftTab);
  run({});
  EXPECT_EQ(shownIndex(), 0);
  EXPECT_EQ(list_->list.firstColumn, 0);
}

TEST_F(ScrollColumns, ProcedureChoosesTheColumnEvenWhenItIgnoresTheKey) {
  makeList(3, 3, kStyleListAutoColumns, {{5, nullptr}, {5, nullptr}, {5, nullptr}}, 1, 17);
  prepare();
  list_->list.rowProc = [](Panel* rowPanel, int key) {
    if (key == 'g') {
      panelSetCurField(rowPanel, 2);
      return 0;
    }
    // This procedure replaces the fixture's, so it has to give the negative Esc answer itself for
    // the loop to end.
    return key == kKeyEsc ? -kKeyEsc : key;
  };
  run({'g'});
  EXPECT_EQ(shownIndex(), 2);
  // The request is used up by the move; left in place, it could move the focus again.
  EXPECT_EQ(list_->list.rowPanel.requestedField, kNoField);
}

TEST_F(ScrollColumns, DraggingBesideTheRowMovesTheColumn) {
  makeList(3, 3, kStyleListAutoColumns, {{5, nullptr}, {5, nullptr}, {5, nullptr}}, 1, 17);
  prepare();
  // Starting on column 1 gives the click on column 0 something to change.
  ASSERT_EQ(scrollGoColumn(list_, 1, 2), 1);
  mouseAt(13, 3);
  scrollMouse(list_, kMouseLeftDown);
  EXPECT_EQ(shownIndex(), 0);  // the click took the column under the mouse
  // The row covers x 11 to 27, so 40 lies to its right and 5 to its left. Each such message moves
  // by one column, not to the end of the list.
  mouseAt(40, 3);
  scrollMouse(list_, 516);
  EXPECT_EQ(shownIndex(), 1);
  mouseAt(5, 3);
  scrollMouse(list_, 516);
  EXPECT_EQ(shownIndex(), 0);
}

struct HeaderCase {
  const char* name;
  std::vector<Column> columns;
  int rowWidth;  // before the header's two frame columns
  int first;     // the first shown column
  std::vector<std::string> lines;
  int marked = 0;  // 1 + the column set apart
};

// A double stroke at an edge closes the columns there; a single-stroke junction says that more lie
// beyond it. A cut last column runs to the edge without a boundary: at width 16 the frame leaves
// 14 cells, the third column starts at 12, and "Cee" shows as "Ce".
const HeaderCase kHeaders[] = {
    {"columns that fit",
     {{5, "A"}, {5, "B"}, {5, "C"}},
     19,
     0,
     {"╓─────┬─────┬─────╖", "║A    │B    │C    ║", "╟─────┼─────┼─────╢"}},
    {"the last column cut",
     {{5, "A"}, {5, "B"}, {5, "Cee"}},
     16,
     0,
     {"╓─────┬─────┬───", "║A    │B    │Ce ", "╟─────┼─────┼───"}},
    {"more columns to the right",
     {{5, "A"}, {5, "B"}, {5, "C"}, {5, "D"}},
     19,
     0,
     {"╓─────┬─────┬─────┬", "║A    │B    │C    │", "╟─────┼─────┼─────┼"}},
    {"columns scrolled out to the left",
     {{5, "A"}, {5, "B"}, {5, "C"}},
     19,
     1,
     {"┬─────┬─────╖", "│B    │C    ║", "┼─────┼─────╢"}},
    {"a title cut at its column",
     {{4, "Longer"}, {4, "B"}},
     11,
     0,
     {"╓────┬────╖", "║Long│B   ║", "╟────┼────╢"}},
    {"a marked column between others",
     {{5, "A"}, {5, "B"}, {5, "C"}},
     19,
     0,
     {"╓─────┌─────┐─────╖", "║A    │B    │C    ║", "╟─────├─────┤─────╢"},
     2},
    {"a marked first column",
     {{5, "A"}, {5, "B"}},
     13,
     0,
     {"┌─────┐─────╖", "║A    │B    ║", "├─────┤─────╢"},
     1},
    {"a marked last column cut",
     {{5, "A"}, {5, "B"}, {5, "Cee"}},
     16,
     0,
     {"╓─────┬─────┌───", "║A    │B    │Ce ", "╟─────┼─────├───"},
     3},
    {"a marked column scrolled out",
     {{5, "A"}, {5, "B"}, {5, "C"}},
     19,
     1,
     {"┬─────┬─────╖", "│B    │C    ║", "┼─────┼─────╢"},
     1},
};

// GoogleTest finds this through the argument's namespace when it prints a parameter; without it a
// failure would list the struct's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base.
class ScrollHeader : public ScrollColumns, public testing::WithParamInterface<HeaderCase> {};

TEST_P(ScrollHeader, BoxCharactersShowTheColumnsState) {
  const HeaderCase& c = GetParam();
  makeList(3, 3, kAutoHeader, c.columns, 4, c.rowWidth);
  prepare();
  list_->list.markedColumn = static_cast<uint8_t>(c.marked);
  if (c.first) scrollSetFirstColumn(list_, c.first);
  // prepare has already drawn the header, so a mark or shift set afterwards needs another draw.
  if (c.first || c.marked) scrollDrawHeader(list_);
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    // The length is counted in the OEM code page, one byte a cell; in UTF-8 a box character takes
    // three.
    const int n = static_cast<int>(fsUtf8ToCp(c.lines[i], cpKtOem).size());
    EXPECT_EQ(headerLine(3 + static_cast<int>(i), n), c.lines[i]) << "line " << i;
  }
  // The marked column's cells, its boundaries with them, take their own
  // colour; the others keep the header's.
  const int y = 3, x = 11;
  // The marked column's place among the shown ones, negative when there is no mark or the column
  // is scrolled out. When it is 0, the left edge belongs to the mark, so the plain colour is taken
  // from the last cell.
  const int from = c.marked - 1 - c.first;
  const uint8_t plain = cell(x + (from == 0 ? c.rowWidth - 1 : 0), y).attr;
  for (int i = 0; i < c.rowWidth; ++i) {
    // Marked cases must use columns 5 wide, which makes a step of 6: place 1 covers cells 6 to 12,
    // both boundaries included.
    const bool apart = c.marked && from >= 0 && i >= from * 6 && i <= from * 6 + 6;
    if (apart)
      EXPECT_NE(cell(x + i, y).attr, plain) << i;
    else
      EXPECT_EQ(cell(x + i, y).attr, plain) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(States, ScrollHeader, testing::ValuesIn(kHeaders),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(ScrollColumns, TwoLineTitlesSplitAfterAPointOrAtABlank) {
  scrollSetTwoLineTitles(true);
  makeList(3, 6, kAutoHeader, {{7, "Amount.paid"}, {5, "Big total"}, {3, "Id"}}, 5, 19);
  prepare();
  // The second title line costs one row: the given rowY 5 and 6 rows become 6 and 5.
  EXPECT_EQ(list_->list.rowY, 6);
  EXPECT_EQ(list_->list.rows, 5);
  EXPECT_EQ(headerLine(4, 19), "╓───────┬─────┬───╖");
  EXPECT_EQ(headerLine(5, 19), "║Amount.│Big  │Id ║");
  EXPECT_EQ(headerLine(6, 19), "║paid   │total│   ║");
  EXPECT_EQ(headerLine(7, 19), "╟───────┼─────┼───╢");
  EXPECT_EQ(row(8, 12, 4), "row0");
  scrollSetTwoLineTitles(false);
}

TEST_F(ScrollColumns, HeaderAddsTheIndicatorCaptionWhenTheRowsFillThePanel) {
  struct Case {
    int frame;
    int rows;
    bool fill;
    bool added;
  };
  // The caption needs all three: the plain single frame, enough rows and no free lines below them.
  // Each later case breaks one.
  const Case cases[] = {{kFrameSingle, 5, true, true},
                        {kFrameSingleMark, 5, true, false},
                        {kFrameSingle, 2, true, false},
                        {kFrameSingle, 5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << " " << c.rows << " " << c.fill);
    makeList(10, c.rows, kAutoHeader, {{8, "A"}}, 4);
    list_->panel.flags = static_cast<uint32_t>(c.frame) << 8;
    // Two more lines at the bottom keep the rows from filling the panel.
    if (!c.fill) list_->panel.y2 += 2;
    prepare();
    FrameCaption* caption = captionFind(&list_->panel.ext->captions, kCaptionIndicator);
    EXPECT_EQ(caption != nullptr, c.added);
    if (caption) {
      list_->list.listState |= kListStateIndicator;
      keyPush(kKeyEsc);
      scrollLoop(list_);
      EXPECT_TRUE(caption->shown);
      EXPECT_EQ(fsCpToUtf8(row(list_->panel.y2, list_->panel.x2 - 4, 3), cpKtOem), " Ф ");
    }
    scrollClose(list_);
    scrollFree(list_);
    // makeList overwrites list_ on the next pass, so each list is released here; the null keeps
    // TearDown from freeing the last one twice.
    list_ = nullptr;
  }
}

TEST_F(ScrollColumns, FullHeightFillsTheScreenDownToTheStatusLine) {
  makeList(100, 3, kStyleListFullHeight | kAutoHeader, {{8, "A"}, {6, "B"}}, 4);
  prepare();
  EXPECT_EQ(list_->panel.y2, 23);
  EXPECT_EQ(list_->list.rows, 25 - 2 - 4 - 2);
  // Columns of 8 and 6 with a separator, two header frame columns.
  EXPECT_EQ(list_->panel.x2, 10 + 1 + 15 + 2);
  EXPECT_EQ(list_->list.rowWidth, 15);
}

}  // namespace
