// The record-access core over the recording requester: what each operation
// sends, the lock bias it chooses, the error events, masks and error info,
// transactions and creation; and the console's error procedure.
#include "btrv/core/btcore.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btrv/btmsg.h"
#include "btrv/btrvreq.h"
#include "btrv/trnlog.h"
#include "console/msgbox.h"
#include "filelayer.h"
#include "kttest.h"
#include "sys/ktlhost.h"

namespace {

// The offsets are part of the structure's contract. Text starts at 12 and sqlMode at 92, which
// leaves 80 bytes: 79 characters and a terminator.
static_assert(offsetof(BtErrorInfo, code) == 4);
static_assert(offsetof(BtErrorInfo, op) == 8);
static_assert(offsetof(BtErrorInfo, text) == 12);
static_assert(offsetof(BtErrorInfo, sqlMode) == 92);

// The events a database reported, with the milliseconds of event 2.
struct Event {
  int32_t event;
  int32_t status;
  int32_t ms;
};
std::vector<Event> events;

// Notes the event and returns the status unchanged, so recording does not alter what the core
// answers. The time is -1 unless event 2 brought one.
int32_t countingProc(BtDatabase* db, int32_t event, void* data) {
  events.push_back({event, db->lastStatus, event == 2 && data ? *static_cast<int32_t*>(data) : -1});
  return db->lastStatus;
}

// What the host heard: the message, and for 112 the record's operation,
// file, source and line.
struct HostLine {
  int32_t code;
  int32_t op;
  std::string file;
  std::string source;
  int32_t line;
};
std::vector<HostLine> host;

// Copies the strings out of the record, so the tests can look at them after the call has returned.
// The answer is 0 for whatever message arrives.
intptr_t recordHost(int32_t code, void* data) {
  HostLine h{code, 0, "", "", 0};
  if (code == kKtlMsgOperation) {
    auto* rec = static_cast<TrnLogRec*>(data);
    h = {code, rec->op, rec->file, rec->source, rec->line};
  }
  host.push_back(h);
  return 0;
}

// A table made by hand: 8 fixed bytes, room for a tail, a 4-byte key.
struct HandTable {
  // The table points into this object's own arrays, so a HandTable has to stay where it was made
  // and must not be copied. A non-null blob is what marks the table as having a tail.
  explicit HandTable(BtDatabase* db, bool withBlob = false) {
    std::strcpy(t.name, "acct.dbt");
    t.record = record;
    t.key = key;
    t.recordSize = sizeof record;
    t.fixedLen = 8;
    t.dataLen = 8;
    t.keyLen = sizeof key;
    t.blob = withBlob ? &blob : nullptr;
    t.db = db;
  }
  BtTable t{};
  unsigned char record[64] = {};
  unsigned char key[4] = {};
  BtBlobState blob{};
};

// Gives each test a fresh database whose errors go to countingProc and whose host messages go to
// recordHost. The recordings are globals, so SetUp empties them.
class BtCoreGate : public BtrvFileLayer {
 protected:
  void SetUp() override {
    BtrvFileLayer::SetUp();
    btInitDatabase(&db);
    // Set after btInitDatabase, which prepares the structure first.
    db.errorProc = countingProc;
    events.clear();
    host.clear();
    ktlSetHostMessageHook(recordHost);
  }
  void TearDown() override {
    // The hook is process-wide and would otherwise stay in place for later tests.
    ktlSetHostMessageHook(nullptr);
    BtrvFileLayer::TearDown();
  }
  // The operation and key number of the latest call, or an empty text when nothing was sent.
  std::string sentLast() const { return sent().empty() ? "" : sent().back(); }

  BtDatabase db;
};

// With key -1 the four moves 6, 7, 12 and 13 are sent as 24, 35, 33 and 34, while 5 and 9 go out
// unchanged. The call carries key 0, but the table keeps its -1 for the next read. lastOp holds
// the operation that was sent.
TEST_F(BtCoreGate, KeyMinusOneStepsInPhysicalOrderWithKeyZero) {
  HandTable h(&db);
  h.t.keyNum = -1;
  const struct {
    BtrvOp asked, sent;
  } cases[] = {{6, 24}, {7, 35}, {12, 33}, {13, 34}, {5, 5}, {9, 9}};
  for (const auto& c : cases) {
    EXPECT_EQ(btGet(&h.t, c.asked, 0), 0);
    EXPECT_EQ(sentLast(), "op=" + std::to_string(c.sent) + " keynum=0") << c.asked;
    EXPECT_EQ(h.t.keyNum, -1);
    EXPECT_EQ(db.lastOp, c.asked == c.sent ? c.asked : c.sent);
  }
}

// Key numbers 119 and up, and -2, are answered with status 6 and one event 0 without reaching the
// requester. 118 is the highest number that passes.
TEST_F(BtCoreGate, KeyNumbersBeyondTheManagersLimitAnswer6WithoutACall) {
  HandTable h(&db);
  for (int32_t keyNum : {119, 128, 200, 255, -2}) {
    h.t.keyNum = keyNum;
    events.clear();
    EXPECT_EQ(btGet(&h.t, 5, 0), 6) << keyNum;
    EXPECT_EQ(db.lastStatus, 6);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, 0);
  }
  EXPECT_TRUE(calls().empty());
  h.t.keyNum = 118;
  EXPECT_EQ(btGet(&h.t, 5, 0), 0);
  EXPECT_EQ(sentLast(), "op=5 keynum=118");
}

// The lock bias is added to the operation. A bias from the caller wins, so 5 with 400 is sent as
// 405. Otherwise the transaction's 200 replaces the database's 100, giving 205, unless openMode or
// lockOverride is 1, which brings back 105.
TEST_F(BtCoreGate, AReadTakesTheLockBiasOfTheDatabaseOrOfItsTransaction) {
  const struct {
    int32_t dbBias, trnBias;
    uint8_t openMode, override;
    int32_t callerBias, sentOp;
  } cases[] = {
      {0, 0, 0, 0, 0, 5},       {100, 0, 0, 0, 0, 105},   {100, 200, 0, 0, 0, 205},
      {100, 200, 1, 0, 0, 105}, {100, 200, 0, 1, 0, 105}, {100, 200, 0, 0, 400, 405},
  };
  for (const auto& c : cases) {
    HandTable h(&db);
    db.lockBias = c.dbBias;
    // Set by hand, so the choice of bias is tested without beginning a transaction.
    db.trnLockBias = c.trnBias;
    db.lockOverride = c.override;
    h.t.openMode = c.openMode;
    EXPECT_EQ(btGet(&h.t, 5, c.callerBias), 0);
    EXPECT_EQ(sentLast(), "op=" + std::to_string(c.sentOp) + " keynum=0") << c.sentOp;
    // lastOp keeps the plain operation, without the bias.
    EXPECT_EQ(db.lastOp, 5);
  }
}

// The position travels in the first four bytes of the record, lowest byte first, so 0x01020304
// becomes 04 03 02 01.
TEST_F(BtCoreGate, GetDirectSendsTheSavedPositionAndPutsTheRecordBackWhenItFails) {
  HandTable h(&db);
  std::memcpy(h.record, "ABCDEFGH", 8);
  EXPECT_EQ(btGetDirect(&h.t, 0x01020304, 0), 0);
  EXPECT_EQ(h.t.savedPos, 0x01020304);
  EXPECT_EQ(std::memcmp(h.record, "\x04\x03\x02\x01", 4), 0);
  EXPECT_EQ(sentLast(), "op=23 keynum=0");
  std::memcpy(h.record, "ABCD", 4);
  answer("8");
  // A position of 0 leaves savedPos as it was. After the failing status 8 the record has its own
  // first bytes back, in place of the position written over them.
  EXPECT_EQ(btGetDirect(&h.t, 0, 0), 8);
  EXPECT_EQ(h.t.savedPos, 0x01020304);
  EXPECT_EQ(std::memcmp(h.record, "ABCD", 4), 0);
}

// Status 22 counts as success when the table has a tail and at least the 8 fixed bytes came back:
// lengths 8 and 40 pass, 4 does not. Without a tail 22 stays an error.
TEST_F(BtCoreGate, AShortBufferCountsAsReadForATableWithATail) {
  const struct {
    bool withBlob;
    const char* answer;
    int32_t status;
  } cases[] = {{true, "22,8", 0}, {true, "22,40", 0}, {true, "22,4", 22}, {false, "22,8", 22}};
  for (const auto& c : cases) {
    HandTable h(&db, c.withBlob);
    events.clear();
    answer(c.answer);
    EXPECT_EQ(btGet(&h.t, 12, 0), c.status) << c.answer;
    EXPECT_EQ(events.size(), c.status ? 1u : 0u);
    // A table with a tail asks for its fixed 8 bytes, a plain one for the whole 64-byte record.
    EXPECT_NE(lastCall().find(c.withBlob ? "datalen=8" : "datalen=64"), std::string::npos)
        << lastCall();
  }
}

// For a plain table the third argument is added to the fixed length, so 8 and 5 give 13. With -1
// the table's dataLen is sent as it stands, here 30.
TEST_F(BtCoreGate, WritesFollowTheTailAndLengthRules) {
  HandTable plain(&db), tailed(&db, true);
  plain.t.keyNum = 3;
  EXPECT_EQ(btWrite(&plain.t, 3, 5), 0);
  EXPECT_EQ(sentLast(), "op=3 keynum=3");
  EXPECT_NE(lastCall().find("datalen=13"), std::string::npos) << lastCall();
  plain.t.dataLen = 30;
  EXPECT_EQ(btWrite(&plain.t, 2, -1), 0);
  EXPECT_NE(lastCall().find("datalen=30"), std::string::npos) << lastCall();
  // noCurrencyChange makes the insert go out with key 0 in place of the table's 3, and the table's
  // own keyNum is left alone.
  db.noCurrencyChange = 1;
  EXPECT_EQ(btWrite(&plain.t, 2, 0), 0);
  EXPECT_EQ(sentLast(), "op=2 keynum=0");
  EXPECT_EQ(plain.t.keyNum, 3);
  db.noCurrencyChange = 0;
  // With a tail: an update writes only the fixed part, an insert a fresh header.
  EXPECT_EQ(btWrite(&tailed.t, 3, 100), 0);
  // The update of a table with a tail is sent as operation 53. Its data length is 24, so the tail
  // length of 100 does not enter into it.
  EXPECT_EQ(sentLast(), "op=53 keynum=0");
  EXPECT_NE(lastCall().find("datalen=24"), std::string::npos) << lastCall();
  EXPECT_EQ(db.lastOp, 53);
  // The filler bytes prove that the insert writes the header itself: 14 bytes after the 8 fixed
  // ones, which makes 22, beginning with 1 and followed by 13 zeros.
  std::memset(tailed.record + 8, 0xEE, 14);
  EXPECT_EQ(btWrite(&tailed.t, 2, 100), 0);
  EXPECT_EQ(sentLast(), "op=2 keynum=0");
  EXPECT_NE(lastCall().find("datalen=22"), std::string::npos) << lastCall();
  EXPECT_EQ(tailed.record[8], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tailed.record) + 9, 13), std::string(13, '\0'));
}

TEST_F(BtCoreGate, UnlockPositionDeleteAndOwnerSendWhatTheyShould) {
  HandTable h(&db);
  // Key -1 sends the position as 4 bytes of data; key -2 sends no data, so the 7 goes unused
  // there.
  EXPECT_EQ(btUnlock(&h.t, -1, 7), 0);
  EXPECT_EQ(sentLast(), "op=27 keynum=-1");
  EXPECT_NE(lastCall().find("datalen=4"), std::string::npos);
  EXPECT_EQ(btUnlock(&h.t, -2, 7), 0);
  EXPECT_EQ(sentLast(), "op=27 keynum=-2");
  EXPECT_NE(lastCall().find("datalen=0"), std::string::npos);
  EXPECT_EQ(btDelete(&h.t), 0);
  EXPECT_EQ(sentLast(), "op=4 keynum=0");
  std::memcpy(h.record, "ABCD", 4);
  // Starts at -1, so the expected 0 must have been stored by the call.
  int32_t position = -1;
  EXPECT_EQ(btGetPosition(&h.t, &position), 0);
  EXPECT_EQ(sentLast(), "op=22 keynum=0");
  EXPECT_EQ(position, 0);
  EXPECT_EQ(std::memcmp(h.record, "ABCD", 4), 0);  // the record stays
  // The owner name of nine characters is cut to eight and a terminator, which is why both lengths
  // are 9. The same bytes go out as key and as data.
  EXPECT_EQ(btSetOwner(&h.t, "secret123"), 0);
  EXPECT_NE(lastCall().find("op=29 keynum=1 keylen=9 key=736563726574313200 datalen=9"),
            std::string::npos)
      << lastCall();
  // The owner name must not show up in what the host is told.
  for (const HostLine& line : host) EXPECT_EQ(line.file.find("secret"), std::string::npos);
  // In SQL mode setting an owner succeeds without a call to the requester.
  db.sqlMode = 1;
  const size_t before = calls().size();
  EXPECT_EQ(btSetOwner(&h.t, "x"), 0);
  EXPECT_EQ(calls().size(), before);
  for (BtTable* none : {static_cast<BtTable*>(nullptr)}) {
    // A null table answers status 3 to a read and a delete, while closing it counts as done.
    EXPECT_EQ(btGet(none, 5, 0), 3);
    EXPECT_EQ(btDelete(none), 3);
    EXPECT_EQ(btCloseTableFile(none), 0);
  }
}

// opRepCount is the total number of tries, not of repeats: with 3, statuses 84 and 85 lead to
// three calls with two waits between them. Status 78 is not a lock status and is sent once
// whatever the count.
TEST_F(BtCoreGate, LockStatusesAreTriedAgainAfterEvent2) {
  HandTable h(&db);
  btrvReqSettings()->opSleepTime = 40;
  const struct {
    int32_t repCount;
    const char* status;
    size_t sentCalls, retryEvents;
  } cases[] = {{1, "85", 1, 0}, {3, "85", 3, 2}, {3, "84", 3, 2}, {3, "78", 1, 0}};
  for (const auto& c : cases) {
    btrvReqSettings()->opRepCount = c.repCount;
    events.clear();
    const size_t before = calls().size();
    // The prepared answer holds for the repeated calls too, so the last try fails like the first.
    answer(c.status);
    EXPECT_EQ(btGet(&h.t, 5, 0), std::stoi(c.status));
    EXPECT_EQ(calls().size() - before, c.sentCalls) << c.status;
    // One event 2 comes before each repeat, and a single event 0 reports the final failure.
    ASSERT_EQ(events.size(), c.retryEvents + 1);
    for (size_t i = 0; i < c.retryEvents; ++i) {
      EXPECT_EQ(events[i].event, 2);
      EXPECT_EQ(events[i].ms, 40);
    }
    EXPECT_EQ(events.back().event, 0);
  }
}

// A masked status is still returned and still fills errorInfo; what the mask holds back is the
// call of the error procedure.
TEST_F(BtCoreGate, MaskedStatusesAndTheReportFlagKeepEventsFromTheProcedure) {
  HandTable h(&db);
  EXPECT_TRUE(btErrorDialogOff(&db, 5));
  EXPECT_FALSE(btErrorDialogOff(nullptr, 5));
  EXPECT_TRUE(btErrorDialogOff(&db, 201));  // ignored: never masked
  answer("5");
  EXPECT_EQ(btGet(&h.t, 5, 0), 5);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(db.errorInfo.kind, 1);
  EXPECT_EQ(db.errorInfo.code, 5);
  EXPECT_EQ(db.errorInfo.op, 5);
  EXPECT_STREQ(db.errorInfo.text, "acct.dbt");
  answer("201");
  EXPECT_EQ(btGet(&h.t, 6, 0), 201);
  // Status 201 comes through although its mask was asked for above, since it cannot be masked.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(btErrorDialogOn(&db, 5));
  answer("5");
  EXPECT_EQ(btGet(&h.t, 5, 0), 5);
  EXPECT_EQ(events.size(), 2u);
  btErrorDialogOff(&db, 5);
  btErrorDialogAllOn(&db);
  EXPECT_FALSE(btMaskTestDb(&db, 5));
  // With reportErrors at 0 the procedure is not called even for a status that no mask can hold
  // back.
  db.reportErrors = 0;
  answer("201");
  EXPECT_EQ(btGet(&h.t, 5, 0), 201);
  EXPECT_EQ(events.size(), 2u);
  BtStatusMask mask;
  btMaskClear(&mask);
  // 0 and 200 are the two ends of the range set here. A negative status tests as not masked.
  btMaskSet(&mask, 200);
  btMaskSet(&mask, 0);
  EXPECT_TRUE(btMaskTest(&mask, 200));
  EXPECT_TRUE(btMaskTest(&mask, 0));
  EXPECT_FALSE(btMaskTest(&mask, 199));
  EXPECT_FALSE(btMaskTest(&mask, -1));
}

// Each event has its own error code and status: event 5, for instance, stores code 2 and sets
// status 12. The text is cut to the 79 characters that fit, which the name of 120 checks.
TEST_F(BtCoreGate, OtherEventsFillTheErrorInfoAndTheDefaultProcedureSetsTheStatus) {
  HandTable h(&db);
  const std::string longName(120, 'n');
  const struct {
    int32_t event;
    const char* data;
    int32_t code, status;
  } cases[] = {{3, "BtOpenFileEx", 1, -1},
               {5, "missing.dbt", 2, 12},
               {6, "Field ID: 7", 4, -3},
               {7, longName.c_str(), 3, -3}};
  db.errorProc = btDefaultErrorProc;
  db.sqlMode = 1;
  for (const auto& c : cases) {
    // Reset before each event, so the status found afterwards comes from the error procedure.
    db.lastStatus = 0;
    EXPECT_EQ(btReportError(&db, c.event, const_cast<char*>(c.data)), c.status);
    EXPECT_EQ(db.lastStatus, c.status);
    // Kind is 0 for these events; a failed operation, reported by event 0, stores kind 1.
    EXPECT_EQ(db.errorInfo.kind, 0);
    EXPECT_EQ(db.errorInfo.code, c.code);
    EXPECT_EQ(std::string(db.errorInfo.text), std::string(c.data).substr(0, 79));
    EXPECT_EQ(db.errorInfo.sqlMode, 1);
  }
  // Event 4 passes a mismatch record in place of a text. Its kind picks the wording, and among
  // these three keyNum appears only in that of kind 3.
  BtMismatch m{};
  m.table = &h.t;
  const struct {
    int32_t kind;
    const char* text;
  } kinds[] = {{1, "Bad buffer length in acct.dbt"},
               {5, "Bad key buffer length in acct.dbt"},
               {3, "Bad key 2 in acct.dbt"}};
  m.keyNum = 2;
  for (const auto& k : kinds) {
    m.kind = k.kind;
    db.lastStatus = 0;
    EXPECT_EQ(btReportError(&db, 4, &m), -2);
    EXPECT_EQ(db.errorInfo.code, 5);
    EXPECT_STREQ(db.errorInfo.text, k.text);
  }
  // Event 1 makes 0 a lock status; event 0 of status 0 does nothing.
  db.lastStatus = 0;
  EXPECT_EQ(btReportError(&db, 1, nullptr), 85);
  db.lastStatus = 0;
  // A marker value: event 0 with status 0 must leave the error info untouched.
  db.errorInfo.code = 99;
  EXPECT_EQ(btReportError(&db, 0, nullptr), 0);
  EXPECT_EQ(db.errorInfo.code, 99);
  int32_t ms = 15;
  btReportError(&db, 2, &ms);
  btReportError(&db, 2, nullptr);
  // Event 2 sleeps for the time it is given, and for 500 when there is none.
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{15, 500}));
  EXPECT_EQ(btReportError(nullptr, 0, nullptr), 0);
  // table and op begin with other values, so the later call must overwrite both, the table with
  // null.
  BtTable* table = &h.t;
  int32_t op = 7;
  EXPECT_EQ(btGetLastError(nullptr, &table, &op), 0);
  db.current = nullptr;
  db.lastOp = 20;
  db.lastStatus = 85;
  EXPECT_EQ(btGetLastError(&db, &table, &op), 85);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(op, 20);
}

// The mode is added to operation 19, and its part above 1000 becomes the lock bias of later reads.
// Mode 1200 sends 1019 and leaves bias 200, so the read of 5 goes out as 205. With noConcurrentTrn
// set the 1000 is dropped and the rest stays in the operation: 1200 sends 219, and the bias is 0.
TEST_F(BtCoreGate, ConcurrentTransactionsFollowDsblcntrn) {
  const struct {
    int32_t noConcurrent, mode;
    const char* sentOp;
    int32_t bias;
  } cases[] = {{0, 1200, "op=1019", 200},
               {1, 1200, "op=219", 0},
               {0, 1000, "op=1019", 0},
               {0, 0, "op=19", 0},
               {1, 4, "op=23", 0}};
  for (const auto& c : cases) {
    btrvReqSettings()->noConcurrentTrn = c.noConcurrent;
    HandTable h(&db);
    host.clear();
    EXPECT_EQ(btBeginTransaction(&db, c.mode), 0);
    EXPECT_EQ(sentLast(), std::string(c.sentOp) + " keynum=0") << c.mode;
    EXPECT_EQ(db.trnDepth, 1);
    EXPECT_EQ(db.trnLockBias, c.bias);
    // lastOp is the plain 19, without what the mode added.
    EXPECT_EQ(db.lastOp, 19);
    EXPECT_EQ(db.current, nullptr);
    EXPECT_EQ(btGet(&h.t, 5, 0), 0);
    EXPECT_EQ(sentLast(), "op=" + std::to_string(5 + c.bias) + " keynum=0");
    EXPECT_EQ(btEndTransaction(&db), 0);
    EXPECT_EQ(sentLast(), "op=20 keynum=0");
    EXPECT_EQ(db.trnDepth, 0);
    EXPECT_EQ(db.trnLockBias, 0);
    // The five messages in order are the begin operation, the begin notice, the read, the end
    // operation and the end notice.
    ASSERT_EQ(host.size(), 5u);
    EXPECT_EQ(host[1].code, kKtlMsgBeginTrn);
    EXPECT_EQ(host[2].op, 5);
    EXPECT_EQ(host[2].file, "acct.dbt");
    EXPECT_EQ(host[2].source, "bt");
    EXPECT_GT(host[2].line, 0);
    EXPECT_EQ(host[4].code, kKtlMsgEndTrn);
  }
  EXPECT_EQ(btBeginTransaction(nullptr, 0), -1);
  EXPECT_EQ(btEndTransaction(nullptr), -1);
  EXPECT_EQ(btAbortTransaction(nullptr), -1);
}

// A pre-hook that answers -7 to operation 20 and lets the others through with 0.
int32_t endAborts(BtrvOp op, void*, void*, uint32_t*, void*, int32_t, int32_t,
                  const BtrvClientId*) {
  return op == 20 ? -7 : 0;
}

// When the end is answered with -7, the core sends the abort, operation 21, itself and still
// returns -7. The depth goes from 2 to 1, since the end and its abort count as one step.
TEST_F(BtCoreGate, AnEndAnsweredMinus7AbortsAndTheDepthDropsOnce) {
  ASSERT_EQ(btBeginTransaction(&db, 1200), 0);
  ASSERT_EQ(btBeginTransaction(&db, 0), 0);
  EXPECT_EQ(db.trnDepth, 2);
  btSetPreHook(endAborts);
  EXPECT_EQ(btEndTransaction(&db), -7);
  EXPECT_EQ(sentLast(), "op=21 keynum=0");
  EXPECT_EQ(db.trnDepth, 1);
  EXPECT_EQ(db.lastOp, 21);
  // The host hears the end, then the abort.
  host.erase(host.begin(), host.end() - 4);
  EXPECT_EQ(host[0].op, 20);
  EXPECT_EQ(host[1].code, kKtlMsgEndTrn);
  EXPECT_EQ(host[2].op, 21);
  EXPECT_EQ(host[3].code, kKtlMsgAbortTrn);
  // A failed begin changes neither depth nor bias.
  btSetPreHook(nullptr);
  answer("37");
  // Mode 1300 would bring a bias of its own, but the bias stays 0 because the begin failed.
  EXPECT_EQ(btBeginTransaction(&db, 1300), 37);
  EXPECT_EQ(db.trnDepth, 1);
  EXPECT_EQ(db.trnLockBias, 0);
  EXPECT_EQ(events.back().event, 0);
  EXPECT_EQ(db.errorInfo.op, 19);
}

// With a database the file is created under its client id, through BTRCALLID; standalone creation
// uses BTRCALL, which carries none. The key length counts the terminator, so the 12 characters of
// the first name give 13.
TEST_F(BtCoreGate, CreationWithTheDatabasesClientOrStandalone) {
  char fileDef[32] = {};
  const uint16_t slot = btrvAllocClient("t", nullptr);
  db.slot = slot;
  ASSERT_EQ(btrvMakeClientId(&db.clientId, slot), 0);
  EXPECT_EQ(btCreateTableFile(&db, "btrv:new.dbt", fileDef, sizeof fileDef), 0);
  EXPECT_NE(
      lastCall().find("BTRCALLID op=14 keynum=0 keylen=13 key=\"btrv:new.dbt\" datalen=32 id=" +
                      idOfSlot(slot)),
      std::string::npos)
      << lastCall();
  EXPECT_EQ(db.lastOp, 14);
  db.sqlMode = 1;
  const size_t before = calls().size();
  // Creating a file in SQL mode fails with -1 before anything is sent.
  EXPECT_EQ(btCreateTableFile(&db, "btrv:new.dbt", fileDef, sizeof fileDef), -1);
  EXPECT_EQ(db.lastStatus, -1);
  EXPECT_EQ(calls().size(), before);
  BtTable shaped{};
  std::strcpy(shaped.name, "btrv:alone.dbt");
  uint32_t len = sizeof fileDef;
  answer("59");
  EXPECT_EQ(btCreateFileStandalone(&shaped, fileDef, &len), 59);
  EXPECT_NE(lastCall().find("BTRCALL op=14 keynum=0 keylen=15 key=\"btrv:alone.dbt\""),
            std::string::npos)
      << lastCall();
}

// "acct" is found in the data directory with .dbt added. Opening takes two calls, operation 0 to
// open and 15 to read the file's status.
TEST_F(BtCoreGate, OpenSendsOwnerAndNameAndAGoodCloseKeepsTheLastError) {
  kttest::writeFile(dir.file("acct.dbt"), "");
  db.dataDir = dir.path().c_str();
  BtTable* t = BtOpenFileEx(&db, sizeof(BtTable), "acct", "pw", -2, false, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->name), dir.file("acct.dbt"));
  EXPECT_EQ(db.current, t);
  // The mode is kept in one unsigned byte, so -2 reads back as 254, while the call itself carries
  // -2.
  EXPECT_EQ(t->openMode, 254);
  const std::vector<std::string> all = calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].find("op=0 keynum=-2 keylen=" +
                        std::to_string(t->name ? std::strlen(t->name) + 1 : 0)),
            std::string::npos)
      << all[0];
  // The owner travels as data: two characters and a terminator.
  EXPECT_NE(all[0].find("datalen=3"), std::string::npos) << all[0];
  EXPECT_NE(all[1].find("op=15 "), std::string::npos) << all[1];
  answer("8");
  EXPECT_EQ(btGet(t, 5, 0), 8);
  answer("0");
  EXPECT_EQ(btCloseTableFile(t), 0);
  // The successful close leaves status 8 and operation 5 of the failed read in place, so the
  // caller can still ask what went wrong.
  EXPECT_EQ(db.lastStatus, 8);
  EXPECT_EQ(db.lastOp, 5);
  EXPECT_EQ(db.current, nullptr);
  // The stat fails: the file is closed again and the status kept.
  answer("0");
  // The hook fails operation 15 alone. The close, operation 1, still goes out, yet lastStatus and
  // lastOp describe the failed status call.
  btSetPreHook([](BtrvOp op, void*, void*, uint32_t*, void*, int32_t, int32_t,
                  const BtrvClientId*) { return op == 15 ? 46 : 0; });
  EXPECT_EQ(btOpenTableFile(&db, "acct", nullptr, 0), nullptr);
  EXPECT_EQ(db.lastStatus, 46);
  EXPECT_EQ(db.lastOp, 15);
  EXPECT_NE(lastCall().find("op=1 "), std::string::npos) << lastCall();
  EXPECT_EQ(BtOpenFileEx(nullptr, 0, "acct", nullptr, 0, false, nullptr), nullptr);
}

intptr_t hostHasEveryFile(int32_t code, void*) { return code == kKtlMsgFileExists; }

// The host claims that the file exists, so the refusal comes from the length of the name and not
// from a missing file.
TEST_F(BtCoreGate, AFoundNameLongerThanTheNameFieldAnswers11WithoutACall) {
  ktlSetHostMessageHook(hostHasEveryFile);
  const std::string name = "/" + std::string(PATH_MAX, 'n') + ".dbt";
  EXPECT_EQ(btOpenTableFile(&db, name.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(db.lastStatus, 11);
  EXPECT_TRUE(calls().empty());
  // The longest name that fits: a slash, PATH_MAX - 6 letters, four characters of extension and
  // the terminator make exactly PATH_MAX.
  const std::string fits = "/" + std::string(PATH_MAX - 6, 'n');
  char out[PATH_MAX];
  EXPECT_EQ(btDbtName(out, name.c_str(), nullptr, 0), 0);
  EXPECT_EQ(btDbtName(out, fits.c_str(), nullptr, 0), 1);
  EXPECT_EQ(std::string(out), fits + ".dbt");
}

// An allocator that fails from its n-th request on.
int allocationsLeft = 0;
// Hands out zeroed memory while the count lasts. The count keeps falling below 0, so requests go
// on failing until a test sets it again.
void* failingAlloc(size_t bytes) { return allocationsLeft-- > 0 ? std::calloc(1, bytes) : nullptr; }

// With no allocation allowed the status step fails before its call, so an open and a close are
// sent. With one allowed the status call is made and the table's own allocation fails, which gives
// three calls. Either way the file is closed and errorInfo names the routine.
TEST_F(BtCoreGate, AllocationFailuresRaiseEvent3AndCloseTheFile) {
  kttest::writeFile(dir.file("acct.dbt"), "");
  db.dataDir = dir.path().c_str();
  db.alloc = failingAlloc;
  const struct {
    int allocations;
    const char* routine;
  } cases[] = {{0, "BtStatus"}, {1, "BtOpenFileEx"}};
  for (const auto& c : cases) {
    allocationsLeft = c.allocations;
    events.clear();
    const size_t before = calls().size();
    EXPECT_EQ(btOpenTableFile(&db, "acct", nullptr, 0), nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, 3);
    EXPECT_EQ(db.lastStatus, -1);
    EXPECT_EQ(db.errorInfo.code, 1);
    EXPECT_STREQ(db.errorInfo.text, c.routine);
    EXPECT_EQ(db.current, nullptr);
    const std::vector<std::string> all = calls();
    EXPECT_NE(all.back().find("op=1 "), std::string::npos) << all.back();
    EXPECT_EQ(all.size() - before, c.allocations ? 3u : 2u);  // open, [stat,] close
  }
}

// The console's error procedure, with the message boxes recorded.
std::vector<std::string> boxes;
int outOfMemory = 0;
// Keeps the text of each box instead of showing it, so the test runs without a console.
int recordBox(int, const char* text) {
  boxes.push_back(text);
  return 27;
}
void recordOutOfMemory() { ++outOfMemory; }
int answerNo(const char*, int, int, int) { return 0; }

// Calls the console procedure directly, with lastStatus and lastOp set by hand, and checks what
// reaches the box, sleep and memory hooks.
TEST_F(BtCoreGate, TheConsoleProcedureShowsEachEventItsWay) {
  msgSetBoxHook(recordBox);
  uiSetOutOfMemoryHook(recordOutOfMemory);
  msgSetAskHook(answerNo);
  boxes.clear();
  outOfMemory = 0;
  HandTable h(&db);
  db.current = &h.t;
  db.lastStatus = 4;
  db.lastOp = 5;
  EXPECT_EQ(btConsoleErrorProc(&db, 0, nullptr), 4);
  // The number in brackets is the operation from lastOp, not the status.
  EXPECT_EQ(boxes.back().rfind("BTRV(5): ", 0), 0u) << boxes.back();
  EXPECT_NE(boxes.back().find(" in acct.dbt"), std::string::npos);
  // With the ask hook answering 0, event 1 ends in -1.
  EXPECT_EQ(btConsoleErrorProc(&db, 1, nullptr), -1);
  int32_t ms = 25;
  EXPECT_EQ(btConsoleErrorProc(&db, 2, &ms), 0);
  EXPECT_EQ(btConsoleErrorProc(&db, 2, nullptr), 0);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{25, 500}));
  // Running out of memory goes to its own hook and answers -1.
  EXPECT_EQ(btConsoleErrorProc(&db, 3, const_cast<char*>("BtStatus")), -1);
  EXPECT_EQ(outOfMemory, 1);
  const size_t shown = boxes.size();
  EXPECT_EQ(btConsoleErrorProc(&db, 5, const_cast<char*>("x.dbt")), 0);
  EXPECT_EQ(btConsoleErrorProc(&db, 9, nullptr), 0);
  // Events 5 and 9 answer 0 without showing a box.
  EXPECT_EQ(boxes.size(), shown);
  EXPECT_EQ(btConsoleErrorProc(&db, 6, const_cast<char*>("AMOUNT")), 0);
  EXPECT_EQ(boxes.back(), "Bad type used for bind field AMOUNT");
  EXPECT_EQ(btConsoleErrorProc(&db, 7, const_cast<char*>("NAME")), 0);
  EXPECT_EQ(boxes.back(), "Field NAME not found");
  // The mismatch texts by kind.
  const auto oem = [](const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); };
  // Kinds 2 and 8 share one text, which names the key number; the two length texts leave it out.
  const struct {
    int32_t kind;
    std::string text;
  } kinds[] = {
      {1, oem("Несоответствие длины буфера в словаре и файле|acct.dbt")},
      {5, oem("Несоответствие длины буфера ключа в словаре и файле|acct.dbt")},
      {2, oem("Неверный ключ 3 в|acct.dbt")},
      {8, oem("Неверный ключ 3 в|acct.dbt")},
  };
  BtMismatch m{};
  m.table = &h.t;
  m.keyNum = 3;
  for (const auto& k : kinds) {
    m.kind = k.kind;
    EXPECT_EQ(btConsoleErrorProc(&db, 4, &m), 0);
    EXPECT_EQ(boxes.back(), k.text) << k.kind;
  }
  const size_t before = boxes.size();
  // A kind without a text, like a null record, shows no box.
  m.kind = 9;
  btDictMismatchMessage(&m);
  btDictMismatchMessage(nullptr);
  EXPECT_EQ(boxes.size(), before);
  // These hooks belong to the process and not to the database, so they are taken out again before
  // the next test.
  msgSetBoxHook(nullptr);
  uiSetOutOfMemoryHook(nullptr);
  msgSetAskHook(nullptr);
}

}  // namespace
