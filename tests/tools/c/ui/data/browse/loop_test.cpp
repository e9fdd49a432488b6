// The browser's loop with a caller's procedure on the headless console:
// the messages of the row protocol in order, a refused start, and the
// record entries of a menu line greyed while the list is empty.
#include <string>
#include <vector>

#include "browsefixture.h"
#include "files/fssysname.h"
#include "ui/data/browse/browseedit.h"
#include "ui/data/browse/browsemenu.h"
#include "ui/menu/menuitem.h"
#include "ui/menu/menumisc.h"

namespace {

constexpr int kKeyF2 = 316, kKeyF3 = 317, kKeyF5 = 319, kKeyEsc = 27, kKeyDown = 336;

struct LoopSeen {
  std::vector<int> codes;
  bool refuseStart = false;
  int keepRowOnce = 0;  // answers 0 once to 532
  int marksAtF2 = -1;
  int quickFilterState = -1;      // the state of entry 765 as F2 came
  std::vector<std::string> bans;  // the ban text at each F2, "-" none
};
LoopSeen* loopSeen = nullptr;

const MenuItem* menuEntry(const Panel* row, int command) {
  const auto* items = static_cast<const MenuItem*>(row->menuItems);
  if (!items || row->menuItemCount == 0) return nullptr;
  const MenuItem& misc = items[row->menuItemCount - 1];
  for (int i = 0; i < misc.subCount; ++i)
    if (misc.subItems[i].command == command) return &misc.subItems[i];
  return nullptr;
}

int loopProc(Panel* row, int code) {
  loopSeen->codes.push_back(code);
  if (code == 522 && loopSeen->refuseStart) return -523;
  if (code == 532 && loopSeen->keepRowOnce > 0) {
    --loopSeen->keepRowOnce;
    return 0;
  }
  BrowsePanel* b = browseOf(&scrollOfRow(row)->panel);
  if (code == kKeyF3) {
    // A mark, then the filter changes under it.
    btrvGotoPos(b->browse.file, b->browse.positions[0]);
    browseMarkAdd(b);
    b->browse.rowFlags |= kBrowseFilterChanged;
    return 0;
  }
  if (code == kKeyF5) {
    // A mark on the first row's record.
    btrvGotoPos(b->browse.file, b->browse.positions[0]);
    browseMarkAdd(b);
    return 0;
  }
  if (code == kKeyF2) {
    const BrowseMarking* m = b->browse.marking;
    loopSeen->bans.push_back(m && m->massBanned && m->banText ? fsCpToUtf8(m->banText, cpKtOem)
                                                              : std::string("-"));
    const MenuItem* item = menuEntry(row, 765);
    loopSeen->quickFilterState = item ? item->state : -2;
    loopSeen->marksAtF2 =
        b->browse.marking ? static_cast<int>(ringCount(&b->browse.marking->marks)) : -1;
    return 0;
  }
  return browseKeyProc(row, code);
}

class BrowseLoop : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    loopSeen = &seen_;
  }
  // A browser of n records with the procedure and a menu line ending in
  // the Miscellaneous item, run from the file's first record.
  int runWith(int n, const std::string& keys) {
    make(n);
    console(keys);
    browser_ = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, loopProc, 0, nullptr, nullptr, file_,
                            nullptr, 0, false, "demo", 0);
    EXPECT_NE(browser_, nullptr);
    top_[0] = MenuItem{};
    top_[0].text = kMenuMiscText;
    top_[0].hotKey = kMenuNoHotKey;
    browser_->panel.menuItems = top_;
    browser_->panel.menuItemCount = 1;
    const int result = browseRunCurrent(browser_);
    browser_->panel.menuItems = nullptr;
    browser_->panel.menuItemCount = 0;
    return result;
  }
  LoopSeen seen_;
  MenuItem top_[1];
};

TEST_F(BrowseLoop, TheRowProtocolInOrder) {
  EXPECT_EQ(runWith(5, "Down Esc"), -kKeyEsc);
  // 512 tells the procedure the column's field has the focus.
  const std::vector<int> want = {522, 531, 529, 512,     kKeyDown, 530, 532,
                                 531, 529, 512, kKeyEsc, 530,      532, 523};
  EXPECT_EQ(seen_.codes, want);
}

TEST_F(BrowseLoop, AProcedureThatDoesNotConfirmTheLeaveGetsItsRowBack) {
  seen_.keepRowOnce = 1;
  EXPECT_EQ(runWith(5, "Down Down Esc"), -kKeyEsc);
  // The first Down: left, not confirmed, entered again; the second moves.
  const std::vector<int> want = {522, 531, 529, 512, kKeyDown, 530,     532, 529, 512, kKeyDown,
                                 530, 532, 531, 529, 512,      kKeyEsc, 530, 532, 523};
  EXPECT_EQ(seen_.codes, want);
}

TEST_F(BrowseLoop, AChangedFilterDropsTheMarks) {
  EXPECT_EQ(runWith(5, "F3 F2 Esc"), -kKeyEsc);
  EXPECT_EQ(seen_.marksAtF2, 0);
}

// The quick filter on the KEY column (its value preset with the current
// record's) bans mass processing while marked records exist; Esc lifts
// the filter and the ban, and the row is entered again.
TEST_F(BrowseLoop, AQuickFilterOverMarksBansMassProcessing) {
  const std::string banned = "В режиме быстрого фильтра массовая обработка запрещена";
  EXPECT_EQ(runWith(5, "F5 A-S-F4 Enter F2 Esc F2 Esc"), -kKeyEsc);
  EXPECT_EQ(seen_.bans, (std::vector<std::string>{banned, "-"}));
  // Esc with the filter goes to the browser's keys, not to the procedure:
  // the row is left (530, 532) and entered again (531, 529).
  const std::vector<int> want = {522, 531,    529, 512,     kKeyF5, 512, 765, 530, 532,
                                 531, 529,    512, kKeyF2,  512,    530, 532, 531, 529,
                                 512, kKeyF2, 512, kKeyEsc, 530,    532, 523};
  EXPECT_EQ(seen_.codes, want);
  reset();
  seen_ = {};
  EXPECT_EQ(runWith(5, "A-S-F4 Enter F2 Esc Esc"), -kKeyEsc);
  EXPECT_EQ(seen_.bans, std::vector<std::string>{"-"});
}

TEST_F(BrowseLoop, ARefusedStartRunsNoLoop) {
  seen_.refuseStart = true;
  EXPECT_EQ(runWith(5, ""), -1);
  EXPECT_EQ(seen_.codes, std::vector<int>{522});
}

TEST_F(BrowseLoop, RecordEntriesAreGreyedWhileTheListIsEmpty) {
  EXPECT_EQ(runWith(0, "F2 Esc"), -kKeyEsc);
  ASSERT_GE(seen_.quickFilterState, 0);
  EXPECT_TRUE(seen_.quickFilterState & kMenuStateMarkDisabled);
  reset();
  seen_ = {};
  EXPECT_EQ(runWith(3, "F2 Esc"), -kKeyEsc);
  ASSERT_GE(seen_.quickFilterState, 0);
  EXPECT_FALSE(seen_.quickFilterState & kMenuStateMarkDisabled);
  EXPECT_TRUE(seen_.quickFilterState & kMenuStateMark);
}

TEST_F(BrowseLoop, EnteringAndLeavingOutsideTheLoop) {
  browse(3, 0, false);
  browser_->browse.userProc = loopProc;
  browseEnterRowSoft(browser_);
  EXPECT_EQ(seen_.codes, std::vector<int>{529});
  EXPECT_EQ(browseLeaveRowEx(browser_), 532);
  EXPECT_EQ(browseLeaveRowEx(browser_), 0);  // already left
  browseEnterRow(browser_);
  seen_.keepRowOnce = 1;
  EXPECT_EQ(browseLeaveRowEx(browser_), 0);  // not confirmed: entered again
  EXPECT_EQ(seen_.codes, (std::vector<int>{529, 530, 532, 531, 529, 530, 532, 529}));
}

TEST(BrowseMenuEntries, FourVariants) {
  MenuItem entries[kBrowseMenuMax];
  EXPECT_EQ(browseMenuEntries(entries, false, false), 10);
  EXPECT_EQ(browseMenuEntries(entries, true, false), 11);
  EXPECT_EQ(browseMenuEntries(entries, false, true), 15);
  ASSERT_EQ(browseMenuEntries(entries, true, true), 16);
  EXPECT_EQ(entries[15].command, 18);
  EXPECT_EQ(entries[6].command, 766);
  const std::string separator = fsCpToUtf8(entries[4].text, cpKtOem);
  std::string line = " ";
  for (int i = 0; i < 31; ++i) line += "─";
  EXPECT_EQ(separator, line + " ");
  EXPECT_EQ(entries[4].command, 0);
}

}  // namespace
