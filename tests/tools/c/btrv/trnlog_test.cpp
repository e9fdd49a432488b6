/*
 * Checks the operation log by writing it through the trace library's test double and comparing the
 * text that lands in a temporary file. The fixture points the double at that file through
 * environment variables before a test opens the log, and closes the log before it removes them.
 * The tests open one or two channels, log records or transaction boundaries, and read the file
 * back through traceLines, so one comparison covers channel, source, level and text. Init and
 * Release lines land in the same file and count in the totals.
 */
#include "btrv/trnlog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "kttest.h"
#include "statuscases.h"
#include "tracelines.h"

namespace {

// The operation log written through the trace library's test double.
class TrnLog : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KTTRACE_DOUBLE_LOG", dir.file("trace.log").c_str(), 1);
    setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
  }
  void TearDown() override {
    // Closing comes first so that a Release line still finds the double's settings in place. A
    // test may have closed the log already, which makes this a second close.
    CloseTrnLog();
    unsetenv("KTTRACE_DOUBLE_LOG");
    unsetenv("KTTRACE_DOUBLE_ANALISE");
  }
  std::vector<std::string> lines() const { return traceLines(dir.file("trace.log")); }
  std::string lastLine() const {
    auto all = lines();
    return all.empty() ? "" : all.back();
  }
  kttest::TempDir dir;
};

TrnLogRec rec(int32_t op, const char* file, int32_t status) {
  return TrnLogRec{op, file, status, 0, 0, "btrvfile", 120, 0, 0};
}

TEST_F(TrnLog, OpenedAndClosedWithTheirLines) {
  InitTrnLogEx("BtrieveSource", "MdbSource");
  CloseTrnLog();
  InitTrnLog("Rm");
  CloseTrnLog();
  // One close releases both channels. After InitTrnLog the Init line's group is the given name,
  // while the Release line's group is BtrieveSource.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "BtrieveSource|trnlog|0|BtrieveSource|Init|4|InitTrnLogEx()",
                         "MdbSource|trnlog|0|MdbSource|Init|4|InitTrnLogEx()",
                         "BtrieveSource|trnlog|0|BtrieveSource|Release|4|CloseTrnLog()",
                         "MdbSource|trnlog|0|MdbSource|Release|4|CloseTrnLog()",
                         "Rm|trnlog|0|Rm|Init|4|InitTrnLog()",
                         "Rm|trnlog|0|BtrieveSource|Release|4|CloseTrnLog()",
                     }));
}

TEST_F(TrnLog, OneLinePerOperation) {
  InitTrnLogEx("BtrieveSource", "MdbSource");
  const std::string t84 = expectedStatusText(84);
  struct Case {
    TrnLogRec rec;
    int memory;
    std::string line;
  };
  // The record's later fields show in the text: a count of 12 gives the Count=12 prefix, which a
  // zero count leaves out, a 1 in the fifth field gives InTransaction, and 0xFE in the last gives
  // Mode=254. A null file or source becomes Unknown.
  const Case cases[] = {
      {rec(5, "acct.btr", 0), 0,
       "BtrieveSource|btrvfile|120|OutTransaction|$0|4|"
       "Op=5,Error=0,Mode=0,File=acct.btr,ErrText=No description"},
      {{5, "acct.btr", 84, 0, 1, "btrvfile", 7, 0, 0xFE},
       0,
       "BtrieveSource|btrvfile|7|InTransaction|$84|1|"
       "Op=5,Error=84,Mode=254,File=acct.btr,ErrText=" +
           t84},
      {rec(12, nullptr, 4), 0,
       "BtrieveSource|btrvfile|120|OutTransaction|$4|4|"
       "Op=12,Error=4,Mode=0,File=Unknown,ErrText=" +
           expectedStatusText(4)},
      {rec(6, "a", -10), 0,
       "BtrieveSource|btrvfile|120|OutTransaction|$-10|3|"
       "Op=6,Error=-10,Mode=0,File=a,ErrText=" +
           expectedStatusText(-10)},
      {{6, "m", 9, 12, 0, nullptr, 0, 1, 2},
       1,
       "MdbSource|Unknown|0|OutTransaction|$9|4|"
       "Count=12,Op=6,Error=9,Mode=2,File=m,ErrText=" +
           expectedStatusText(9) + ", User abort"},
      {{6, "m", 0, 0, 0, "mdb", 3, 1, 0},
       1,
       "MdbSource|mdb|3|OutTransaction|$0|4|Op=6,Error=0,Mode=0,File=m,ErrText=No description, "
       "User abort"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Memory 0 sends the line to the first channel and 1 to the second.
    trnLogOpEx(&c.rec, c.memory);
    EXPECT_EQ(lastLine(), c.line);
  }
  const TrnLogRec r = rec(1, "x", 3);
  trnLogOp(&r);
  EXPECT_EQ(lastLine(),
            "BtrieveSource|btrvfile|120|OutTransaction|$3|1|"
            "Op=1,Error=3,Mode=0,File=x,ErrText=" +
                expectedStatusText(3));
}

TEST_F(TrnLog, LevelOfEachStatus) {
  InitTrnLog("BtrieveSource");
  struct Case {
    int level;
    std::vector<int32_t> statuses;
  };
  const Case cases[] = {
      {4, {0, 4, 9}},
      {2, {6, 7, 8, 21, 22, 23, 24, 58, 61, 82}},
      {1, {1,  2,  3,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 30,
           35, 38, 44, 46, 54, 56, 59, 78, 80, 81, 84, 85, 94, 95}},
      {3, {5, 10, 26, 57, 60, 79, 83, 96, 1001, 3030, -1, -7, -14, 66}},
  };
  for (const auto& c : cases)
    for (int32_t status : c.statuses) {
      SCOPED_TRACE(status);
      const TrnLogRec r = rec(2, "f", status);
      trnLogOp(&r);
      // The bars on both sides pin the whole number: status 1 wants "|$1|1|", which a line for
      // status 11 does not contain.
      const std::string want = "|$" + std::to_string(status) + "|" + std::to_string(c.level) + "|";
      EXPECT_NE(lastLine().find(want), std::string::npos) << lastLine();
    }
}

TEST_F(TrnLog, TransactionBoundaries) {
  InitTrnLog("BtrieveSource");
  trnLogBeginTransaction();
  trnLogEndTransaction(0);
  // The argument picks the line, 0 for EndTransaction and 1 for AbortTransaction. This second end
  // has no begin of its own and is still logged.
  trnLogEndTransaction(1);
  const auto all = lines();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()),
            (std::vector<std::string>{
                "BtrieveSource|Unknown|0|InTransaction|BeginTransaction|1|Begin Transaction",
                "BtrieveSource|Unknown|0|InTransaction|EndTransaction|1|End Transaction",
                "BtrieveSource|Unknown|0|InTransaction|AbortTransaction|1|Abort Transaction",
            }));
}

TEST_F(TrnLog, NothingWhileClosed) {
  const TrnLogRec r = rec(5, "f", 0);
  trnLogOp(&r);
  trnLogOpEx(&r, 1);
  trnLogBeginTransaction();
  trnLogEndTransaction(1);
  EXPECT_TRUE(lines().empty());
  // Only the record-manager channel open: memory lines and null records
  // write nothing.
  InitTrnLog("BtrieveSource");
  trnLogOpEx(&r, 1);
  trnLogOp(nullptr);
  trnLogOpEx(nullptr, 1);
  // The one line is Init.
  EXPECT_EQ(lines().size(), 1u);
  CloseTrnLog();
  trnLogOp(&r);
  EXPECT_EQ(lines().size(), 2u);  // the Release line only
}

}  // namespace
