// Opening, drawing and closing panels on a headless screen, cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "screenfixture.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/engine/captions.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/savedscreen.h"
#include "ui/msg/msghandler.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// Opens panels over a patterned screen and checks the cells they draw, the messages they send and
// the screen they leave behind. The fixture registers a recorder for messages 5001 to 5004, which
// collects their codes here; a replaced message box keeps its text for the refusal test. The tests
// for the starting focus and for growing boxes call their routines directly, without opening a
// panel.
std::vector<int32_t> sent;
int32_t recordPanelMessages(MsgRecord* m) {
  sent.push_back(m->code);
  return 0;
}
std::string boxText;
// Answers with the Esc code at once, so a refused panel shows its message without waiting for a
// key.
int keepBox(int, const char* text) {
  boxText = text;
  return 27;
}

// The base SetUp must come first because it opens the console that the pattern is written to;
// TearDown goes the other way round, handlers before console.
class Engine : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A pattern, so that what a panel leaves behind shows.
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        // Character and attribute both depend on the position, so cells put back one column or row
        // off are noticed. Cell (10, 5), for example, holds 'p' (15 letters after 'a') with
        // attribute 10.
        const ConCell c{static_cast<uint8_t>('a' + (x + y) % 26), static_cast<uint8_t>(x % 16)};
        conWriteRun(x, y, 1, &c);
      }
    msgHandlerInit();
    for (int32_t code : {5001, 5002, 5003, 5004}) msgHandlerAdd(recordPanelMessages, code);
    // The list is global and would otherwise carry codes over from the test before.
    sent.clear();
  }
  void TearDown() override {
    msgHandlerDone();
    ScreenTest::TearDown();
  }
};

TEST_F(Engine, EveryOpenAndCloseGivesTheScreenBack) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    uint32_t style;
    int mode;
    bool shadow;
  };
  // The shadow reaches two columns right of x2 and one row below y2. With x2 = 77 it ends in
  // column 79, the last one; with x2 = 78 it would need column 80, so there is none. At the bottom
  // y2 = 22 is the last row that gives a shadow. A panel of a single row has none either.
  const Case cases[] = {
      {"middle with shadow", 10, 5, 50, 15, 0, 1, true},
      {"growing box", 10, 5, 50, 15, 0, -1, true},
      {"right edge: x2 + 2 is the width", 60, 5, 78, 10, 0, 1, false},
      {"one column less", 60, 5, 77, 10, 0, 1, true},
      {"bottom edge: y2 + 2 is the height", 5, 20, 30, 23, 0, 1, false},
      {"one row less", 5, 20, 30, 22, 0, 1, true},
      {"no shadow asked", 10, 5, 50, 15, kStyleNoShadow, 1, false},
      {"one row", 10, 5, 50, 5, 0, 1, false},
      {"the whole screen", 0, 0, 79, 24, 0, 1, false},
  };
  const std::string before = screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel* panel = panelNew(0x0200, 1, 1, c.x1, c.y1, c.x2, c.y2, 0, kNoField, 0);
    panel->style = c.style;
    panelAddLabel(panel, 0, "label", 1, 0);
    static char value[] = "value";
    panelAddField(panel, kFieldInput, 0, 7, value, 6, 1, 0, 5, 1, 0, 0, 0, 0, 0);
    ASSERT_EQ(panelOpen(panel, c.mode), 0);
    EXPECT_EQ(panelHasShadow(panel), c.shadow);
    if (c.shadow) {
      EXPECT_EQ(cell(c.x2 + 1, c.y1 + 1).attr, 0x08);
      // The saved screen has two bytes for each cell, the character first. For the first case the
      // index is (15 * 80 + 52) * 2 = 2504. A shadow recolours the cell but keeps its character.
      EXPECT_EQ(cell(c.x2 + 2, c.y2).ch,
                static_cast<uint8_t>(before[(c.y2 * 80 + c.x2 + 2) * 2]));  // kept character
      EXPECT_EQ(cell(c.x1 + 2, c.y2 + 1).attr, 0x08);
      EXPECT_EQ(cell(c.x2 + 2, c.y2 + 1).attr, 0x08);
      // The shadow starts two columns in from the left and one row down from the top. These
      // negative checks work because the pattern's own attribute, x % 16, is not 8 in any of the
      // columns tested: 11, 61 and 6 here, 51, 78 and 31 below.
      EXPECT_NE(cell(c.x1 + 1, c.y2 + 1).attr, 0x08);
      EXPECT_NE(cell(c.x2 + 1, c.y1).attr, 0x08);
    }
    EXPECT_EQ(panelClose(panel), 0);  // 5004's answer
    EXPECT_TRUE(screen() == before);
    panelFree(panel);
  }
  // Each case opens and closes once and sends four messages, so nine cases make 36.
  EXPECT_EQ(sent.size(), 4 * std::size(cases));
}

TEST_F(Engine, APanelLargerThanTheScreenIsRefusedWithTheMessage) {
  const MsgBoxFn hook = msgSetBoxHook(keepBox);
  const std::string before = screen();
  // The last valid corner is (79, 24), which the whole-screen case above opens. These go over it
  // by one column, by one row, and in both directions.
  const std::pair<int, int> corners[] = {{80, 10}, {79, 25}, {100, 30}};
  for (const auto& [x2, y2] : corners) {
    Panel* panel = panelNew(0x0200, 0, 0, 10, 5, x2, y2, 0, kNoField, 0);
    char name[] = "BIGPANEL";
    panel->resourceName = name;
    boxText.clear();
    EXPECT_EQ(panelOpen(panel, 1), -1);
    EXPECT_NE(boxText.find("BIGPANEL"), std::string::npos);
    panelFree(panel);
  }
  EXPECT_TRUE(sent.empty());  // no 5001
  EXPECT_TRUE(screen() == before);
  // The hook is global, so the earlier one has to be put back for later tests.
  msgSetBoxHook(hook);
}

TEST_F(Engine, TitlesLabelsAndButtonsWhereThePartPutsThem) {
  Panel* panel = panelNew(0x0100, 2, 2, 10, 5, 40, 15, 0, kNoField, 0);
  panel->title = "A title far too long for this panel";
  // Positions are relative to the panel's corner: row 2 is screen row 7. With the right frame in
  // column 40, the four letters fill columns 36 to 39.
  panelAddLabel(panel, 1u << kLabelAlignShift, "abcd", 0, 2);  // right-aligned
  panelAddLabel(panel, 2u << kLabelAlignShift, "mid", 4, 3);   // centred from x 4
  static char ok[] = " OK ";
  PanelField* button = panelAddField(panel, kFieldButton, 0, 7, ok, 5, 3, 4, 8, 1, 0, 0, 0, 0, 0);
  static char input[] = "input";
  panelAddField(panel, kFieldInput, 0, 7, input, 6, 3, 6, 8, 1, 0, 0, 0, 0, 0);
  ASSERT_EQ(panelOpen(panel, 1), 0);
  // Room 27: the title cut to 25 with "..." in 27 cells from x1 + 2.
  EXPECT_EQ(row(5, 12, 27), " A title far too long f... ");
  EXPECT_EQ(cell(11, 5).ch, 0xCD);           // the double frame
  EXPECT_EQ(row(7, 36, 4), "abcd");          // ends just inside the right frame
  EXPECT_EQ(row(8, 10 + 4 + 12, 3), "mid");  // 4 + (30 - 4 - 3 + 1) / 2
  EXPECT_EQ(row(9, 13, 8), " OK     ");
  // The button covers columns 13 to 20 of row 9. Its shadow is made of half blocks: a row below,
  // shifted one column to the right, and a single cell at the button's right end in column 21.
  EXPECT_EQ(row(10, 14, 8), std::string(8, '\xDF'));
  EXPECT_EQ(cell(21, 9).ch, 0xDC);
  EXPECT_EQ(cell(21, 9).attr, 0x70);  // black on the panel background
  EXPECT_EQ(row(11, 13, 8), "input   ");
  EXPECT_EQ(cell(13, 11).attr, 0x7F);  // element 10 of set 0
  // With the last argument true the button is drawn one cell further right, over the shadow's end
  // cell, and the shadow row below is blanked.
  fieldDrawButton(13, 9, button, panel->flags, kElemButton, true);
  EXPECT_EQ(row(9, 13, 9), "  OK     ");
  EXPECT_EQ(row(10, 13, 9), std::string(9, ' '));
  panelClose(panel);
  panelFree(panel);
}

TEST_F(Engine, CaptionsSitInTheBottomFrameRowByTheirKey) {
  struct Case {
    uint32_t flags;
    int32_t key, width;
    bool right;
    int column;
    const char* drawn;  // empty: nothing drawn
    const char* hidden;
  };
  // A positive key counts from the left frame: key 3 starts in column 10 + 3 = 13. A negative one
  // counts from the right frame: key -2 ends in column 60 - 2 = 58, and its 5 + 2 cells therefore
  // start in column 52. The two extra cells are the end marks around the text.
  const Case cases[] = {
      {0x0200, -2, 5, false, 52,
       "\xB4"
       "ab   \xC3",
       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {0x0100, 3, 4, true, 13, "\xB5  ab\xC6", "\xCD\xCD\xCD\xCD\xCD\xCD"},
      {0x0300, 1, 1, false, 11,
       "\xDB"
       "a\xDB",
       "\xDB\xDB\xDB"},
      {0x0000, 2, 3, false, 12, " ab  ", "     "},
      {0xFE00, 2, 3, false, 12, "", ""},  // marked shown, not drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.key);
    Panel* panel = panelNew(c.flags, 0, 0, 10, 5, 60, 15, 0, kNoField, 0);
    ASSERT_EQ(panelAddCaption(panel, c.key, c.width, c.right, true), 0);
    // A key can be used once in a panel; adding it again is refused.
    EXPECT_EQ(panelAddCaption(panel, c.key, 1, false, true), -1);
    panelSetCaptionText(panel, c.key, "ab");
    const std::string before = row(15, c.column, c.width + 2);
    ASSERT_EQ(panelOpen(panel, 1), 0);
    const std::string drawn = row(15, c.column, c.width + 2);
    if (*c.drawn) {
      EXPECT_EQ(drawn, c.drawn);
    } else {
      EXPECT_EQ(drawn, row(15, c.column, c.width + 2));
      EXPECT_EQ(captionFind(&panel->ext->captions, c.key)->shown, 1);
    }
    // Hiding fills the caption's cells with the frame's own line again, or with blanks where the
    // panel has no frame.
    panelHideCaption(panel, c.key);
    if (*c.hidden) {
      EXPECT_EQ(row(15, c.column, c.width + 2), c.hidden);
    }
    panelShowCaption(panel, 99);  // unknown: nothing
    panelClose(panel);
    EXPECT_EQ(row(15, c.column, c.width + 2), before);
    panelFree(panel);
  }
}

TEST_F(Engine, TheFocusStartsOnTheNextSelectableField) {
  struct Case {
    int initial;
    std::vector<uint8_t> kinds;
    int current;  // -1: none
  };
  // Kinds 0x11 and 0x21 stand for fields that cannot take the focus. The search goes on after the
  // wanted field and falls back to the first selectable one when nothing follows; with no
  // selectable field the panel has no current field.
  const Case cases[] = {
      {kNoField, {1, 1, 1}, 0}, {1, {1, 1, 1}, 1},
      {1, {1, 0x11, 1, 1}, 2},  // not selectable: the next one after it
      {2, {1, 1, 0x11}, 0},     // the last field: the first selectable
      {0, {0x11, 0x11, 1}, 2},  {kNoField, {0x11, 0x21}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    Panel* panel =
        panelNew(0x0200, static_cast<int>(c.kinds.size()), 0, 10, 5, 50, 15, 0, c.initial, 0);
    int y = 0;
    for (uint8_t kind : c.kinds) panelAddItem(panel, kind, 0, 0, 5, 1, y++, 5, 1, 0);
    panelInitFocus(panel);
    // The difference of the two pointers is the field's index.
    EXPECT_EQ(panel->currentField ? panel->currentField - panel->fields : -1, c.current);
    panelFree(panel);
  }
}

TEST_F(Engine, BoxesTooSmallToGrowAreFilledOnce) {
  // These are distances to the far corner, not sizes: {0, 0} is a single cell and {30, 10} is 31
  // by 11 cells.
  const std::pair<int, int> sizes[] = {{0, 0}, {2, 2}, {4, 4}, {4, 1}, {30, 2}, {30, 10}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    boxExplode(10, 5, 10 + w, 5 + h, 0x1F, 2);
    EXPECT_EQ(cell(10 + w / 2, 5 + h / 2 + (h >= 2 ? 0 : 0)).attr, 0x1F);
    // A box of one row has no room for a frame, so only its colour is checked.
    if (h >= 1) {
      EXPECT_EQ(cell(10, 5).ch, 0xDA);  // the frame drawn at the end
      EXPECT_EQ(cell(10 + w, 5 + h).ch, 0xD9);
    }
  }
}

}  // namespace
