// The browser's place and page size on an 80 x 25 screen: moves, centring,
// resizing by rows and the pull back inside the screen.
#include <gtest/gtest.h>

#include "browsefixture.h"

namespace {

class BrowseGeometry : public BrowseTest {
 protected:
  // The file is made before the browser that is built on file_. Its three records are what the
  // tests below expect as rowCount.
  void SetUp() override {
    BrowseTest::SetUp();
    make(3);
    console();
    browser_ = browseCreate(kFrameDouble << 8, 2, 3, 30, 8, nullptr, 0, nullptr, nullptr, file_,
                            nullptr, 0, true, "demo", 0);
    ASSERT_NE(browser_, nullptr);
  }
};

struct GeometryCase {
  const char* what;
  int x, y, rows;
  int x1, y1, x2, y2, visibleRows;  // -1: as before the call
};

TEST_F(BrowseGeometry, MovesCentresResizesAndStaysInsideTheScreen) {
  // Copies, because every case changes the browser. w and h are differences of edges, so the panel
  // covers w + 1 columns and h + 1 lines.
  const Panel start = browser_->panel;
  const int rows = browser_->list.rows, w = start.x2 - start.x1, h = start.y2 - start.y1;
  const GeometryCase cases[] = {
      {"nothing asked", -2, 0, 0, start.x1, start.y1, start.x2, start.y2, rows},
      {"moved", 10, 5, 0, 10, 5, 10 + w, 5 + h, rows},
      {"x past the screen width ignored", 80, 0, 0, start.x1, start.y1, start.x2, start.y2, rows},
      {"y on the last two lines ignored", -2, 24, 0, start.x1, start.y1, start.x2, start.y2, rows},
      {"centred", -1, -1, 0, (80 - w - 1) / 2, (25 - h - 1) / 2, (80 - w - 1) / 2 + w,
       (25 - h - 1) / 2 + h, rows},
      {"two rows more", -2, 0, rows + 2, start.x1, start.y1, start.x2, start.y2 + 2, rows + 2},
      {"row count 81 ignored", -2, 0, 81, start.x1, start.y1, start.x2, start.y2, rows},
      {"pulled left", 70, 0, 0, 79 - w, start.y1, 79, start.y2, rows},
      {"pulled up", -2, 20, 0, start.x1, 23 - h, start.x2, 23, rows},
      {"too tall: top at 1, fewer rows", -2, 0, 40, start.x1, 1, start.x2, 23, 23 - (h + 1 - rows)},
  };
  for (const GeometryCase& k : cases) {
    SCOPED_TRACE(k.what);
    // All the cases share one browser; without this reset each would start from the place and size
    // the last one left.
    browser_->panel.x1 = start.x1;
    browser_->panel.y1 = start.y1;
    browser_->panel.x2 = start.x2;
    browser_->panel.y2 = start.y2;
    browser_->list.rows = rows;
    browseSetGeometry(browser_, k.x, k.y, k.rows);
    const Panel& p = browser_->panel;
    EXPECT_EQ(p.x1, k.x1);
    EXPECT_EQ(p.y1, k.y1);
    EXPECT_EQ(p.x2, k.x2);
    EXPECT_EQ(p.y2, k.y2);
    EXPECT_EQ(browser_->list.rows, k.visibleRows);
  }
}

TEST_F(BrowseGeometry, ThePlacedBrowserShowsItsRows) {
  // Column 0 is a real position, unlike y = 0, which means no change. Five rows are asked for but
  // rowCount is 3, as it counts filled rows and not the room for them.
  browseSetGeometry(browser_, 0, 2, 5);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(browser_->list.rowCount, 3);
  EXPECT_EQ(browser_->panel.x1, 0);
  EXPECT_EQ(browser_->panel.y1, 2);
}

}  // namespace

namespace {

TEST_F(BrowseGeometry, AFramedBrowserLosesItsFrameAndKeepsItsRowsInside) {
  const Panel before = browser_->panel;
  const ScrollExt list = browser_->list;
  // The frame sits in the flag bits above the low byte; without one the checks below would prove
  // nothing.
  ASSERT_GT(before.flags, 0xFFu);
  browseStripFrame(browser_);
  const Panel& p = browser_->panel;
  EXPECT_LE(p.flags, 0xFFu);
  EXPECT_EQ(p.x1, before.x1 + 1);
  EXPECT_EQ(p.y2, before.y2 - 1);
  // rowX and rowY count from the panel's corner. As the corner moves in by one, they drop by one
  // and the rows stay put on the screen: 2 + 1 before, 3 + 0 after. They stop at 0.
  EXPECT_EQ(browser_->list.rowX, std::max(0, list.rowX - 1));
  EXPECT_EQ(browser_->list.rowY, std::max(0, list.rowY - 1));
  EXPECT_LE(browser_->list.rowX + browser_->list.rowWidth, p.x2 - p.x1 + 1);
  EXPECT_LE(browser_->list.rowY + browser_->list.rows, p.y2 - p.y1 + 1);

  // Without a frame nothing changes.
  const ScrollExt stripped = browser_->list;
  browseStripFrame(browser_);
  EXPECT_EQ(browser_->list.rowX, stripped.rowX);
  EXPECT_EQ(browser_->list.rows, stripped.rows);
  EXPECT_EQ(browser_->panel.x1, p.x1);

  // The stripped browser must still open and show all its records.
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(browser_->list.rowCount, 3);
}

// An area without room for a row (a frame and the column head take five
// lines, no frame four) makes no browser, and leaves nothing open.
TEST_F(BrowseTest, AnAreaWithoutRoomForARowMakesNoBrowser) {
  make(3);
  console();
  // The heights made are the smallest that leave a row: 6 - 5 = 1 with a frame, 5 - 4 = 1 without.
  // Flags of 5 have no frame bits.
  struct Case {
    uint32_t flags;
    int height;
    bool made;
  } cases[] = {
      {kFrameDouble << 8, 4, false},
      {kFrameDouble << 8, 6, true},
      {5, 2, false},
      {5, 3, false},
      {5, 5, true},
  };
  for (const Case& c : cases) {
    // Held in a local and not in browser_, so the loop itself closes and then frees each browser
    // it gets.
    BrowsePanel* b = browseCreate(c.flags, 2, 3, 30, c.height, nullptr, 0, nullptr, nullptr, file_,
                                  nullptr, 0, true, "demo", 0);
    EXPECT_EQ(b != nullptr, c.made) << c.flags << " " << c.height;
    if (!b) continue;
    EXPECT_GE(b->list.rows, 1);
    ASSERT_EQ(browsePrepare(b, 0), 0);
    EXPECT_EQ(browseFillRows(b), 0);
    browseClose(b);
    browseFree(b);
  }
}

}  // namespace
