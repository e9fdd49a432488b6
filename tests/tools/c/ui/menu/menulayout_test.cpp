// The bar's field places and the pop-up's size and box.
#include "ui/menu/menulayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// subItems stays null even with a subCount, so the layout has to tell a pop-up by its count alone.
MenuItem item(const char* text, int command = 0, uint8_t subCount = 0, uint16_t state = 0) {
  MenuItem made = {};
  made.text = text;
  made.command = command;
  made.subCount = subCount;
  made.state = state;
  return made;
}

TEST(MenuBarLayout, FieldsAtTheirColumnsNeverOverlapping) {
  const MenuItem items[] = {item("~F~ile", 1), item(" ~E~dit ", 3), item("Help ", 20)};
  const MenuItem misc = item(" Misc", 30);
  const std::vector<MenuPlace> places = menuBarLayout(items, 3, &misc);
  ASSERT_EQ(places.size(), 4u);
  // The command is the wanted column. File takes columns 1 to 6, so Edit cannot start at 3 and
  // moves to 7. The widths include a blank on both sides, added only where the text lacks it:
  // "Help " is 5 + 1.
  const int expected[][2] = {{1, 6}, {7, 6}, {20, 6}, {30, 6}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(places[i].x, expected[i][0]);
    EXPECT_EQ(places[i].width, expected[i][1]);
  }
  EXPECT_EQ(menuBarLayout(items, 3, nullptr).size(), 3u);
}

TEST(MenuPopup, WidthCountsMarksBlanksAndTheSubMenuMark) {
  const MenuItem items[] = {item(" ~O~pen ", 1), item("Export", 0, 1), item("Mark\x10 ", 0, 1),
                            item("Hidden entry text", 2, 0, kMenuHidden)};
  EXPECT_EQ(menuPopupWidth(items, 2, nullptr, 0), 10);  // "Export" + 2 blanks + mark
  // This text brings its own mark and closing blank, so only the leading blank is added: 6 + 1.
  EXPECT_EQ(menuPopupWidth(items + 2, 1, nullptr, 0), 7);
  EXPECT_EQ(menuPopupWidth(items, 4, nullptr, 0), 19);  // hidden items count for the width
  const MenuItem extra[] = {item("A much longer command")};
  // The widest text of both arrays counts: 21 + 2.
  EXPECT_EQ(menuPopupWidth(items, 2, extra, 1), 23);
  EXPECT_EQ(menuPopupRows(items, 4, 0), 3);
  // Three items are visible. One extra item adds two rows, one more than it needs itself.
  EXPECT_EQ(menuPopupRows(items, 4, 1), 5);
}

// The box includes the frame, so x2 is x + width + 1 and y2 is y + rows + 1: from 5,1 a 10 by 3
// pop-up reaches 16,5. The limits are column 77 and row 23, hence 77 - 11 = 66 and 23 - 4 = 19. A
// refused box is still filled in, as the negative corners show.
TEST(MenuPopup, PlacementMovesIntoTheScreenOrRefuses) {
  struct Case {
    int width, rows, x, y;
    bool fits;
    MenuBox box;
  };
  const Case cases[] = {
      {10, 3, 5, 1, true, {5, 1, 16, 5}},
      {10, 3, -1, -1, true, {34, 10, 45, 14}},  // centred on 80x25
      {10, 3, 70, 1, true, {66, 1, 77, 5}},     // moved in from the right
      {10, 3, 5, 22, true, {5, 19, 16, 23}},    // moved up to end at row 23
      {10, 25, 5, 1, false, {5, -3, 16, 23}},   // too high for the screen
      {78, 3, 0, 1, false, {-2, 1, 77, 5}},     // too wide
      {10, 3, 5, 0, false, {5, 0, 16, 4}},      // row 0 is the bar's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.rows) + " at " +
                 std::to_string(c.x) + "," + std::to_string(c.y));
    MenuBox box{};
    EXPECT_EQ(menuPopupPlace(c.width, c.rows, c.x, c.y, 80, 25, &box), c.fits);
    EXPECT_EQ(box.x1, c.box.x1);
    EXPECT_EQ(box.y1, c.box.y1);
    EXPECT_EQ(box.x2, c.box.x2);
    EXPECT_EQ(box.y2, c.box.y2);
  }
}

}  // namespace
