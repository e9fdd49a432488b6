// The transaction runner over the recording requester: what it sends to
// begin, commit and abort, its retries of a busy file, its log records,
// what it reports and what it leaves behind after an exception.
#include "ui/data/frame/trnrun.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "console/msgbox.h"
#include "filelayer.h"
#include "files/fssysname.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/help/uisilent.h"

namespace {

// The tests judge trnRun by the begin, end and abort operations it sends to a requester that
// records them. The scripted procedure makes one read per attempt, with a status chosen by the
// test, and notes the lock bias and retry count it finds. Hooks collect message boxes and
// record-layer errors separately, so a test can tell which way a failure was reported. The fixture
// puts hooks and transaction state back, since they are global.
std::string oem(const std::string& utf8) { return fsUtf8ToCp(utf8, cpKtOem); }

// What a procedure does on each attempt: the status its read answers, and
// its own answer.
struct Script {
  BtrvFile* file = nullptr;
  int32_t readStatus = 0;
  int32_t answer = 0;
  bool raise = false;
  int calls = 0;
  // This and retriesSeen start at -1, which no test expects, so a procedure that never ran cannot
  // pass for one that saw 0.
  int32_t lockBias = -1;
  int32_t retriesSeen = -1;
};

int32_t scripted(void* data) {
  Script& s = *static_cast<Script*>(data);
  ++s.calls;
  s.lockBias = btrvStatus()->lockBias;
  s.retriesSeen = *btrvTrnRetryCountPtr();
  // The status is set for this one read and removed right after, so the begin before it and the
  // end or abort after it still succeed.
  if (s.readStatus) setenv("KTBTRV_RECORDER_ANSWER", std::to_string(s.readStatus).c_str(), 1);
  btrvDoOp(s.file, 5);
  unsetenv("KTBTRV_RECORDER_ANSWER");
  if (s.raise) throw std::runtime_error("procedure failed");
  return s.answer;
}

std::vector<std::string> boxes;
int takeBox(int, const char* text) {
  boxes.push_back(text);
  return 27;
}
std::vector<std::string> errors;
int takeError(int32_t, const char* message) {
  errors.push_back(message);
  return 1;
}

class TrnRun : public BtrvFileLayer {
 protected:
  void SetUp() override {
    BtrvFileLayer::SetUp();
    boxes.clear();
    errors.clear();
    boxBefore_ = msgSetBoxHook(takeBox);
    btrvSetShowErrorHook(takeError);
    silentBefore_ = uiSetSilent(1);
    script.file = open();
  }
  void TearDown() override {
    uiSetSilent(silentBefore_);
    btrvSetShowErrorHook(nullptr);
    msgSetBoxHook(boxBefore_);
    *btrvInTransactionPtr() = 0;
    btrvStatus()->lockBias = 0;
    BtrvFileLayer::TearDown();
  }
  // The transaction calls sent since the open: begin 19 + mode or 1019,
  // end 20, abort 21.
  std::vector<int> boundaries() const {
    std::vector<int> out;
    for (const std::string& s : sent()) {
      int op = std::stoi(s.substr(3));
      // The remainder test catches every begin, such as 319, 419 and 1019, while the procedure's
      // read, operation 5, is dropped.
      if (op % 100 == 19 || op == 20 || op == 21) out.push_back(op);
    }
    return out;
  }
  // The runner's own log records.
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    for (const std::string& line : log())
      if (line.find("|c\\trn|104|") != std::string::npos) out.push_back(line);
    return out;
  }

  // The retry settings, and a read that answers the busy status every time.
  void busy(int32_t status, int32_t repCount, int32_t sleepTime, int32_t randomTime) {
    BtrvReqSettings* s = btrvReqSettings();
    s->repCount = repCount;
    s->sleepTime = sleepTime;
    s->randomTime = randomTime;
    script.readStatus = status;
  }

  Script script;
  MsgBoxFn boxBefore_ = nullptr;
  int silentBefore_ = 0;
};

TEST_F(TrnRun, CommitsOrAbortsByTheAnswerAndTheStatus) {
  const std::string trnError = oem("Ошибка в транзакции");
  struct Case {
    const char* what;
    int32_t readStatus;
    int32_t answer;
    // A nonzero answer of the procedure wins over the status, so 7 over status 4 gives 7, while 0
    // over status 4 gives 4. The transaction is committed only when both are 0.
    int32_t result;
    int finish;  // 20 end, 21 abort
    bool error;  // the record layer's error message shown
  } cases[] = {
      {"done", 0, 0, 0, 20, false},
      {"the procedure declines", 0, 5, 5, 21, false},
      {"answers 0 over a failed read", 4, 0, 4, 21, true},
      {"declines after a failed read", 4, 7, 7, 21, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    // The record of sent calls grows from case to case, so only the entries past this count belong
    // to the current run.
    const size_t before = boundaries().size();
    script.readStatus = c.readStatus;
    script.answer = c.answer;
    EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), c.result);
    const std::vector<int> all = boundaries();
    const std::vector<int> sentNow(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(sentNow, (std::vector<int>{419, c.finish}));
    EXPECT_EQ(*btrvInTransactionPtr(), 0);
    EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    if (c.error && !errors.empty()) {
      // rfind with position 0 can match only at the start, so the message has to begin with this
      // text.
      EXPECT_EQ(errors[0].rfind(trnError, 0), 0u) << errors[0];
    }
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TrnRun, LockModeFollowsConcurrencyAndLockType) {
  struct Case {
    int32_t concurrency;
    int32_t waitLock;
    int begin;
    // With concurrency 0 the lock type goes into the begin itself, 19 + 400 or, with waitLock, 19
    // + 300, and the bias stays 0. A positive concurrency begins with 1019 and puts the 300 or 400
    // into the bias. A negative one also begins with 1019 but leaves the bias at 0.
    int32_t lockBias;  // inside the transaction
  } cases[] = {
      {0, 0, 419, 0}, {0, 1, 319, 0}, {1, 1, 1019, 300}, {5, 0, 1019, 400}, {-1, 1, 1019, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.concurrency);
    btrvReqSettings()->waitLock = c.waitLock;
    script.readStatus = 0;
    EXPECT_EQ(trnRun(scripted, &script, nullptr, c.concurrency), 0);
    const std::vector<int> all = boundaries();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], c.begin);
    EXPECT_EQ(script.lockBias, c.lockBias);
  }
}

TEST_F(TrnRun, BusyFileIsRetriedThenCancelled) {
  // repCount is the number of attempts, not of repeats: 3 gives three calls with two pauses of 200
  // between them and none after the last.
  busy(84, 3, 200, 0);
  EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), 84);
  EXPECT_EQ(script.calls, 3);
  // The retry count starts at 0, so the third attempt sees 2, while the log records count from 1.
  EXPECT_EQ(script.retriesSeen, 2);
  EXPECT_EQ(*btrvTrnRetryCountPtr(), 0);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{200, 200}));
  // Each attempt is aborted before the next begin, so no transaction is held during a pause.
  EXPECT_EQ(boundaries(), (std::vector<int>{419, 21, 419, 21, 419, 21}));
  const std::vector<std::string> logged = records();
  ASSERT_EQ(logged.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(logged[i].find("Count=" + std::to_string(i + 1) + ",Op=5,Error=84"),
              std::string::npos)
        << logged[i];
    EXPECT_NE(logged[i].find("|InTransaction|"), std::string::npos) << logged[i];
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{oem("Транзакция отменена")}));
  // Giving up on a busy file is reported by the message box alone, without the record layer's
  // error.
  EXPECT_TRUE(errors.empty());
}

TEST_F(TrnRun, PauseAddsTheRandomPartWithinItsRange) {
  busy(78, 40, 100, 50);
  EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), 78);
  // 40 attempts have 39 pauses between them. Each is 100 plus a random part from 0 to 49.
  ASSERT_EQ(sleeps.size(), 39u);
  for (uint32_t ms : sleeps) {
    EXPECT_GE(ms, 100u);
    EXPECT_LT(ms, 150u);
  }
}

TEST_F(TrnRun, CountOfNoneStillEnds) {
  for (int32_t count : {0, -2}) {
    SCOPED_TRACE(count);
    btrvReqSettings()->repCount = count;
    script.calls = 0;
    script.readStatus = 85;
    EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), 85);
    // A count of zero or less still gives the procedure one attempt, with no pause after it.
    EXPECT_EQ(script.calls, 1);
  }
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(TrnRun, FailedBeginRunsNothing) {
  answer("37");
  EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), 37);
  unsetenv("KTBTRV_RECORDER_ANSWER");
  EXPECT_EQ(script.calls, 0);
  // The failed begin was sent but opened nothing, so no end or abort may follow it.
  EXPECT_EQ(boundaries(), (std::vector<int>{419}));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(records().empty());
}

TEST_F(TrnRun, ExceptionAbortsAndPassesOn) {
  script.raise = true;
  *btrvTrnRetryCountPtr() = 0;
  EXPECT_THROW(trnRun(scripted, &script, nullptr, 0), std::runtime_error);
  // One begin and one abort: an exception is not retried.
  EXPECT_EQ(boundaries(), (std::vector<int>{419, 21}));
  EXPECT_EQ(*btrvInTransactionPtr(), 0);
  EXPECT_EQ(*btrvTrnRetryCountPtr(), 0);
}

TEST_F(TrnRun, ManagerCallsWithoutAManager) {
  EXPECT_EQ(trnMgrBegin(400), 37);
  EXPECT_EQ(trnMgrCommit(), 36);
  EXPECT_EQ(trnMgrAbort(), 36);
  btrvSetUseTrnMgr(1);
  // With the manager switched on but not bound, trnRun returns its 37 and does not fall back to
  // the requester, so nothing is sent.
  EXPECT_EQ(trnRun(scripted, &script, nullptr, 0), 37);
  // TearDown does not reset this switch, so the test has to do it.
  btrvSetUseTrnMgr(0);
  EXPECT_EQ(script.calls, 0);
  EXPECT_TRUE(boundaries().empty());
}

}  // namespace
