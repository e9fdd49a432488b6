// Transactions and operation handlers over the recording requester: the
// codes a begin sends, the lock bias it leaves, and who is told.
#include "btrv/btrvtrn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "filelayer.h"

namespace {

// Shared by the handlers and the tests; a test that makes several checks clears it in between, and
// TearDown clears it for the next test.
std::vector<std::string> told;
// Records a notice as op/client/user, so "19/0/1" is operation 19 for client 0, told to the
// handler registered with user value 1.
void noteOp(int32_t op, int32_t client, intptr_t user) {
  told.push_back(std::to_string(op) + "/" + std::to_string(client) + "/" + std::to_string(user));
}

class BtrvTransactions : public BtrvFileLayer {
 protected:
  void TearDown() override {
    // Handlers outlive the fixture, so they are removed until both deletions find nothing. The
    // second deletion is tried only when the first fails, and the loop ends when neither has a
    // match.
    while (btrvDelOpHandler(noteOp, -1, 1) == 0 || btrvDelOpHandler(noteOp, -1, 2) == 0) {
    }
    told.clear();
    *btrvInTransactionPtr() = 0;
    // Some tests end with a transaction still open; without these resets its flag and bias would
    // change the operation codes the next test sends.
    btrvStatus()->lockBias = 0;
    BtrvFileLayer::TearDown();
  }
};

TEST_F(BtrvTransactions, BeginSendsItsCodeAndLeavesTheLockBias) {
  BtrvFile* file = open();
  struct Case {
    int32_t mode;
    int32_t noConcurrent;
    std::string begin;
    int32_t lockBias;
    std::string read;
  };
  // A begin sends 19 plus the mode. Mode 1400 gives 1019 and keeps the 400 as a bias, so read 6
  // goes out as 406. With noConcurrentTrn set the 1000 is dropped: 419 is sent and no bias stays.
  // Mode 300 sends 319, also without a bias, because the lock part is carried over to later
  // operations only by a concurrent begin.
  const Case cases[] = {
      {1400, 0, "op=1019 keynum=0", 400, "op=406 keynum=0"},
      {1400, 1, "op=419 keynum=0", 0, "op=6 keynum=0"},
      {1000, 0, "op=1019 keynum=0", 0, "op=6 keynum=0"},
      {1300, 0, "op=1019 keynum=0", 300, "op=306 keynum=0"},
      {300, 0, "op=319 keynum=0", 0, "op=6 keynum=0"},
      {0, 0, "op=19 keynum=0", 0, "op=6 keynum=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    btrvReqSettings()->noConcurrentTrn = c.noConcurrent;
    // Seeded with a name so that the empty string expected after the begin proves it was cleared.
    btrvSetFailName("old");
    EXPECT_EQ(btrvBeginTran(c.mode), 0);
    EXPECT_EQ(sent().back(), c.begin);
    EXPECT_NE(lastCall().find("keylen=0 key= datalen=0"), std::string::npos) << lastCall();
    EXPECT_EQ(*btrvInTransactionPtr(), 1);
    EXPECT_EQ(btrvStatus()->lockBias, c.lockBias);
    // The last operation is kept as the bare 19, without the lock or concurrency part that was
    // sent.
    EXPECT_EQ(*btrvLastOpPtr(), 19);
    EXPECT_STREQ(btrvFailNameBuf(), "");
    EXPECT_EQ(btrvDoOp(file, 6), 0);
    EXPECT_EQ(sent().back(), c.read);
    EXPECT_EQ(btrvEndTran(), 0);
    EXPECT_EQ(*btrvInTransactionPtr(), 0);
    // The same read again after the end: the bias must be gone, or later reads would still take
    // locks.
    EXPECT_EQ(btrvDoOp(file, 6), 0);
    EXPECT_EQ(sent().back(), "op=6 keynum=0");
  }
}

TEST_F(BtrvTransactions, EachBoundaryIsLoggedAndTold) {
  btrvAddOpHandler(noteOp, -1, 1);
  int32_t code = 0;
  const uint16_t slot = btrvAllocClient("s", &code);
  // The slot makes the request go out with a client id, logged as BTRCALLID, and mode 1200 sends
  // 1019 like the other concurrent modes.
  EXPECT_EQ(btrvBeginTransaction(1200, slot), 0);
  EXPECT_NE(lastCall().find("BTRCALLID op=1019"), std::string::npos) << lastCall();
  EXPECT_EQ(btrvEndTransaction(slot), 0);
  EXPECT_EQ(btrvBeginTran(0), 0);
  EXPECT_EQ(btrvAbortTran(), 0);
  const std::string s = std::to_string(slot);
  // Calls without a slot are told as client 0; the handler was registered for -1 and so hears both
  // kinds.
  EXPECT_EQ(told,
            (std::vector<std::string>{"19/" + s + "/1", "20/" + s + "/1", "19/0/1", "21/0/1"}));
  std::vector<std::string> boundaries;
  // Keeps the transaction lines of the log, cut down to the text after their last bar.
  for (const std::string& line : log())
    if (line.find("Transaction|1|") != std::string::npos)
      boundaries.push_back(line.substr(line.rfind('|') + 1));
  EXPECT_EQ(boundaries, (std::vector<std::string>{"Begin Transaction", "End Transaction",
                                                  "Begin Transaction", "Abort Transaction"}));
}

// The end fails with 2; the abort that follows answers as scripted.
int32_t abortAnswer = 0;
// Runs ahead of the real request: a nonzero return becomes the status of the call, and 0 lets it
// go through. So operation 20 fails with 2, and 21 follows abortAnswer.
int32_t failTheEnd(BtrvOp op, void*, void*, uint32_t*, void*, int32_t, int32_t,
                   const BtrvClientId*) {
  return op == 20 ? 2 : op == 21 ? abortAnswer : 0;
}

TEST_F(BtrvTransactions, AFailingEndAbortsAndAnswersItsOwnStatus) {
  btrvAddOpHandler(noteOp, -1, 1);
  ASSERT_EQ(btrvBeginTran(1400), 0);
  btrvSetPreHook(failTheEnd);
  abortAnswer = 0;
  EXPECT_EQ(btrvEndTran(), 2);
  // The abort ran after the failed end, yet the last status and operation still describe the end,
  // so a caller sees why it failed.
  EXPECT_EQ(*btrvLastStatusPtr(), 2);
  EXPECT_EQ(*btrvLastOpPtr(), 20);
  EXPECT_EQ(*btrvInTransactionPtr(), 0);  // the abort went through
  // The failed end is not told; handlers hear of the abort that took its place.
  EXPECT_EQ(told, (std::vector<std::string>{"19/0/1", "21/0/1"}));
  // An abort that fails leaves the transaction open.
  btrvSetPreHook(nullptr);
  ASSERT_EQ(btrvBeginTran(0), 0);
  btrvSetPreHook(failTheEnd);
  abortAnswer = 3;
  // The answer stays 2 although the inner abort failed with 3; that second failure shows in the
  // transaction flag, which remains 1.
  EXPECT_EQ(btrvEndTran(), 2);
  EXPECT_EQ(*btrvInTransactionPtr(), 1);
  EXPECT_EQ(btrvAbortTran(), 3);
  EXPECT_EQ(*btrvInTransactionPtr(), 1);
  EXPECT_NE(log().back().find("Op=21,Error=3"), std::string::npos) << log().back();
}

TEST_F(BtrvTransactions, AFailedBeginKeepsTheOpenTransactionsBias) {
  ASSERT_EQ(btrvBeginTran(1400), 0);
  // Scripts status 37 for the next request. Had the begin succeeded, mode 1200 would have replaced
  // the bias 400 with 200.
  answer("37");
  EXPECT_EQ(btrvBeginTran(1200), 37);
  EXPECT_EQ(*btrvInTransactionPtr(), 1);
  EXPECT_EQ(btrvStatus()->lockBias, 400);
  EXPECT_NE(log().back().find("Op=19,Error=37"), std::string::npos) << log().back();
}

// Notifies from inside a handler. If the inner notice were delivered, it would come back here with
// the operation raised by 100 again and again.
void nestedNotify(int32_t op, int32_t client, intptr_t user) {
  noteOp(op, client, user);
  btrvNotifyOp(op + 100, client);
}

TEST_F(BtrvTransactions, HandlersAreToldByClientInRegistrationOrder) {
  btrvNotifyOp(19, 1);  // nothing registered yet: nothing happens
  EXPECT_EQ(btrvAddOpHandler(noteOp, 3, 1), 0);
  EXPECT_EQ(btrvAddOpHandler(noteOp, 3, 1), 0);  // equal: not added again
  EXPECT_EQ(btrvAddOpHandler(noteOp, -1, 2), 0);
  // The low 16 bits of 0x10003 are 3, so this equals the first registration; the answer is 0 as
  // for a new one.
  EXPECT_EQ(btrvAddOpHandler(noteOp, 0x10003, 1), 0);  // client 3 as 16 bits: not again
  struct Case {
    int32_t op, client;
    std::vector<std::string> told;
  };
  // Client 4 reaches only the handler for -1, client 3 reaches both, and a notice for client -1
  // reaches both as well. 0x10003 is matched by its low 16 bits but handed on in full as 65539.
  const Case cases[] = {
      {19, 4, {"19/4/2"}},
      {20, 3, {"20/3/1", "20/3/2"}},
      {25, -1, {"25/-1/1", "25/-1/2"}},
      {21, 0x10003, {"21/65539/1", "21/65539/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    told.clear();
    btrvNotifyOp(c.op, c.client);
    EXPECT_EQ(told, c.told);
  }
  EXPECT_EQ(btrvDelOpHandler(noteOp, 3, 1), 0);
  // One deletion was enough, which confirms that the repeated registrations above were not stored.
  EXPECT_EQ(btrvDelOpHandler(noteOp, 3, 1), -1);
  told.clear();
  btrvNotifyOp(20, 3);
  EXPECT_EQ(told, (std::vector<std::string>{"20/3/2"}));
  EXPECT_EQ(btrvDelOpHandler(noteOp, -1, 2), 0);
  EXPECT_EQ(btrvAddOpHandler(nestedNotify, 5, 7), 0);
  told.clear();
  btrvNotifyOp(19, 5);
  EXPECT_EQ(told, (std::vector<std::string>{"19/5/7"}));  // the inner notice is dropped
  // TearDown removes noteOp registrations only, so this handler has to be deleted here.
  EXPECT_EQ(btrvDelOpHandler(nestedNotify, 5, 7), 0);
}

}  // namespace
