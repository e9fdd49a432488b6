// The column setters over a browser of the demo file: one column or every
// column, the shown copies of a prepared browser, indexes out of range,
// and the hide and lock rules with the re-layout key they push.
#include <gtest/gtest.h>

#include "browsefixture.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browsecolumns.h"

namespace {

// Setters are called straight on a created browser, so only the tests that need the loop's rules
// raise its flag by hand.
class BrowseColumnSetters : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    browse(3);
    count_ = browser_->panel.fieldCount;
    // The tests use column indexes up to 3, so fewer than four fields would read past the array.
    ASSERT_GE(count_, 4);
    // Whatever creation pushed is drained, so that a later keyPop() of 0 means the setter under
    // test pushed nothing.
    while (keyPop() != 0) {
    }
  }
  PanelField& field(int c) { return browser_->panel.fields[c]; }
  // The shown columns are a separate block starting at firstColumn: with firstColumn 2, column 3
  // is entry 1 and column 1 gives -1. A column that is not shown, or a browser without the block,
  // gives nullptr, which the callers have to check.
  PanelField* copy(int c) {
    ScrollExt& l = browser_->list;
    const int at = c - l.firstColumn;
    if (!l.columnBlock || at < 0 || at >= l.rowPanel.fieldCount) return nullptr;
    return &l.columnBlock->columns()[at];
  }
  void clearColours() {
    for (int c = 0; c < count_; ++c) {
      field(c).color = 0;
      if (PanelField* p = copy(c)) p->color = 0;
    }
  }
  int count_ = 0;
};

struct ColourCase {
  const char* what;
  void (*set)(BrowsePanel*, int);
  uint32_t before, after;
};

TEST_F(BrowseColumnSetters, ColourWordsOfOneColumnAndItsShownCopy) {
  // The stored attribute is one higher than the argument: 2 gives 3u << 8 and 7 gives 8u << 8. The
  // colour of the top field has four bits from bit 28, so 16 does not fit and only kColorExplicit
  // remains. The raw setter keeps what was there: 0x10000 with the low half 0x1234 of 0x71234
  // makes 0x11234.
  const ColourCase cases[] = {
      {"coloured with colour 5", [](BrowsePanel* b, int c) { browseSetColumnAttr(b, c, 7, 5); }, 0,
       kColorExplicit | 5u << 28},
      {"coloured, colour out of range",
       [](BrowsePanel* b, int c) { browseSetColumnAttr(b, c, 7, 16); }, 0, kColorExplicit},
      {"attribute 2", [](BrowsePanel* b, int c) { browseSetColumnAttr(b, c, 2, 0); }, 0, 3u << 8},
      {"plain 7 is a colour set", [](BrowsePanel* b, int c) { browseSetColumnAttrPlain(b, c, 7); },
       0, 8u << 8},
      {"negative clears", [](BrowsePanel* b, int c) { browseSetColumnAttr(b, c, -1, 0); },
       0xFFFFFFFF, 0},
      {"raw ORs the low 16 bits",
       [](BrowsePanel* b, int c) { browseSetColumnAttrRaw(b, c, 0x71234); }, 0x10000, 0x11234},
      {"raw negative clears", [](BrowsePanel* b, int c) { browseSetColumnAttrRaw(b, c, -5); }, 7,
       0},
      {"colour and second", [](BrowsePanel* b, int c) { browseSetColumnColor(b, c, 3, 2); }, 0,
       3u << 24 | 2u << 18},
      {"colour without second", [](BrowsePanel* b, int c) { browseSetColumnColor(b, c, 3, -1); }, 0,
       3u << 24},
      {"three colours", [](BrowsePanel* b, int c) { browseSetColumnColors(b, c, 1, 2, 9); }, 0,
       1u << 24 | 2u << 18 | 9u << 28},
  };
  for (const ColourCase& k : cases) {
    SCOPED_TRACE(k.what);
    clearColours();
    field(1).color = k.before;
    // The field and its shown copy start equal, so a setter that reached only one of them fails on
    // the other.
    if (PanelField* p = copy(1)) p->color = k.before;
    k.set(browser_, 1);
    EXPECT_EQ(field(1).color, k.after);
    if (PanelField* p = copy(1)) {
      EXPECT_EQ(p->color, k.after);
    }
    EXPECT_EQ(field(0).color, 0u);
    EXPECT_EQ(field(2).color, 0u);
  }
}

TEST_F(BrowseColumnSetters, MinusOneSetsEveryColumnAndAnIndexPastTheEndNone) {
  ASSERT_NE(copy(0), nullptr);
  clearColours();
  // The first index past the end and a negative other than -1 are both ignored.
  browseSetColumnAttr(browser_, count_, 2, 0);
  browseSetColumnAttr(browser_, -2, 2, 0);
  for (int c = 0; c < count_; ++c) EXPECT_EQ(field(c).color, 0u) << c;
  browseSetColumnAttr(browser_, -1, 2, 0);
  for (int c = 0; c < count_; ++c) {
    EXPECT_EQ(field(c).color, 3u << 8) << c;
    if (PanelField* p = copy(c)) {
      EXPECT_EQ(p->color, 3u << 8) << c;
    }
  }
  browseSetColumnUser(browser_, -1, 11, 12);
  // The one-word setter leaves the second word 0, not the 12 of the call for every column just
  // before.
  browseSetColumnUserWord(browser_, 2, 13);
  EXPECT_EQ(field(0).user[0], 11u);
  EXPECT_EQ(field(0).user[1], 12u);
  EXPECT_EQ(field(2).user[0], 13u);
  EXPECT_EQ(field(2).user[1], 0u);
}

TEST_F(BrowseColumnSetters, HideAndLockFollowTheLoopAndTheLock) {
  // Outside the loop only the plain hide works.
  EXPECT_EQ(browseHideColumnLive(browser_, 1, true), -1);
  // Cleared first, so the check below proves that the hide itself sets the flag.
  browser_->panel.style &= ~kStyleColumnsChanged;
  EXPECT_EQ(browseHideColumn(browser_, 1), 0);
  EXPECT_EQ(field(1).width, 0);
  EXPECT_TRUE(browser_->panel.style & kStyleColumnsChanged);
  EXPECT_EQ(browseHideColumn(browser_, count_), -1);
  EXPECT_EQ(browseHideColumn(browser_, -1), -1);

  browser_->browse.rowFlags |= kBrowseLooping;
  EXPECT_EQ(browseHideColumn(browser_, 2), -1);
  // A locked column refuses the live hide. Locking pushes no key, but unlocking pushes the
  // re-layout key; likewise hiding pushes none and showing again does. Each keyPop() therefore
  // also empties the queue for the next step.
  EXPECT_EQ(browseLockColumn(browser_, 2, true), 0);
  EXPECT_EQ(browseHideColumnLive(browser_, 2, true), -1);
  EXPECT_FALSE(field(2).kind & kKindHidden);
  EXPECT_EQ(keyPop(), 0);
  EXPECT_EQ(browseLockColumn(browser_, 2, false), 0);
  EXPECT_EQ(keyPop(), kKeyRelayout);
  EXPECT_EQ(browseHideColumnLive(browser_, 2, true), 0);
  EXPECT_TRUE(field(2).kind & kKindHidden);
  EXPECT_EQ(keyPop(), 0);
  EXPECT_EQ(browseHideColumnLive(browser_, 2, false), 0);
  EXPECT_FALSE(field(2).kind & kKindHidden);
  EXPECT_EQ(keyPop(), kKeyRelayout);

  // Without a list header nothing is hidden or locked.
  browser_->panel.style &= ~kStyleListHeader;
  EXPECT_EQ(browseHideColumnLive(browser_, 3, true), -1);
  EXPECT_EQ(browseLockColumn(browser_, 3, true), -1);
  browser_->browse.rowFlags &= ~kBrowseLooping;
}

}  // namespace
