// The Miscellaneous entries and the panel command registry.
#include "ui/menu/menumisc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/fssysname.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/panel/panel.h"
#include "ui/panel/uialloc.h"

namespace {

TEST(MenuMisc, FixedEntriesAreAsWideAsRegisteredCommandTexts) {
  MenuItem entries[kMenuMiscCount];
  menuMiscEntries(entries);
  const int commands[] = {315, 360, 350, 27};
  const uint32_t words[][2] = {{3017, 1}, {3002, 1}, {0, 0}, {3018, 1}};
  for (int i = 0; i < kMenuMiscCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::strlen(entries[i].text), 36u);
    // Two of the 36 characters are the tildes around the hot key, which take no column on the
    // screen: 36 - 2.
    EXPECT_EQ(menuTextWidth(entries[i].text), 34);
    EXPECT_EQ(entries[i].command, commands[i]);
    EXPECT_EQ(entries[i].wordA, words[i][0]);
    EXPECT_EQ(entries[i].wordB, words[i][1]);
  }
  EXPECT_EQ(entries[1].helpId, 344);
  EXPECT_EQ(entries[2].helpId, 344);
  EXPECT_EQ(fsCpToUtf8(kMenuMiscText, cpKtOem), " Р~а~зное ");
}

class Registry : public testing::Test {
 protected:
  // The registry is shared by the whole program, so records left here would show up in the next
  // test. The panel is a plain struct that nothing else cleans up, so its item array is freed by
  // hand.
  void TearDown() override {
    panelCommandClear();
    uiFree(panel.extraCommandItems);
  }
  char name[10] = "ACCOUNTS";
  Panel panel = {};
};

// The value given at registration comes back with each call; here it carries the address of the
// caller's counter.
int doubled(Panel*, int key, intptr_t calls) {
  ++*reinterpret_cast<int*>(calls);
  return key * 2;
}
// A result of 0 means that the key is used up.
int swallowed(Panel*, int, intptr_t) { return 0; }

TEST_F(Registry, KeysGoThroughTheCallbacksOfThePanelsRecords) {
  panel.resourceName = name;
  int calls = 0;
  panelRegisterCommand("ACCOUNTS", 316, doubled, reinterpret_cast<intptr_t>(&calls), nullptr,
                       nullptr, 0);
  panelRegisterCommand("OTHER", 316, swallowed, 0, nullptr, nullptr, 0);
  // Panel name and key must both match: 316 gives 2 * 316, while 317 has no record and comes back
  // as it went in. OTHER's callback would have made it 0.
  EXPECT_EQ(panelCommandKey(&panel, 316), 632);
  EXPECT_EQ(panelCommandKey(&panel, 317), 317);
  EXPECT_EQ(calls, 1);
  // A second record for the same panel and key is added beside the first, not in its place, so the
  // count below is 3.
  panelRegisterCommand("ACCOUNTS", 316, swallowed, 0, nullptr, nullptr, 0);
  EXPECT_EQ(panelCommandKey(&panel, 316), 0);
  EXPECT_EQ(panelCommandCount(), 3);
  panelCommandClear();
  EXPECT_EQ(panelCommandCount(), 0);
}

TEST_F(Registry, MenuItemsOnePerKeyWithTheTextsLinedUpWithTheFixedEntries) {
  panel.resourceName = name;
  panelRegisterCommand("ACCOUNTS", 317, swallowed, 0, "~P~rint", "Print the account", 12);
  panelRegisterCommand("ACCOUNTS", 317, swallowed, 0, "Again", nullptr, 0);
  panelRegisterCommand("ACCOUNTS", 318, swallowed, 0, nullptr, nullptr, 0);  // no text
  panelRegisterCommand("ACCOUNTS", 1, swallowed, 0, "Copy", nullptr, 0);
  panelRegisterCommand("OTHER", 2, swallowed, 0, "Other", nullptr, 0);
  panelCommandItems(&panel);
  // Of the five records two make items: the second one for 317 repeats a key, 318 has no text and
  // the last belongs to another panel.
  ASSERT_EQ(panel.extraCommandCount, 2);
  const auto* items = static_cast<const MenuItem*>(panel.extraCommandItems);
  // Blanks fill the gap between text and key name up to 34 visible columns: 6 + 24 + 4 here, and 5
  // + 21 + 8 for Copy. The two tildes come on top.
  EXPECT_EQ(std::string(items[0].text), " ~P~rint" + std::string(24, ' ') + " F3 ");
  EXPECT_EQ(items[0].command, 317);
  EXPECT_STREQ(items[0].hint, "Print the account");
  EXPECT_EQ(items[0].helpId, 12);
  EXPECT_EQ(std::string(items[1].text), " Copy" + std::string(21, ' ') + " Ctrl-A ");
  EXPECT_EQ(items[1].command, 1);
}

}  // namespace
