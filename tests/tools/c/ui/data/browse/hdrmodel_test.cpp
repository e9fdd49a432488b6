// Drawn column heads turned into header models: label grids of one and
// two levels, a title over two text lines, a cell spanning both levels,
// missing borders, and drawings that cross or have too few leaves; the
// browser taking the leaves' texts without screen output, and condemo
// printing the model of a resource's head.
#include "ui/data/browse/hdrmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browsefixture.h"
#include "files/fssysname.h"
#include "kttest.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// A panel of fields fields whose labels are the lines of the drawing,
// each at x from line y0 on.
class Drawing {
 public:
  Drawing(const std::vector<std::string>& lines, int fields, int x = 2, int y0 = 1) {
    // All texts are converted before the first c_str() is taken, since a growing vector may move
    // its strings. They stay members so the pointers given to the labels hold as long as the
    // panel.
    for (const std::string& l : lines) texts_.push_back(toOem(l));
    panel_ = panelNew(0, fields, static_cast<int>(lines.size()), 0, 0, 79, 20, 0, kNoField, 0);
    for (std::size_t i = 0; i < texts_.size(); ++i)
      if (!texts_[i].empty()) panelAddLabel(panel_, 0, texts_[i].c_str(), x, y0 + int(i));
    // The fields share one value buffer; only their number matters, as it is compared with the
    // number of leaves in the drawing.
    for (int i = 0; i < fields; ++i)
      panelAddField(panel_, 2, 0, 7, value_, 4, 1, 1, 3, 1, -1, -1, -1, -1, 0);
  }
  ~Drawing() { panelFree(panel_); }
  Panel* panel() { return panel_; }

 private:
  std::vector<std::string> texts_;
  Panel* panel_ = nullptr;
  char value_[4] = {};
};

// One cell as text: row, place, x, width, lines, leaf number, text.
std::vector<std::string> cells(const HeaderModel& m) {
  // "1 0 10+50 20-40 #1 Дебет" reads: level 1, first place, x 10, width 50, from 20 to 40, leaf 1.
  // A title that has cells below it is no leaf and shows #0.
  std::vector<std::string> out;
  for (const HeaderRow& row : m.rows)
    for (const HeaderCell& c : row.cells)
      out.push_back(std::to_string(c.level) + " " + std::to_string(c.place) + " " +
                    std::to_string(c.x) + "+" + std::to_string(c.width) + " " +
                    std::to_string(c.top) + "-" + std::to_string(c.bottom) + " #" +
                    std::to_string(c.column) + " " + fsCpToUtf8(c.text, cpKtOem));
  return out;
}

struct HeadCase {
  const char* name;
  std::vector<std::string> lines;
  int fields;
  // Result 0 is a full model, -3 a model with fewer leaves than the panel has fields, and -1 no
  // usable head. The height counts levels, not text lines.
  int result, height;
  std::vector<std::string> cells;
};

TEST(HeaderModel, DrawingsBecomeCells) {
  const HeadCase cases[] = {
      {"two levels: a title over two boxes",
       {"┌───────────┐", "│   Сумма   │", "├─────┬─────┤", "│Дебет│Кред.│", "└─────┴─────┘"},
       2,
       0,
       2,
       {"0 0 10+110 0-20 #0 Сумма", "1 0 10+50 20-40 #1 Дебет", "1 1 70+50 20-40 #2 Кред."}},
      {"a title on two text lines joins with a blank",
       {"┌──────┬─────┐", "│Номер │Сумма│", "│счета │     │", "└──────┴─────┘"},
       2,
       0,
       1,
       {"0 0 10+60 0-30 #1 Номер счета", "0 1 80+50 0-30 #2 Сумма"}},
      {"a cell spanning both levels beside a two-level title",
       {"┌────┬───────────┐", "│Код │  Оборот   │", "│    ├─────┬─────┤", "│    │Дебет│Кред.│",
        "└────┴─────┴─────┘"},
       3,
       0,
       2,
       {"0 0 10+40 0-40 #1 Код", "0 1 60+110 0-20 #0 Оборот", "1 0 60+50 20-40 #2 Дебет",
        "1 1 120+50 20-40 #3 Кред."}},
      {"missing corners and borders are completed",
       {" ─────┬─────┐", "│ Один│ Два  ", " ─────┴───── "},
       2,
       0,
       1,
       {"0 0 10+50 0-20 #1 Один", "0 1 70+50 0-20 #2 Два"}},
      {"one leaf less than the fields",
       {"┌───────────┐", "│   Сумма   │", "├─────┬─────┤", "│Дебет│Кред.│", "└─────┴─────┘"},
       3,
       -3,
       2,
       {"0 0 10+110 0-20 #0 Сумма", "1 0 10+50 20-40 #1 Дебет", "1 1 70+50 20-40 #2 Кред."}},
      {"boxes that cross",
       {"┌─────┬───┐", "│ A   │ B │", "│  │  ├───┤", "│ C│  │ D │", "└──┴──┴───┘"},
       3,
       -1,
       0,
       {}},
      {"texts without any box line", {"KEY   NAME", "----  ----"}, 2, -1, 0, {}},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(c.lines, c.fields);
    HeaderModel m;
    // No case expects -1, so a height that was never written fails the comparison.
    int height = -1;
    EXPECT_EQ(hdrFromLabels(&m, d.panel(), &height), c.result);
    // After -1 there is no model to compare. After -3 there is, so that case goes on to the checks
    // below.
    if (c.result == -1) continue;
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(cells(m), c.cells);
  }
}

TEST(HeaderModel, RefusalsAndQueries) {
  Drawing d({"┌──────┬─────┐", "│Номер │Сумма│", "└──────┴─────┘"}, 2);
  HeaderModel m;
  int height = 0;
  EXPECT_EQ(hdrFromLabels(nullptr, d.panel(), &height), -1);
  EXPECT_EQ(hdrFromLabels(&m, nullptr, &height), -1);
  // A panel already marked with this style is refused with -2. The bit is taken off again so the
  // same drawing can give the model for the queries below.
  d.panel()->style |= kStyleListHeader;
  EXPECT_EQ(hdrFromLabels(&m, d.panel(), &height), -2);
  d.panel()->style &= ~kStyleListHeader;
  ASSERT_EQ(hdrFromLabels(&m, d.panel(), &height), 0);
  EXPECT_EQ(fsCpToUtf8(hdrColumnText(&m, 2), cpKtOem), "Сумма");
  // Columns count from 1 and the drawing has two leaves, so 3 is past the end and gives null.
  EXPECT_EQ(hdrColumnText(&m, 3), nullptr);
  // The fives are the lengths of Номер and Сумма at one byte a letter in the OEM code page; in
  // UTF-8 each would take ten.
  EXPECT_EQ(hdrMessageSize(&m), 12 + 11 + 10 + 5 + 10 + 5);
  hdrFree(&m);
  // A freed model is empty but can still be asked, and hdrFromLabels can fill it again.
  EXPECT_TRUE(m.rows.empty());
  EXPECT_EQ(hdrColumnText(&m, 1), nullptr);
  Drawing none({}, 2);
  EXPECT_EQ(hdrFromLabels(&m, none.panel(), &height), -1);
}

}  // namespace

namespace {

// A browser like one read from a resource: its labels draw the head of
// its two columns (KEY and NAME of the demo file).
class DrawnHeadBrowser : public BrowseTest {
 protected:
  // Silent mode is set in build(), so it is switched off here, before the common clean-up, and
  // doesn't reach the next test.
  void TearDown() override {
    uiSetSilent(0);
    BrowseTest::TearDown();
  }
  // The drawing always has two leaves, so the field count decides the outcome: 2 fits, 3 is one
  // leaf short.
  void build(int fields) {
    make(5);
    console();
    uiSetSilent(1);
    for (const char* l : {"┌─────┬──────────┐", "│Ключ │Имя       │", "└─────┴──────────┘"})
      texts_.push_back(toOem(l));
    browser_ = browsePanelNew(kFrameDouble << 8 | kFlagDrawnHeader, fields, 3, 0, 1, 40, 20, 0,
                              kNoField, 12, 1, 4, 38, 1, 0);
    ASSERT_NE(browser_, nullptr);
    Panel* p = &browser_->panel;
    for (int i = 0; i < 3; ++i) panelAddLabel(p, 0, texts_[i].c_str(), 1, 1 + i);
    char* data = static_cast<char*>(file_->data);
    // Field 0 shows the 5 bytes at the start of the record, every further field the 30 bytes from
    // offset 5, 10 characters wide. A third field therefore repeats NAME.
    for (int i = 0; i < fields; ++i)
      panelAddField(p, 2, 0, 7, data + (i == 0 ? 0 : 5), i == 0 ? 5 : 30, 1, 1, i == 0 ? 5 : 10, 1,
                    -1, -1, -1, -1, 0);
    // A known text from before browsePrepare, so the tests can tell whether the hint was replaced,
    // put back or left alone.
    p->fields[0].hint = "KEY";
    BrowseSetup setup{};
    setup.file = file_;
    browseInit(browser_, setup, nullptr, 0);
  }
  std::vector<std::string> texts_;
};

TEST_F(DrawnHeadBrowser, WithoutScreenOutputTheColumnsTakeTheLeavesTexts) {
  build(2);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  ASSERT_NE(browser_->browse.headerModel, nullptr);
  EXPECT_EQ(fsCpToUtf8(browser_->panel.fields[0].hint, cpKtOem), "Ключ");
  EXPECT_EQ(fsCpToUtf8(browser_->panel.fields[1].hint, cpKtOem), "Имя");
  EXPECT_EQ(browser_->list.rowY, 2);  // the head's height, plus one
  // The model needs fewer lines than the drawing: rowY goes from 4 to 2, and the two lines gained
  // make 12 rows into 14.
  EXPECT_EQ(browser_->list.rows, 14);
  EXPECT_EQ(browser_->panel.style & 0x70000u, 0u);
  ASSERT_EQ(browseFillRows(browser_), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));
  // Closing drops the model and puts the old hint back, so the field doesn't keep a text that
  // belonged to the model.
  browseClose(browser_);
  EXPECT_EQ(browser_->browse.headerModel, nullptr);
  EXPECT_STREQ(browser_->panel.fields[0].hint, "KEY");
}

TEST_F(DrawnHeadBrowser, AHeadWithTooFewLeavesIsUsedAsDrawn) {
  build(3);
  ASSERT_EQ(browsePrepare(browser_, 0), 0);
  EXPECT_EQ(browser_->browse.headerModel, nullptr);
  EXPECT_EQ(browser_->panel.flags & kFlagDrawnHeader, 0u);
  EXPECT_EQ(browser_->list.rowY, 4);
  EXPECT_STREQ(browser_->panel.fields[0].hint, "KEY");
  browseClose(browser_);
}

}  // namespace
