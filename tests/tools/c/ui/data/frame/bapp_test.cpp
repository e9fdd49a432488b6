// bappInit and bappDone against the real record manager: the settings and
// the SQL mode, the operation log's channels, the dictionary manager's
// reference, and the end that aborts, notifies, closes and stops.
#include "appsvc/bapp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "btrv/dict/dict.h"
#include "intfile.h"
#include "kttest.h"
#include "tracelines.h"
#include "ui/data/frame/bappframe.h"

namespace {

// Each test runs bappInit with settings from a temporary directory, looks at the process-wide
// state it left, and then checks what bappDone undoes or keeps. The request settings, the SQL flag
// and the operation handlers are globals, so SetUp saves or registers them and TearDown puts them
// back. The evidence comes from the global accessors, the trace log, and this vector, which the
// handler fills with operation and client pairs in the order they arrive.
std::vector<std::pair<int32_t, int32_t>> notified;

void recordOp(int32_t op, int32_t client, intptr_t) { notified.emplace_back(op, client); }

class BappFrame : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    setenv("KTCNFG", dir.path().c_str(), 1);
    setenv("KTTRACE_DOUBLE_LOG", dir.file("trace.log").c_str(), 1);
    setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
    saved = *btrvReqSettings();
    notified.clear();
    // Registering for client -1 still delivers the calls of client 0, as the last test's expected
    // list shows.
    ASSERT_EQ(btrvAddOpHandler(recordOp, -1, 0), 0);
  }
  void TearDown() override {
    btrvDelOpHandler(recordOp, -1, 0);
    *btrvReqSettings() = saved;
    // bappDone leaves the flag set, so without this line the SQL mode would carry over into later
    // tests.
    bappSqlMode = false;
    unsetenv("KTCNFG");
    unsetenv("KTTRACE_DOUBLE_LOG");
    unsetenv("KTTRACE_DOUBLE_ANALISE");
  }
  // The "Init" and "Release" lines of the log.
  std::vector<std::string> frameLines() const {
    std::vector<std::string> out;
    for (const std::string& line : traceLines(dir.file("trace.log")))
      if (line.find("|Init|") != std::string::npos || line.find("|Release|") != std::string::npos)
        out.push_back(line);
    return out;
  }
  kttest::TempDir dir;
  BtrvReqSettings saved;
};

TEST_F(BappFrame, StartsWithTheSettingsTheLogAndTheDictionary) {
  kttest::writeFile(dir.file("ktreq.ini"), "REPCOUNT=7\n");
  ASSERT_EQ(bappInit(), 0);
  EXPECT_EQ(btrvReqSettings()->repCount, 7);
  EXPECT_FALSE(bappSqlMode);
  // The frame holds the dictionary manager's first reference.
  EXPECT_EQ(dictInit(), 2);
  // Gives back the test's own reference, so that the next bappDone drops the last one and a
  // further dictDone finds nothing to release.
  EXPECT_EQ(dictDone(), 0);
  bappDone();
  EXPECT_EQ(dictDone(), -1) << "the frame's reference was the last";
  EXPECT_EQ(frameLines(), (std::vector<std::string>{
                              "BtrieveSource|trnlog|0|BtrieveSource|Init|4|InitTrnLogEx()",
                              "MdbSource|trnlog|0|MdbSource|Init|4|InitTrnLogEx()",
                              "BtrieveSource|trnlog|0|BtrieveSource|Release|4|CloseTrnLog()",
                              "MdbSource|trnlog|0|MdbSource|Release|4|CloseTrnLog()",
                          }));
}

TEST_F(BappFrame, RequestType4IsTheSqlMode) {
  kttest::writeFile(dir.file("ktreq.ini"), "REQTYPE=4\n");
  ASSERT_EQ(bappInit(), 0);
  EXPECT_TRUE(bappSqlMode);
  bappDone();
  EXPECT_TRUE(bappSqlMode) << "never cleared";
}

TEST_F(BappFrame, EndsByAbortingNotifyingClosingAndStopping) {
  ASSERT_EQ(bappInit(), 0);
  const std::string path = dir.file("k.btr");
  ASSERT_EQ(createIntFile(path, 8), 0);
  BtrvFile* file = nullptr;
  ASSERT_EQ(btrvOpen(&file, path.c_str(), 0, 8, 4, 0, nullptr, nullptr, nullptr, nullptr), 0);
  // The transaction is left open on purpose, so that bappDone has one to abort and an open file to
  // close.
  ASSERT_EQ(btrvBeginTran(0), 0);
  std::memcpy(file->data, "\1\0\0\0abcd", 8);
  file->dataLen = 8;
  ASSERT_EQ(btrvDoOp(file, 2), 0);
  bappDone();
  EXPECT_EQ(*btrvInTransactionPtr(), 0);
  // 19 is the begin above and 21 the abort sent by bappDone; 25 follows with client -1. The
  // insert, operation 2, does not reach the handler.
  EXPECT_EQ(notified, (std::vector<std::pair<int32_t, int32_t>>{{19, 0}, {21, 0}, {25, -1}}));
  EXPECT_EQ(btrvFirstOpenFile(), nullptr);
  EXPECT_EQ(shell(path, "select count(*) from rec"), "0\n") << "the insert was rolled back";
}

}  // namespace
