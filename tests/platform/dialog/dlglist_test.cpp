// A list's selection and view.
#include "dialog/dlglist.h"

#include <gtest/gtest.h>

#include "dialog/dlgkeys.h"

namespace {

DlgList lines(int n) {
  DlgList list;
  for (int i = 0; i < n; ++i) list.lines.push_back("line " + std::to_string(i));
  return list;
}

TEST(DialogList, SelectingScrollsIntoView) {
  DlgList list = lines(20);
  list.select(19, 5);  // the last line: the view ends with it
  EXPECT_EQ(list.top, 15);
  list.select(3, 5);  // above the view: it comes to the top
  EXPECT_EQ(list.top, 3);
  list.select(5, 5);  // inside the view: it stays
  EXPECT_EQ(list.top, 3);
  list.select(99, 5);
  EXPECT_EQ(list.selected, 19);
  DlgList empty;
  empty.select(0, 5);
  EXPECT_EQ(empty.selected, -1);
}

TEST(DialogList, Keys) {
  struct Case {
    int from;
    uint16_t vk;
    int selected;
  };
  const Case cases[] = {
      {5, kDlgVkUp, 4},     {0, kDlgVkUp, 0},     {5, kDlgVkDown, 6},  {19, kDlgVkDown, 19},
      {-1, kDlgVkDown, 0},  {10, kDlgVkPrior, 6}, {2, kDlgVkPrior, 0}, {10, kDlgVkNext, 14},
      {18, kDlgVkNext, 19}, {10, kDlgVkHome, 0},  {3, kDlgVkEnd, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.vk));
    DlgList list = lines(20);
    if (c.from >= 0) list.select(c.from, 5);
    EXPECT_TRUE(list.key(c.vk, 5, 10));
    EXPECT_EQ(list.selected, c.selected);
  }
  DlgList list = lines(3);
  list.lines[1] = std::string(30, 'w');
  for (int i = 0; i < 40; ++i) list.key(kDlgVkRight, 5, 10);
  EXPECT_EQ(list.left, 20);  // the widest line's end stands at the right edge
  list.key(kDlgVkLeft, 5, 10);
  EXPECT_EQ(list.left, 19);
  EXPECT_FALSE(list.key(kDlgVkTab, 5, 10));
}

}  // namespace
