// Dialog units to cells, and a dialog larger than the screen fitted to it.
#include "dialog/dlglayout.h"

#include <gtest/gtest.h>

namespace {

// The list-and-search dialog's places: buttons bottom-right, a list and
// two wide statics that give way, a description that gives up rows.
DlgTemplate sample() {
  return {"T",
          403,
          253,
          {
              {1, DlgKind::button, "&Next >", 290, 232, 50, 14, kDlgDefault | kDlgRight},
              {1000, DlgKind::listBox, "", 7, 97, 389, 130, kDlgShrinkX | kDlgShrinkY, 3},
              {1003, DlgKind::staticText, "", 7, 57, 389, 8, kDlgShrinkX},
              {1004, DlgKind::staticText, "", 7, 7, 389, 39, kDlgShrinkX | kDlgShrinkY},
              {1005, DlgKind::button, "", 198, 81, 50, 14},
              {1001, DlgKind::comboBox, "", 7, 82, 127, 54, kDlgMakeRoom},
          }};
}

TEST(DialogLayout, UnitsRoundToTheNearestCell) {
  struct Case {
    int units, perCell, cells;
  };
  const Case cases[] = {{0, 4, 0},    {1, 4, 0},    {2, 4, 1},     {7, 4, 2},    {290, 4, 73},
                        {389, 4, 97}, {3, 8, 0},    {4, 8, 1},     {253, 8, 32}, {14, 8, 2},
                        {9, 8, 1},    {232, 8, 29}, {403, 4, 101}, {12, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + "/" + std::to_string(c.perCell));
    EXPECT_EQ(dlgCells(c.units, c.perCell), c.cells);
  }
}

TEST(DialogLayout, FitsOrFillsTheScreen) {
  struct Place {
    int x, y, cols, rows;
  };
  struct Case {
    ConSize screen;
    Place window;
    Place next, list, message, description, nextItem, combo;
  };
  const Case cases[] = {
      // Room enough: the resource's size, centred.
      {{120, 40},
       {8, 3, 103, 34},
       {82, 33, 13, 2},
       {11, 16, 97, 16},
       {11, 11, 97, 1},
       {11, 5, 97, 5},
       {59, 14, 13, 2},
       {11, 14, 32, 7}},
      // 80 x 24: 23 columns and 10 rows short; the list gives them up.
      {{80, 24},
       {0, 0, 80, 24},
       {51, 20, 13, 2},
       {3, 13, 74, 6},
       {3, 8, 74, 1},
       {3, 2, 74, 5},
       {51, 11, 13, 2},
       {3, 11, 32, 7}},
      // The smallest screen: the list keeps 3 rows, the description gives
      // up the rest, and everything below it moves up; the combo gives up
      // the 5 columns the button right of it needs.
      {{60, 18},
       {0, 0, 60, 18},
       {31, 14, 13, 2},
       {3, 10, 54, 3},
       {3, 5, 54, 1},
       {3, 2, 54, 2},
       {46, 8, 13, 2},
       {3, 8, 27, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.cols) + "x" + std::to_string(c.screen.rows));
    const DlgLayout layout = dlgLayout(sample(), c.screen);
    const auto same = [](const DlgRect& r, const Place& p) {
      EXPECT_EQ(r.x, p.x);
      EXPECT_EQ(r.y, p.y);
      EXPECT_EQ(r.cols, p.cols);
      EXPECT_EQ(r.rows, p.rows);
    };
    same(layout.window, c.window);
    same(layout.items[0], c.next);
    same(layout.items[1], c.list);
    same(layout.items[2], c.message);
    same(layout.items[3], c.description);
    same(layout.items[4], c.nextItem);
    same(layout.items[5], c.combo);
  }
}

TEST(DialogLayout, AGivenClientWidth) {
  const DlgTemplate progress{"", 185, 23, {{1010, DlgKind::staticText, "", 7, 7, 171, 9}}};
  const DlgLayout layout = dlgLayout(progress, {80, 25}, 20);
  EXPECT_EQ(layout.window.cols, 22);
  EXPECT_EQ(layout.window.rows, 5);
  EXPECT_EQ(layout.window.x, 29);
  EXPECT_EQ(layout.items[0].x, 32);
  EXPECT_EQ(layout.items[0].y, 12);
}

}  // namespace
