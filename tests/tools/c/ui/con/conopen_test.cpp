// Opening, sizes and screen modes of the console port.
#include "console/conhandover.h"
#include "portfixture.h"
#include "ui/con/concursor.h"
#include "ui/con/conoutput.h"

namespace {

TEST_F(PortTest, ModeWordsAndTheCodesOfTheRowsReached) {
  struct Case {
    int mode;
    ConSize maxSize;
    int code;
    ConSize reached;
  };
  const Case cases[] = {
      {-1, {120, 60}, kScreenMode50, {120, 60}},  // the size as found
      {0, {120, 60}, kScreenMode25, {80, 25}},
      {0x100, {120, 60}, kScreenMode28, {80, 28}},
      {0x200, {120, 60}, kScreenMode50, {80, 50}},
      {0x300, {120, 60}, kScreenMode28, {80, 28}},  // 0x100 comes first
      {-10, {120, 60}, kScreenMode28, {80, 28}},    // -10 has 0x100
      {0x400, {120, 60}, kScreenMode25, {80, 25}},
      {0x200, {70, 30}, kScreenMode28, {70, 30}},  // cut to the largest size
      {0x200, {90, 20}, kScreenMode25, {80, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    conClose();
    open({c.maxSize.cols, c.maxSize.rows}, c.maxSize, c.mode);
    EXPECT_EQ(mode_, c.code);
    EXPECT_EQ(backend_->size(), c.reached);
    EXPECT_EQ(conState().cols, c.reached.cols);
    EXPECT_EQ(conState().rows, c.reached.rows);
    EXPECT_EQ(conState().modeCode, c.mode == -1 ? -1 : 3);
    EXPECT_EQ(conGetScreenMode(), c.code);
  }
}

TEST_F(PortTest, ScreenModeCodesByRows) {
  const std::pair<int, int> cases[] = {{1, 3},    {25, 3},   {26, 259}, {28, 259},
                                       {35, 259}, {36, 515}, {50, 515}, {200, 515}};
  for (const auto& [rows, code] : cases) EXPECT_EQ(conScreenModeOf(rows), code) << rows;
}

TEST_F(PortTest, ClosingGivesBackOnlyAnExplicitSize) {
  conClose();
  open({100, 40}, {120, 60}, 0);
  EXPECT_EQ(backend_->size(), (ConSize{80, 25}));
  conClose();
  EXPECT_EQ(backend_->size(), (ConSize{100, 40}));

  open({100, 40}, {120, 60}, -1);
  conSetScreenSize(90, 30);
  conClose();
  EXPECT_EQ(backend_->size(), (ConSize{90, 30}));  // opened keeping the size

  open({100, 40}, {120, 60}, -1);
  EXPECT_EQ(conOpenSize(200, 45), kScreenMode50);
  EXPECT_EQ(backend_->size(), (ConSize{120, 45}));
  EXPECT_EQ(conState().modeCode, -1);
}

TEST_F(PortTest, SizeChangesRemakeTheRowBuffer) {
  conClose();
  open({80, 25}, {132, 60}, -1);
  conSetScreenMode(0x200);
  EXPECT_EQ(conState().rowBuffer.size(), 80u);
  EXPECT_EQ(conState().rows, 50);
  conSetScreenSize(132, 60);
  EXPECT_EQ(conState().rowBuffer.size(), 132u);
  conWriteText(120, 59, "end of the row");
  EXPECT_EQ(cell(131, 59).ch, 'r');  // "end of the r": cut at the row's end
  backend_->setSize({100, 30});      // the user resized the window
  conRefreshSize();
  EXPECT_EQ(conState().cols, 100);
  EXPECT_EQ(conGetScreenMode(), kScreenMode28);
  int cols = 7, rows = 9;
  conBufferSizeSetting(&cols, &rows);  // no registry: left as they were
  EXPECT_EQ(cols, 7);
  EXPECT_EQ(rows, 9);
}

TEST_F(PortTest, OpenHidesTheCursorAndCloseRestoresTheOneFound) {
  conClose();
  backend_->setCursorShape(true, 50);
  conOpen(-1);
  EXPECT_EQ(conGetCursor(nullptr, nullptr), kCursorHidden);
  conClose();
  EXPECT_TRUE(backend_->cursor().visible);
  EXPECT_EQ(backend_->cursor().size, 50);
}

// A headless console that counts what the port asks of the device.
class CountingConsole : public HeadlessConsole {
 public:
  CountingConsole() : HeadlessConsole({80, 25}, {100, 50}) {}
  void release() override { ++released; }
  void resume() override {
    ++resumed;
    setSize({100, 50});  // the child program changed the size
  }
  int released = 0, resumed = 0;
};

TEST_F(PortTest, HandingTheConsoleToAChildReleasesAndResumesIt) {
  conClose();
  auto counting = std::make_unique<CountingConsole>();
  CountingConsole* c = counting.get();
  conInstallBackend(std::move(counting));
  backend_ = c;
  conOpen(0x100);
  conSuspend();
  EXPECT_EQ(c->released, 1);
  EXPECT_TRUE(conState().rowBuffer.empty());
  conWriteText(0, 0, "lost");  // nothing is drawn while the child has it
  EXPECT_EQ(cell(0, 0).ch, ' ');
  conReopen();
  EXPECT_EQ(c->resumed, 1);
  EXPECT_EQ(c->size(), (ConSize{80, 28}));  // the size set at open comes back
  EXPECT_EQ(conState().rowBuffer.size(), 80u);
  EXPECT_EQ(conGetCursor(nullptr, nullptr), kCursorHidden);
  conClose();
  conSuspend();  // closed: nothing to hand over
  EXPECT_EQ(c->released, 1);
}

TEST_F(PortTest, NothingIsDrawnOnAClosedConsole) {
  conClose();
  conFillScreen('X', 0x1F);
  conWriteText(0, 0, "closed");
  conFillAttr(0, 0, 5, 0x4F);
  for (const ConCell& c : backend_->grid()) {
    EXPECT_EQ(c.ch, ' ');
    EXPECT_EQ(c.attr, 0x07);
  }
}

}  // namespace
