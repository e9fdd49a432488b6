// Tree marks, deferred redraws, the idle refresh, mouse hits and the small
// services of the panel engine, on a headless screen.
#include <gtest/gtest.h>

#include <string>

#include "screenfixture.h"
#include "ui/con/coninputstate.h"
#include "ui/con/conoutput.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/mousehit.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/refresh.h"
#include "ui/engine/statline.h"
#include "ui/engine/treemarks.h"
#include "ui/engine/uiservices.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

using Services = ScreenTest;

// Draws panels and tree fields on the fixture's screen and compares the characters and colours of
// single cells, whose screen position is the panel's corner plus the field's own. Mouse tests send
// no event: this helper writes the position into the shared input state, and the hit functions
// read it from there. Time moves only where a test calls the backend's sleep. The refresh
// interval, the idle entry, the active panel and the sound setting outlive a test, so whoever
// changes one puts it back.
void mouseAt(int x, int y) {
  conInput().mouseX = x;
  conInput().mouseY = y;
}

// The first character is the sign, then comes one character for each level, then a comma and the
// offset. An outer level takes 3 cells and the last one 4: " ||L" gives 3 + 3 + 4 = 10. A + or -
// replaces the last level's branch with the sign in brackets. The tildes mark the sign for the
// hot-key colour and take no cell on the screen.
TEST_F(Services, TreeMarksByteForByte) {
  struct Case {
    const char* source;
    const char* marks;  // null: none
    int offset;
  };
  const Case cases[] = {
      {" |,0", " \xC3\xC4 ", 0},
      {" L,0", " \xC0\xC4 ", 0},
      {" x,0", "    ", 0},
      {" ||L,3", " \xB3  \xB3  \xC0\xC4 ", 3},
      {" xL,0", "    \xC0\xC4 ", 0},
      {"+|,0", "[~+~] ", 0},
      {"-|L,12", " \xB3 [~-~] ", 12},
      {"*|,0", "    ", 0},
      {" |", nullptr, 0},   // no comma
      {" ,0", nullptr, 0},  // no level
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string marks;
    // Starts at a value no case expects, so an offset left unset is noticed.
    int offset = -1;
    ASSERT_EQ(treeMarks(c.source, &marks, &offset), c.marks != nullptr);
    // When treeMarks answers false, its outputs are not looked at.
    if (!c.marks) continue;
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(offset, c.offset);
  }
}

// Holds one tree field 12 cells wide. The panel's corner (10,5) and the field's place (2,3) put it
// at columns 12 to 23 of row 8.
class TreeField : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    panel_ = panelNew(0x0200, 1, 0, 10, 5, 50, 15, 0, kNoField, 0);
    field_ =
        panelAddField(panel_, kFieldItem, 0, 7, value_, sizeof value_, 2, 3, 12, 1, 0, 0, 0, 0, 0);
    field_->state |= kStateTree;
    panelAllocExt(panel_);
    // The tests write the tree source through field_->att, so it has to be allocated first.
    panelAllocFieldAtt(panel_, 1);
  }
  void TearDown() override {
    panelFree(panel_);
    Services::TearDown();
  }
  char value_[8] = "node";
  Panel* panel_ = nullptr;
  PanelField* field_ = nullptr;
};

// The marks of "+|L" take 7 cells, so the value starts at the eighth. Offset 5 leaves "] " of them
// before the value; offset 9 skips all 7 and 2 letters of "node", which leaves "de".
TEST_F(TreeField, MarksThenTheValueFromTheOffset) {
  const struct {
    const char* source;
    bool focused;
    const char* row;
    uint8_t valueAttr;
  } cases[] = {
      {"+|L,0", false, " \xB3 [+] node ", 0x70},
      {"+|L,0", true, " \xB3 [+] node ", 0x0F},
      {"+|L,5", false, "] node      ", 0x70},  // the offset eats marks first
      {"+|L,9", false, "de          ", 0x70},  // then the value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    field_->att->listSource = c.source;
    fieldDrawTree(panel_, field_, c.focused);
    EXPECT_EQ(row(8, 12, 12), c.row);
  }
  field_->att->listSource = "+|L,0";
  fieldDrawTree(panel_, field_, false);
  EXPECT_EQ(cell(16, 8).attr, 0x7E);  // the sign: element 1 with the hot-key nibble
  EXPECT_EQ(cell(15, 8).attr, 0x70);  // element 1
}

// Only the sign itself counts as the mark, not its brackets. The text area runs on to the field's
// last column, 23, one past the end of "node".
TEST_F(TreeField, MouseOnTheTextOrTheSign) {
  field_->att->listSource = "+|L,0";  // "[+]" at 15..17, the text from 19
  const struct {
    int x, y;
    bool text, mark;
  } cases[] = {
      {16, 8, false, true}, {15, 8, false, false}, {19, 8, true, false},
      {23, 8, true, false}, {16, 9, false, false}, {24, 8, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    mouseAt(c.x, c.y);
    EXPECT_EQ(fieldMouseOnTreeText(panel_, field_), c.text);
    EXPECT_EQ(fieldMouseOnTreeMark(panel_, field_), c.mark);
  }
  field_->state |= kStateOffset;  // only the text shown counts: "node" at 19..22
  mouseAt(22, 8);
  EXPECT_TRUE(fieldMouseOnTreeText(panel_, field_));
  mouseAt(23, 8);
  EXPECT_FALSE(fieldMouseOnTreeText(panel_, field_));
}

// The first input covers columns 12 to 16 of row 6, and the editor rows 8 to 10. Shown text, a
// skipped field and a disabled one answer -1 like empty ground. The panel's far corner (50,15)
// still counts as inside.
TEST_F(Services, MouseHitsByKindAndState) {
  Panel* panel = panelNew(0x0200, 5, 0, 10, 5, 50, 15, 0, kNoField, 0);
  panelAddItem(panel, kFieldInput, 0, 7, 5, 2, 1, 5, 1, 0);
  panelAddItem(panel, kFieldEditor, 0, 7, 5, 2, 3, 5, 3, 0);
  panelAddItem(panel, kFieldShownText, 0, 7, 5, 10, 1, 5, 1, 0);
  panelAddItem(panel, kFieldInput | kKindSkip, 0, 7, 5, 20, 1, 5, 1, 0);
  panelAddItem(panel, kFieldInput, 0, 7, 5, 30, 1, 5, 1, 0)->state |= kStateDisabled;
  const struct {
    int x, y, field;
    bool inside;
  } cases[] = {
      {12, 6, 0, true},  {16, 6, 0, true},   {17, 6, -1, true},  {12, 7, -1, true},
      {12, 10, 1, true}, {12, 11, -1, true}, {21, 6, -1, true},  {31, 6, -1, true},
      {41, 6, -1, true}, {9, 6, -1, false},  {50, 15, -1, true}, {51, 15, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    mouseAt(c.x, c.y);
    EXPECT_EQ(panelFieldAtMouse(panel), c.field);
    EXPECT_EQ(panelMouseInside(panel), c.inside);
  }
  panelFree(panel);
}

TEST_F(Services, DeferredRedrawsWaitForTheFlush) {
  Panel* panel = panelNew(0x0200, 1, 1, 10, 5, 50, 15, 0, kNoField, 0);
  // The field draws from this buffer, so changing a letter changes what the next redraw shows.
  char value[] = "abc";
  panelAddField(panel, kFieldInput, 0, 7, value, 4, 2, 2, 3, 1, 0, 0, 0, 0, 0);
  panelAddLabel(panel, 0, "label", 2, 1);
  uiSetRefreshInterval(1000);  // so that uiIdle does not flush at once
  deferInit();
  ASSERT_EQ(panelOpen(panel, 1), 0);
  deferRegister(panel);
  // Registering twice counts once: a single flush leaves nothing pending, and a single
  // deferUnregister is enough below.
  deferRegister(panel);
  value[0] = 'x';
  // Covers the label with dots, so the row tells whether it has been drawn again.
  conFillRect(12, 6, 16, 6, '.', 0x07);
  panelRedrawFields(panel);
  panelRedrawLabels(panel);
  EXPECT_EQ(row(7, 12, 3), "abc");
  EXPECT_EQ(row(6, 12, 5), ".....");
  EXPECT_TRUE(uiFlushDeferred());
  EXPECT_EQ(row(7, 12, 3), "xbc");
  EXPECT_EQ(row(6, 12, 5), "label");
  EXPECT_FALSE(uiFlushDeferred());  // nothing pending any more
  value[0] = 'y';
  panelRedrawFields(panel);
  // With true, the pending redraw is carried out before the panel leaves the registry.
  deferUnregister(panel, true);
  EXPECT_EQ(row(7, 12, 3), "ybc");
  value[0] = 'z';
  panelRedrawFields(panel);  // no longer registered: drawn at once
  EXPECT_EQ(row(7, 12, 3), "zbc");
  deferRegister(panel);
  // After this, deferMark finds no such panel and answers false.
  panelClose(panel);  // leaves the registry without drawing
  EXPECT_FALSE(deferMark(panel, true, true));
  panelFree(panel);
  deferDone();
  uiSetRefreshInterval(0);
}

int idleCalls = 0;
int countIdle() { return ++idleCalls; }

TEST_F(Services, IdleFlushesAndCallsTheDriverAtMostOnceASecond) {
  int (*before)() = uiIdleEntry;
  uiIdleEntry = countIdle;
  // Steps of 300 ms reach a full second at the 4th call (1200 ms) and again at the 8th (2400 ms),
  // hence 2 driver calls in ten. An interval of -1 stops the driver calls but not the flushing.
  struct Case {
    int32_t interval;
    uint32_t stepMs;
    int calls;
    int idle;
  };
  // Ten calls each, virtual time moving on between them.
  const Case cases[] = {
      {0, 0, 10, 0},
      {0, 300, 10, 2},
      {0, 1000, 10, 10},
      {-1, 1000, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.stepMs);
    uiSetRefreshInterval(0);
    // A whole second makes the driver call due, so the uiIdle below starts the count of time
    // afresh for this case.
    backend_->sleep(1000);
    uiIdle();  // the last idle call now
    uiSetRefreshInterval(c.interval);
    idleCalls = 0;
    int flushed = 0;
    for (int i = 0; i < c.calls; ++i) {
      // The text changes in each round, so there is something new to flush.
      statLineSet(i % 2 ? "one" : "two");
      backend_->sleep(c.stepMs);
      uiIdle();
      flushed += statLineState() == 0;
    }
    EXPECT_EQ(flushed, c.calls);  // every call flushed the status line
    EXPECT_EQ(idleCalls, c.idle);
  }
  uiSetRefreshInterval(0);
  uiIdleEntry = before;
}

TEST_F(Services, IdleLeavesTheActivePanelAsItWas) {
  Panel* panel = panelNew(0x0200, 0, 0, 10, 5, 50, 15, 0, kNoField, 0);
  Panel* before = panelSetActive(panel);
  // Well over a second, so that the idle call is due and could disturb the active panel.
  backend_->sleep(5000);
  uiIdle();
  EXPECT_EQ(panelGetActive(), panel);
  // Put back before the panel is freed, so that the active panel is not a freed one.
  panelSetActive(before);
  panelFree(panel);
}

TEST_F(Services, TitleLayoutSoundAndInjectedKeys) {
  Panel* panel = panelNew(0x0200, 0, 0, 0, 5, 19, 10, 0, kNoField, 0);
  ASSERT_EQ(panelOpen(panel, 1), 0);
  const char* title = "0123456789";
  panelSetTitle(panel, title);
  // The title and its two blanks take 12 of the 20 columns, so it starts at (20 - 12) / 2 = 4.
  EXPECT_EQ(row(5, 4, 12), " 0123456789 ");
  EXPECT_EQ(panel->title, title);
  panelSetTitle(panel, "ab");
  // The shorter title takes 4 columns from column 8, and the border has to come back where the
  // longer one stood.
  EXPECT_EQ(row(5, 4, 12), "\xC4\xC4\xC4\xC4 ab \xC4\xC4\xC4\xC4");
  panelClose(panel);
  panelFree(panel);

  // The last entry, -1, leaves the A of the layout before it.
  const std::pair<int, char> layouts[] = {{0, 'E'}, {1, 'R'}, {2, 'A'}, {-1, 'A'}};
  for (const auto& [layout, letter] : layouts) {
    uiShowLayout(layout);
    EXPECT_EQ(cell(79, 0).ch, letter);
    EXPECT_EQ(cell(79, 0).attr, 0x70);  // element 0 of set 3
  }

  const int beeps = backend_->beeps();
  uiBeep(0);
  uiBeep(2);
  // The two calls together make three beeps.
  EXPECT_EQ(backend_->beeps() - beeps, 3);
  // Answers the setting before the call. While sound is off, uiBeep(5) adds nothing to the count.
  EXPECT_TRUE(uiSetSound(false));
  uiBeep(5);
  EXPECT_EQ(backend_->beeps() - beeps, 3);
  EXPECT_FALSE(uiSetSound(true));

  keyInject('q');
  EXPECT_EQ(keyRead(), 'q');
}

TEST_F(Services, ShowNoMsgDrawsLabelsButNotFields) {
  Panel* panel = panelNew(0x0200, 1, 1, 10, 5, 50, 15, 0, kNoField, 0);
  char value[] = "abc";
  panelAddField(panel, kFieldInput, 0, 7, value, 4, 2, 2, 3, 1, 0, 0, 0, 0, 0);
  panelAddLabel(panel, 0, "label", 2, 1);
  // Shows the panel without a call to panelOpen, yet it still has to be closed before it is freed.
  // The first field becomes the current one although its value is not drawn.
  panelShowNoMsg(panel, 1);
  EXPECT_EQ(row(6, 12, 5), "label");
  EXPECT_EQ(row(7, 12, 3), "   ");
  EXPECT_EQ(panel->currentField, &panel->fields[0]);
  panelClose(panel);
  panelFree(panel);
}

}  // namespace
