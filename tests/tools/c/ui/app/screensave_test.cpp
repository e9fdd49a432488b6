// Saved screens, the plain screen and the desktop, cell by cell.
#include "ui/app/screensave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kttest.h"
#include "screenfixture.h"
#include "ui/con/concursor.h"
#include "ui/con/conoutput.h"
#include "ui/panel/colorset.h"

namespace {

// Puts a known pattern and cursor on the test screen, lets the desktop or the plain screen cover
// it, and checks that closing brings both back. A test takes screen() before it opens anything and
// hands that text to expectAsBefore at the end, which also expects the cursor at 5, 7, where SetUp
// left it.
class SavedScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    conFillRect(0, 0, 79, 24, 'x', 0x1E);
    conSetCursorShape(kCursorNormal);
    conSetCursorPos(5, 7);
  }
  void expectAsBefore(const std::string& before) {
    EXPECT_TRUE(screen() == before);
    EXPECT_EQ(backend_->cursor().x, 5);
    EXPECT_EQ(backend_->cursor().y, 7);
    EXPECT_TRUE(backend_->cursor().visible);
  }
};

TEST_F(SavedScreens, TheDesktopCoversTheScreenAndCloseGivesItBack) {
  const std::string before = screen();
  SavedScreen* saved = desktopOpen();
  ASSERT_NE(saved, nullptr);
  const uint8_t attr = uiColor(3, 0, 0);
  for (const ConCell& cell : backend_->grid()) {
    ASSERT_EQ(cell.ch, 176);
    ASSERT_EQ(cell.attr, attr);
  }
  EXPECT_FALSE(backend_->cursor().visible);
  desktopClose(saved);
  expectAsBefore(before);
}

TEST_F(SavedScreens, TheDesktopShowsTheLayoutWithASwitchKey) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("fs32.ini"), "MASK=4\nVIRTKEY=32\nSHIFT=4\n");
  char cwd[4096];
  ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
  // desktopOpen finds fs32.ini through the current folder, so it runs between the two chdir calls;
  // the old folder comes back before the checks, so later tests do not start in dir.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  SavedScreen* saved = desktopOpen();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(cell(79, 0).ch, 'E');
  EXPECT_EQ(cell(78, 0).ch, 176);
  desktopClose(saved);
}

TEST_F(SavedScreens, ThePlainScreenIsCounted) {
  const std::string before = screen();
  plainScreenEnter();
  plainScreenEnter();
  EXPECT_EQ(row(10, 0, 3), "   ");
  EXPECT_EQ(cell(0, 0).attr, 0x07);
  plainScreenLeave();
  EXPECT_EQ(row(10, 0, 3), "   ");  // still entered once
  plainScreenLeave();
  expectAsBefore(before);
}

}  // namespace
