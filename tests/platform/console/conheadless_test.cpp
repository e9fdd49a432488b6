// Dumps and starvation of the headless back end.
#include "console/conheadless.h"

#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// Checks what a headless console leaves behind: its text and attribute dumps, and its exit when a
// wait can never be answered. Both close and the starved exit write the dumps to the paths given
// to the constructor. That exit happens in a death test's child, and the parent reads the files
// afterwards.
TEST(HeadlessDump, TextKeepsTrailingBlanksAndAttributesAreLowercaseHex) {
  HeadlessConsole b({4, 2}, {4, 2});
  // Three cells on a row of four: the fourth keeps a blank with 0x07, and character 0 is dumped as
  // a blank too.
  const ConCell cells[] = {{'A', 0x1F}, {0xC9, 0xAB}, {0x00, 0x07}};
  b.writeCells(0, 1, cells, 3);
  EXPECT_EQ(conDumpText(b), "    \nA╔  \n");
  EXPECT_EQ(conDumpAttr(b), "07070707\n1fab0707\n");
}

TEST(HeadlessDump, WrittenAtCloseToTheNamedFiles) {
  kttest::TempDir dir;
  HeadlessConsole b({2, 1}, {2, 1}, dir.file("text"), dir.file("attr"));
  const ConCell cells[] = {{0x01, 0x70}, {0x7F, 0x0E}};
  b.writeCells(0, 0, cells, 2);
  b.close();
  EXPECT_EQ(kttest::readFile(dir.file("text")), "☺⌂\n");
  EXPECT_EQ(kttest::readFile(dir.file("attr")), "700e\n");
}

TEST(HeadlessDump, AnUnwritableDumpSaysSo) {
  HeadlessConsole b({2, 1}, {2, 1}, "/nonexistent/dir/text");
  testing::internal::CaptureStderr();
  b.close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("KTCON_DUMP: cannot write the screen dump /nonexistent/dir/text"),
            std::string::npos)
      << said;
}

class HeadlessStarvationDeathTest : public testing::Test {
 protected:
  // The fast style forks without starting the program again, so the child shares the console and
  // directory made by the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  kttest::TempDir dir_;
};

TEST_F(HeadlessStarvationDeathTest, ABlockingWaitWithNothingToComeDumpsAndExits97) {
  HeadlessConsole b({3, 1}, {3, 1}, dir_.file("text"), dir_.file("attr"));
  const ConCell cells[] = {{'o', 0x1E}, {'k', 0x1E}};
  b.writeCells(0, 0, cells, 2);
  EXPECT_EXIT(b.wait(kConInfinite), testing::ExitedWithCode(kConStarvedExit), "exit 97");
  EXPECT_EQ(kttest::readFile(dir_.file("text")), "ok \n");
  EXPECT_EQ(kttest::readFile(dir_.file("attr")), "1e1e07\n");
}

TEST_F(HeadlessStarvationDeathTest, TenMillionIdleVirtualMillisecondsStarve) {
  HeadlessConsole b({3, 1}, {3, 1});
  for (int i = 0; i < 9; ++i) b.poll(1000000);
  EXPECT_EQ(b.tickMs(), 9000000u);
  // The tenth million is polled in the child, so the parent's clock stays at 9000000 for the line
  // after.
  EXPECT_EXIT(b.poll(1000000), testing::ExitedWithCode(kConStarvedExit), "10\\^7");
  EXPECT_EXIT(b.poll(kConInfinite), testing::ExitedWithCode(kConStarvedExit), "");
}

TEST_F(HeadlessStarvationDeathTest, InputResetsTheIdleTime) {
  HeadlessConsole b({3, 1}, {3, 1});
  for (int i = 0; i < 9; ++i) b.poll(1000000);
  ConEvent focus{};
  focus.kind = ConEventKind::focus;
  b.inject(focus, false);
  // Answered by the waiting event, so the clock does not move: 9 + 9 million gives the 18000000
  // below. The flush then makes the next polls idle again.
  EXPECT_TRUE(b.poll(1000000));
  b.flushInput();
  for (int i = 0; i < 9; ++i) b.poll(1000000);
  EXPECT_EQ(b.tickMs(), 18000000u);
}

}  // namespace
