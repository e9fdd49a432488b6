// Greying of record-dependent menu entries through sub-menus, and back.
#include <gtest/gtest.h>

#include "ui/data/browse/browsemenu.h"
#include "ui/panel/panel.h"

namespace {

TEST(BrowseMenu, MarkedItemsGreyAndGroupItemsHideThroughSubMenus) {
  MenuItem sub[3] = {};
  sub[0].state = kMenuStateMark;
  sub[1].state = kMenuStateGroup;
  sub[2].state = 0;
  MenuItem top[2] = {};
  // The second top entry has state 0 itself, so the greying must go down into sub-menus whatever
  // the state of their parent.
  top[0].state = kMenuStateMark;
  top[1].subItems = sub;
  top[1].subCount = 3;
  Panel bar{};
  bar.menuItems = top;
  bar.menuItemCount = 2;

  browseMenuCheckAll(&bar, true);
  EXPECT_EQ(top[0].state, kMenuStateMark | kMenuStateMarkDisabled);
  EXPECT_EQ(top[1].state, 0);
  EXPECT_EQ(sub[0].state, kMenuStateMark | kMenuStateMarkDisabled);
  EXPECT_EQ(sub[1].state, kMenuStateGroup | kMenuStateGroupHidden);
  EXPECT_EQ(sub[2].state, 0);

  // The same walk with false takes off only the disabled and hidden bits; the mark and group bits
  // stay, so the entries can be greyed again later.
  browseMenuCheckAll(&bar, false);
  EXPECT_EQ(top[0].state, kMenuStateMark);
  EXPECT_EQ(sub[0].state, kMenuStateMark);
  EXPECT_EQ(sub[1].state, kMenuStateGroup);
  // A null bar is accepted and does nothing.
  browseMenuCheckAll(nullptr, true);
}

}  // namespace
