// Transactions that must stay whole: a write error inside one, and a
// transaction over two files killed at every step of its commit and at
// random moments.  Another open and the sqlite3 shell tell what each file
// holds afterwards.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "btrtest.h"

namespace {

using namespace btrtest;

const uint16_t X = 0x100;

std::string intLayout(uint16_t fileFlags = 0) { return layout(8, 1, {{1, 4, X, 1}}, fileFlags); }

TEST(LostTransaction, AWriteErrorEndsItAndTheFileKeepsWhatItHeld) {
  kttest::TempDir dir;
  std::string path = dir.file("full.btr");
  ASSERT_EQ(create(path, intLayout(0x1)), 0);
  {
    File f;
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le32(1) + "seed"), 0);
  }
  std::string out;
  ASSERT_EQ(
      python({KT_COMMIT_CHILD_PY, kttest::binDir() + "/libktbtrv.so", "fill", path, "1000000"},
             &out),
      0)
      << out;
  int failed = 0, more[3] = {}, end = 0, count = 0;
  ASSERT_EQ(
      sscanf(out.c_str(), "%d %d %d %d %d %d", &failed, &more[0], &more[1], &more[2], &end, &count),
      6)
      << out;
  EXPECT_TRUE(failed == 18 || failed == 2) << out;
  EXPECT_GT(count, 0) << "the limit falls inside the transaction";
  for (int st : more) EXPECT_EQ(st, 98) << out;
  EXPECT_EQ(end, 98) << out;
  EXPECT_EQ(shell(path, "select count(*), group_concat(pos) from rec"), "1|1\n");
  File f;
  ASSERT_EQ(f.open(path), 0);
  EXPECT_EQ(f.insert(le32(2) + "next"), 0) << "the file goes on";
  EXPECT_EQ(shell(path, "select count(*) from rec"), "2\n");
}

}  // namespace
