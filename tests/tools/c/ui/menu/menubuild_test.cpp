// Copies of menu trees, attached menus merged into them and the
// Miscellaneous item of a panel's menu line.
#include "ui/menu/menubuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menu/menufind.h"
#include "ui/menu/menuline.h"
#include "ui/menu/menumisc.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/panel/uialloc.h"

namespace {

// Fields not given stay zero, so the item has no hint, state or help number. The text and the
// sub-list are only pointed at, and subCount has eight bits, so count must not exceed 255.
MenuItem item(const char* text, int command, MenuItem* sub = nullptr, int count = 0) {
  MenuItem out{};
  out.text = text;
  out.command = command;
  out.subItems = sub;
  out.subCount = static_cast<uint8_t>(count);
  return out;
}

// The tree as "text(sub, ...)" with columns of the top items.
std::string shape(const MenuItem* items, std::size_t count, bool top = true) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += (i ? " " : "") + std::string(items[i].text);
    // Only top items show a number, because there command holds the column that menuNumberColumns
    // wrote. The recursive call passes false, which leaves the numbers out further down.
    if (top) out += "@" + std::to_string(items[i].command);
    if (items[i].subCount > 0)
      out += "(" + shape(items[i].subItems, items[i].subCount, false) + ")";
  }
  return out;
}

// The source tree is File with Open and Export, Export holding Text, and Edit with Copy. The lists
// point into arrays of the same object, so a copied fixture would still refer to the original.
struct Tree : testing::Test {
  MenuItem deep[1] = {item("Text", 1101)};
  MenuItem file[2] = {item("Open", 1001), item("Export", 0, deep, 1)};
  MenuItem edit[1] = {item("Copy", 2001)};
  MenuItem top[2] = {item("File", 0, file, 2), item("Edit", 0, edit, 1)};
  MenuItem extra[2] = {item("Paste", 2002), item("Cut", 2003)};
  MenuItem tools[1] = {item("Tools", 0, extra, 2)};

  // Each column is the previous one plus the length of its text: File starts at 1 and Edit at 1 +
  // 4 = 5.
  void SetUp() override { menuNumberColumns(top, 2); }
};

TEST_F(Tree, ACopyIsOneBlockOfItsOwn) {
  MenuItem* copy = menuBuildItems(top, 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(shape(copy, 2), "File@1(Open Export(Text)) Edit@5(Copy)");
  // The block holds six items: two top items at 0, the list of File at 2, the list of Export at 4
  // and the list of Edit at 5. Pointers into the original would let a change in the copy reach the
  // source.
  EXPECT_EQ(copy[0].subItems, copy + 2);              // in the copy, not the original
  EXPECT_EQ(copy[0].subItems[1].subItems, copy + 4);  // depth first
  EXPECT_EQ(copy[1].subItems, copy + 5);
  copy[0].subItems[0].state = kMenuDisabled;
  EXPECT_EQ(file[0].state, 0);
  // One call releases the whole tree, since the sub-lists lie in the same block.
  uiFree(copy);
  EXPECT_EQ(menuBuildItems(top, 0), nullptr);
}

TEST_F(Tree, AttachedMenusGoAfterTheirAnchors) {
  struct Case {
    const char* what;
    int command;
    const char* text;
    std::vector<MenuItem> items;
    std::string shape;
  };
  // An anchor is looked for by command at any depth, or by its text with blanks and marks ignored,
  // so " ~F~ile " finds File. The second case goes there although Export also has command 0. A new
  // top item moves those behind it: Tools at 5 is five letters long, which puts Edit at 10.
  const std::vector<Case> cases = {
      {"after a command below the top",
       1001,
       nullptr,
       {extra[0], extra[1]},
       "File@1(Open Paste Cut Export(Text)) Edit@5(Copy)"},
      {"after a top item found by its text, the columns numbered again",
       0,
       " ~F~ile ",
       {tools[0]},
       "File@1(Open Export(Text)) Tools@5(Paste Cut) Edit@10(Copy)"},
      {"at the end when the anchor is not there",
       4711,
       "Nowhere",
       {tools[0]},
       "File@1(Open Export(Text)) Edit@5(Copy) Tools@9(Paste Cut)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingList attached;
    // The list does not own its entries, because the attached menu is a local variable.
    ringInit(&attached, RING_NOT_OWNER, 0);
    AttachedMenu menu{{},
                      const_cast<MenuItem*>(c.items.data()),
                      static_cast<int32_t>(c.items.size()),
                      nullptr,
                      c.command,
                      const_cast<char*>(c.text)};
    ringAppend(&attached, &menu);
    // The count goes in as 2 and comes back as the size of the copied top list: 3 when Tools joins
    // it, still 2 when the items go into a sub-list.
    std::size_t count = 2;
    MenuItem* copy = menuBuildSubItems(top, &count, &attached);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(shape(copy, count), c.shape);
    EXPECT_EQ(shape(top, 2), "File@1(Open Export(Text)) Edit@5(Copy)");  // untouched
    uiFree(copy);
  }
}

TEST_F(Tree, AListNeverGrowsPast255Items) {
  // 250 items and 10 more would make 260, which the eight-bit subCount cannot hold, so five find
  // no room. All 250 match command 7; the first match is the anchor, which puts "y" at index 1.
  std::vector<MenuItem> many(250, item("x", 7));
  MenuItem one[1] = {item("Menu", 0, many.data(), 250)};
  std::vector<MenuItem> more(10, item("y", 8));
  RingList attached;
  ringInit(&attached, RING_NOT_OWNER, 0);
  AttachedMenu menu{{}, more.data(), 10, nullptr, 7, nullptr};
  ringAppend(&attached, &menu);
  std::size_t count = 1;
  MenuItem* copy = menuBuildSubItems(one, &count, &attached);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0].subCount, 255);
  EXPECT_STREQ(copy[0].subItems[1].text, "y");
  uiFree(copy);
}

class PanelMenus : public Tree {
 protected:
  void SetUp() override {
    // Overriding SetUp hides the one in Tree, so it is called here to number the columns first.
    Tree::SetUp();
    panel = panelNew(0x200, 0, 0, 10, 5, 60, 15, 0, kNoField, 0);
    // The name is the key under which panelRegisterCommand files commands for this panel. It lies
    // in the fixture and so outlives the panel.
    panel->resourceName = name;
  }
  void TearDown() override {
    // Registered commands are kept by panel name outside the panel, so freeing the panel alone
    // would leave them for the next test.
    panelCommandClear();
    panelFree(panel);  // frees the attached menus and the Miscellaneous items
  }
  char name[10] = "ACCOUNTS";
  Panel* panel = nullptr;
};

TEST_F(PanelMenus, AttachedMenusAreFoundByCommandOrText) {
  ASSERT_EQ(panelAttachMenu(panel, extra, 2, 1001, nullptr), 0);
  ASSERT_EQ(panelAttachMenu(panel, tools, 1, 0, "~E~dit"), 0);
  RingList* list = &panel->ext->menuResources;
  // The pointer comparison shows that attaching keeps the caller's array and makes no copy of it.
  EXPECT_EQ(menuFindAttached(nullptr, list, 1001)->items, extra);
  EXPECT_EQ(menuFindAttached(" Edit ", list, 0)->items, tools);
  EXPECT_EQ(menuFindAttached("Other", list, 5), nullptr);
  // A zeroed panel has a null ext, and the attached list lives in the extension.
  Panel bare{};
  EXPECT_EQ(panelAttachMenu(&bare, extra, 2, 0, nullptr), -1);  // no extension
}

TEST_F(PanelMenus, TheMiscellaneousItemFollowsTheLastItem) {
  panelRegisterCommand("ACCOUNTS", 1500, nullptr, 0, "Report", nullptr, 0);
  MenuItem fixed[kMenuMiscCount];
  menuMiscEntries(fixed);
  ASSERT_EQ(panelAddMiscMenu(panel, top, 2, fixed, kMenuMiscCount), 0);
  const auto* misc = static_cast<const MenuItem*>(panel->miscItems);
  EXPECT_EQ(misc->text, kMenuMiscText);
  EXPECT_EQ(misc->command, 13);  // Edit's field: column 7, six wide with its blanks
  ASSERT_EQ(misc->subCount, kMenuMiscCount);
  EXPECT_EQ(misc->subItems[3].command, 27);
  // The one command registered under the panel's name is counted apart from the fixed entries in
  // subCount.
  EXPECT_EQ(panel->extraCommandCount, 1);

  // A line that already contains the Miscellaneous item gets no second one, and an empty line gets
  // none either; both return 1 instead of 0.
  MenuItem already[2] = {top[0], *misc};
  EXPECT_EQ(panelAddMiscMenu(panel, already, 2, fixed, kMenuMiscCount), 1);
  EXPECT_EQ(panelAddMiscMenu(panel, nullptr, 0, fixed, kMenuMiscCount), 1);
}

}  // namespace
