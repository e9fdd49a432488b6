// Finding items and changing their state, on a bar's fields as well.
#include "ui/menu/menufind.h"

#include <gtest/gtest.h>

#include "ui/menu/menuhotkeys.h"
#include "ui/panel/panel.h"

namespace {

// A bar of "~Ф~айл" (column 1: "Открыть" 1001, "Сохранить" 1002), "~П~равка"
// (column 7: "Копировать" 2001) and "Выход" 27 (column 15).
struct Bar : testing::Test {
  // Each array is linked to the next by plain pointers, so the tests can check a search by
  // comparing the address it returns with that of the array element.
  MenuItem file[2] = {}, edit[1] = {}, top[3] = {};
  PanelField fields[3] = {};
  MenuRecord record = {};
  Panel panel = {};

  // The links are made after the texts and commands, and the panel ends up holding only addresses
  // of fixture members. None of the functions under test gets a copy, so their changes show up
  // directly in these arrays.
  void SetUp() override {
    file[0].text = "Open", file[0].command = 1001;
    file[1].text = "Save", file[1].command = 1002;
    edit[0].text = "Copy", edit[0].command = 2001;
    top[0].text = "~F~ile", top[0].command = 1, top[0].subItems = file, top[0].subCount = 2;
    top[1].text = " ~E~dit ", top[1].command = 7, top[1].subItems = edit, top[1].subCount = 1;
    top[2].text = "Quit", top[2].command = 15;
    // The fields touch each other: 0 + 6 is 6 and 6 + 6 is 12. A field that shrinks to nothing
    // must therefore pull the ones after it to the left.
    const int16_t x[3] = {0, 6, 12}, width[3] = {6, 6, 4};
    for (int i = 0; i < 3; ++i) {
      fields[i].kind = kMenuFieldKind;
      fields[i].x = x[i], fields[i].width = width[i], fields[i].height = 1;
    }
    record.items = top, record.count = 3;
    panel.fields = fields, panel.fieldCount = 3;
    // The record travels as an integer in userData, which is how the functions that take only a
    // panel get from a field to its item.
    panel.userData = reinterpret_cast<intptr_t>(&record);
  }
};

// A text is compared with marks and blanks left out, so "  E~d~it" meets " ~E~dit ". The parent
// comes back as null for an item of the top level, which also clears what an earlier search left
// there.
TEST_F(Bar, FindsByCommandBelowTheTopAndByTextAnywhere) {
  MenuItem* parent = nullptr;
  EXPECT_EQ(menuFindItem(top, 3, 2001, nullptr, &parent), &edit[0]);
  EXPECT_EQ(parent, &top[1]);
  EXPECT_EQ(menuFindItem(top, 3, 0, "  E~d~it", &parent), &top[1]);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(menuFindItem(top, 3, 15, nullptr, &parent), &top[2]);
  EXPECT_EQ(menuFindTop(&parent, top, 3, 15, nullptr), nullptr);  // top: by text only
  EXPECT_EQ(menuFindTop(&parent, top, 3, 1002, nullptr), &file[1]);
  // Despite the name this is an ordering, not a yes or no: 0 means equal, -1 and 1 tell which text
  // sorts first.
  EXPECT_EQ(uiTextEqualNoTilde(" ~a~b ", "ab"), 0);
  EXPECT_EQ(uiTextEqualNoTilde("ab", "ac"), -1);
  EXPECT_EQ(uiTextEqualNoTilde("b", "a"), 1);
}

// Copy is the only item below Edit, so hiding it leaves the pop-up with nothing to show. The top
// item takes over the hidden bit, its field drops to width 0 and Quit moves from column 12 to 6.
// Showing Copy again undoes all three.
TEST_F(Bar, HidingTheLastVisibleSubItemHidesItsTopItemAndShowingBringsItBack) {
  EXPECT_EQ(menuSetItemState(top, 3, 2001, nullptr, kMenuHidden, true, &panel), 2001);
  EXPECT_TRUE(top[1].state & kMenuHidden);
  EXPECT_EQ(fields[1].kind, kMenuFieldKindOff);
  EXPECT_EQ(fields[1].width, 0);
  EXPECT_EQ(fields[2].x, 6);  // closes the gap

  EXPECT_EQ(menuSetItemState(top, 3, 2001, nullptr, kMenuHidden, false, &panel), 2001);
  EXPECT_FALSE(top[1].state & kMenuHidden);
  EXPECT_EQ(fields[1].kind, kMenuFieldKind);
  EXPECT_EQ(fields[1].width, 6);  // the text without marks, no blanks added
  EXPECT_EQ(fields[1].height, 1);
  EXPECT_EQ(fields[2].x, 12);
}

// File keeps Save as a visible item, so it stays. Disabling only switches the field's kind, so no
// other field has to move. The answer is the command of the item found, 15 here even though the
// search went by text, or -1 if there is none.
TEST_F(Bar, OneHiddenSubItemOfTwoLeavesTheTopItemAndDisablingLeavesTheWidth) {
  menuSetItemState(top, 3, 1001, nullptr, kMenuHidden, true, &panel);
  EXPECT_FALSE(top[0].state & kMenuHidden);
  EXPECT_EQ(menuSetItemState(top, 3, 0, "Quit", kMenuDisabled, true, &panel), 15);
  EXPECT_EQ(fields[2].kind, kMenuFieldKindOff);
  EXPECT_EQ(fields[2].width, 4);
  menuSetItemState(top, 3, 0, "Quit", kMenuDisabled, false, &panel);
  EXPECT_EQ(fields[2].kind, kMenuFieldKind);
  EXPECT_EQ(menuSetItemState(top, 3, 4242, nullptr, kMenuHidden, true, &panel), -1);
}

// Clearing one bit of a pair clears its partner too, while the other pair stays as it is. With a
// null panel only the items change.
TEST_F(Bar, ClearingPairedBitsAndCountingDisabledCommands) {
  file[0].state = kMenuStateMark | kMenuStateMarkDisabled | kMenuStateGroup | kMenuStateGroupHidden;
  menuSetItemState(top, 3, 1001, nullptr, kMenuStateMark, false, nullptr);
  EXPECT_EQ(file[0].state, kMenuStateGroup | kMenuStateGroupHidden);
  menuSetItemState(top, 3, 1001, nullptr, kMenuStateGroup, false, nullptr);
  EXPECT_EQ(file[0].state, 0);

  // Three answers, so the result must not be used as a plain condition: -1 is an enabled item, 1 a
  // disabled one and 0 a command that was not found.
  EXPECT_EQ(menuCommandDisabled(top, 3, 1002), -1);
  file[1].state = kMenuStateMarkDisabled;
  EXPECT_EQ(menuCommandDisabled(top, 3, 1002), 1);
  EXPECT_EQ(menuCommandDisabled(top, 3, 9999), 0);
  top[0].state = kMenuDisabled;  // a disabled pop-up hides its commands
  file[1].state = 0;
  EXPECT_EQ(menuCommandDisabled(top, 3, 1002), 0);
}

TEST_F(Bar, HotKeySelectionStartsAfterTheCurrentFieldAndSkipsOffItems) {
  MenuItem misc = {};
  misc.text = " ~M~isc ";
  // The extra item lies outside the top array. It answers to the field after those of the record's
  // items, index 3 here, which is why the test needs a fourth field.
  record.extraItem = &misc;
  PanelField more[4] = {fields[0], fields[1], fields[2], fields[2]};
  panel.fields = more, panel.fieldCount = 4;
  menuAssignHotKeys(nullptr, top, 3);
  // menuAssignHotKeys was given only the top array, so this one is set by hand. It is an index
  // into the raw text: blank 0, tilde 1, M 2.
  misc.hotKey = 2;
  struct Case {
    int current;
    int key;
    bool one;
    int becomes;
  };
  // True means that exactly one item answers to the key, in either case of the letter. In the
  // second case Edit is both the current field and the only match, so the search goes all the way
  // round and ends where it began.
  const Case cases[] = {
      {0, 'e', true, 1},  {1, 'E', true, 1},
      {0, 'q', true, 2},  {0, 'm', true, 3},  // the extra item after the record's items
      {0, 'z', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.key));
    panel.currentField = &more[c.current];
    EXPECT_EQ(menuHotKeySelect(&panel, c.key), c.one);
    EXPECT_EQ(panel.currentField - more, c.becomes);
  }
  top[2].text = "Exit";  // now two items answer to E: the first after the current
  top[2].hotKey = kMenuNoHotKey;
  panel.currentField = &more[1];
  // False covers two outcomes, several matches and none. With several the current field still
  // moves, here from 1 to 2, so a caller has to look at currentField as well.
  EXPECT_FALSE(menuHotKeySelect(&panel, 'e'));
  EXPECT_EQ(panel.currentField, &more[2]);
  more[2].kind = kMenuFieldKindOff;  // not selectable: only Edit is left
  EXPECT_TRUE(menuHotKeySelect(&panel, 'e'));
  EXPECT_EQ(panel.currentField, &more[1]);
}

}  // namespace

namespace {

// A panel with the menu style is searched through its record, another one through its own
// menuItems.
TEST_F(Bar, ItemsOfAMenuPanelOrOfAPanelsMenuLineAndTheirWords) {
  panel.style = kStyleMenu;  // the record's items
  MenuItem* parent = nullptr;
  EXPECT_EQ(menuFindInPanel(&panel, 2001, nullptr, &parent), &edit[0]);
  Panel form{};  // a menu line
  form.menuItems = top;
  form.menuItemCount = 3;
  EXPECT_EQ(menuFindInPanel(&form, 1002, nullptr, &parent), &file[1]);
  EXPECT_EQ(parent, &top[0]);
  file[1].wordA = 7;
  // The setters return the value they replace, 7 and then 0, and -1 if no item matches.
  EXPECT_EQ(menuSetItemWordA(&form, 1002, nullptr, 3017), 7);
  EXPECT_EQ(menuSetItemWordB(&form, 0, "Save", 1), 0);
  EXPECT_EQ(file[1].wordA, 3017u);
  EXPECT_EQ(file[1].wordB, 1u);
  EXPECT_EQ(menuSetItemWordA(&form, 4711, nullptr, 1), -1);
}

}  // namespace
