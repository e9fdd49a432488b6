// The status line, the wait window and the progress indicator, cell by
// cell on a headless screen.
#include <gtest/gtest.h>

#include <string>

#include "console/conheadless.h"
#include "kttest.h"
#include "screenfixture.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/progress.h"
#include "ui/engine/statline.h"
#include "ui/engine/waitwin.h"

namespace {

using Feedback = ScreenTest;

TEST_F(Feedback, TheStatusLineDrawsOnlyAChangedText) {
  statLineSetText("~F1~ help");
  EXPECT_EQ(row(24, 0, 8), "F1 help ");
  EXPECT_EQ(cell(0, 24).attr, 0x74);  // hot: element 4's foreground
  EXPECT_EQ(cell(3, 24).attr, 0x70);
  conFillRect(0, 24, 79, 24, 'x', 0x07);
  statLineSetText("~F1~ help");  // the same text: nothing drawn
  EXPECT_EQ(row(24, 0, 3), "xxx");
  StatLineRow saved;
  statLineSave(&saved);
  EXPECT_EQ(saved.size(), 80u);
  statLineRestore(&saved);
  EXPECT_EQ(statLineState(), -1);
  statLineSetText("~F1~ help");  // after a restore the same text is drawn again
  EXPECT_EQ(row(24, 0, 3), "F1 ");
  StatLineRow* pushed = statLinePush("other");
  EXPECT_EQ(row(24, 0, 5), "other");
  statLinePop(pushed);
  EXPECT_EQ(row(24, 0, 3), "F1 ");
  statLinePop(nullptr);
  statLineClear();
  EXPECT_EQ(row(24, 0, 3), "   ");
}

// A row saved while the screen was narrower (a resize since) puts back
// only what was saved, the rest of the row blank in the status colour.
TEST_F(Feedback, ARowSavedNarrowerThanTheScreenPutsBackOnlyWhatItHolds) {
  conFillRect(0, 24, 79, 24, 'x', 0x07);
  const StatLineRow narrow(10, ConCell{'n', 0x1F});
  statLineRestore(&narrow);
  EXPECT_EQ(row(24, 0, 12), "nnnnnnnnnn  ");
  EXPECT_EQ(cell(9, 24).attr, 0x1F);
  EXPECT_EQ(cell(10, 24).attr, 0x70);
  EXPECT_EQ(row(24, 70, 10), std::string(10, ' '));
  const StatLineRow empty;
  statLineRestore(&empty);
  EXPECT_EQ(row(24, 0, 3), "   ");
}

TEST_F(Feedback, TheWaitWindowIsCentredAndLeavesNothingBehind) {
  const std::string before = screen();
  Panel* panel = waitWinOpen("Working", "~Esc~ stop");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->x1, (80 - 11) / 2);
  EXPECT_EQ(panel->y1, (25 - 4) / 2);
  EXPECT_EQ(row(11, panel->x1, 11), "\xB3 Working \xB3");
  EXPECT_EQ(row(24, 0, 9), "Esc stop ");
  waitWinClose(panel);
  EXPECT_TRUE(screen() == before);
}

TEST_F(Feedback, ProgressBarsPercentagesAndNesting) {
  const std::string before = screen();
  progressStart(5000, 0, "Job");
  const int left = (80 - 58) / 2, top = (25 - 9) / 2;
  const std::string light(53, '\xB0');
  EXPECT_EQ(row(top + 5, left + 3, 53), light);
  progressStep(4);  // 4 / 5 == 0 / 5: nothing redrawn
  EXPECT_EQ(row(top + 3, left + 17, 7), "      0");
  progressStep(5);
  EXPECT_EQ(row(top + 3, left + 17, 7), "      5");
  progressStep(2500);
  EXPECT_EQ(row(top + 5, left + 3, 26), std::string(26, '\xDB'));
  EXPECT_EQ(row(top + 6, left + 26, 3), " 50");
  progressStep(6000);
  progressStep(7000);  // both above the total: 100 %, the bar as it was full
  EXPECT_EQ(row(top + 6, left + 26, 3), "100");
  EXPECT_EQ(row(top + 5, left + 3, 53), std::string(53, '\xDB'));

  progressStart(-1, 0, "");  // level 2: 2 right, 7 below
  EXPECT_EQ(row(top + 7 + 5, left + 2 + 3, 14), kttest::iconvFromUtf8("CP866", "░░▒▒▓▓██▓▓▒▒░░"));
  keyPush(27);  // level 3 does not fit 80 x 25: Esc closes the message
  progressStart(10, 0, "");
  progressStart(10, 0, "");  // a fourth level is counted, not drawn
  EXPECT_EQ(progressDepth(), 4);
  const std::string three = screen();
  progressStep(5);
  progressEnd();
  EXPECT_TRUE(screen() == three);
  while (progressDepth() > 0) progressEnd();
  EXPECT_TRUE(screen() == before);
}

}  // namespace
