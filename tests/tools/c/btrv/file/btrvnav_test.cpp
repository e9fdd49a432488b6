// The file layer over libktbtrv.so: navigation with filters, ranges, the
// reverse flag and breaks against the sqlite3 shell's key order; lock
// retries and the optimistic re-read between two client slots of this
// process; statuses of two threads at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/trnlog.h"
#include "console/toolssleep.h"
#include "console/waitind.h"
#include "intfile.h"
#include "kttest.h"
#include "layerscope.h"

namespace {

// Records of 8 bytes: an INTEGER key, then 4 bytes of payload.
const int32_t kValues[] = {5, -3, 300, 70000, 12, 7, -8, 1};

// The payload lies behind the 4-byte key and carries no terminator, so the string is built from
// exactly four bytes.
std::string payloadOf(const BtrvFile* file) {
  return std::string(static_cast<const char*>(file->data) + 4, 4);
}

// A callback returns nonzero to reject the record in the buffer. Comparing the remainder with 0
// also catches negative keys: -3 % 2 is -1, which a comparison with 1 would miss.
int rejectOdd(BtrvFile* file) { return valueOf(file) % 2 != 0; }
int rejectAll(BtrvFile*) { return 1; }
int rejectMarked(BtrvFile* file) { return payloadOf(file) == "XXXX"; }
// The range [0, 300] held in key buffers 2 and 3.
int outsideRange(BtrvFile* file) {
  // The bounds are read from the handle at each call, so a test moves the range by rewriting key2
  // and key3. Both ends belong to it: 0 and 300 pass, -3 and 70000 are rejected.
  int32_t low, high;
  std::memcpy(&low, file->key2, 4);
  std::memcpy(&high, file->key3, 4);
  return valueOf(file) < low || valueOf(file) > high;
}

// Gives each test a fresh file with the eight records of kValues and one open handle on slot 0.
// The helpers wrap the raw Btrieve operation numbers: 2 inserts, 3 updates, 5 gets by key, 6 and 7
// step forward and back, 12 and 13 read the first and the last record.
class BtrvNav : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    // The scope is created before the first file call and dropped after the clients have stopped,
    // so it encloses everything a test does.
    scope.emplace(dir.file("trace.log"));
    path = dir.file("k.btr");
    ASSERT_EQ(createIntFile(path, 8), 0);
    file = open();
    ASSERT_NE(file, nullptr);
    // The insert order matters: the record at position n holds kValues[n - 1], and shellOrder()
    // turns positions back into values on that basis.
    for (int32_t v : kValues) ASSERT_EQ(insert(file, v, "okay"), 0);
  }
  void TearDown() override {
    // The hook comes off first, so that the calls that close files and stop clients no longer run
    // through it.
    btrvSetPostHook(nullptr);
    btrvCloseAll();
    btrvStopAllClients();
    scope.reset();
  }

  BtrvFile* open(uint16_t slot = 0, BtrvFileTest filter = nullptr,
                 BtrvFileTest rangeLimit = nullptr) {
    BtrvFile* f = nullptr;
    // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value. After a failed open the caller still gets whatever the pointer holds.
    EXPECT_EQ(btrvOpenEx(&f, slot, path.c_str(), 0, 64, 4, 0, filter, rangeLimit, nullptr, nullptr),
              0);
    return f;
  }
  // Builds the record in the handle's own buffer, with the key in little-endian order. dataLen is
  // set on each call, because a read before may have left another length there.
  static int32_t insert(BtrvFile* f, int32_t v, const char* payload) {
    std::memcpy(f->data, le32(uint32_t(v)).data(), 4);
    std::memcpy(static_cast<char*>(f->data) + 4, payload, 4);
    f->dataLen = 8;
    return btrvDoOp(f, 2);
  }
  // Reads the record of the value and writes it back with a new payload.
  static int32_t rewrite(BtrvFile* f, int32_t v, const char* payload) {
    // An update works on the current record, so the read must come first. If it fails, its status
    // is returned and nothing is written.
    if (int32_t st = getEqual(f, v); st != 0) return st;
    std::memcpy(static_cast<char*>(f->data) + 4, payload, 4);
    f->dataLen = 8;
    return btrvDoOp(f, 3);
  }
  // Has the layer store the current position in savedPos and returns it. 0 stands for failure,
  // which is why callers check for a nonzero result before they rely on it.
  static int32_t position(BtrvFile* f) { return btrvGetPos(f) == 0 ? f->savedPos : 0; }

  // The values met walking with first, then next, and the status that
  // ended the walk.
  static std::vector<int32_t> walk(BtrvFile* f, BtrvOp first, BtrvOp next, int32_t* end) {
    std::vector<int32_t> out;
    int32_t st = btrvGet(f, first);
    // The value is taken before the next read overwrites the buffer. Any nonzero status ends the
    // loop, not just the end of the file, so callers have to check *end for 9.
    for (; st == 0; st = btrvGet(f, next)) out.push_back(valueOf(f));
    *end = st;
    return out;
  }
  // The key order as the sqlite3 shell reads it, as values.
  std::vector<int32_t> shellOrder() const {
    std::vector<int32_t> values;
    std::istringstream in(shell(path, "select pos from k0 order by kb, seq"));
    // Positions count from 1, hence the - 1. This holds while the file contains just the records
    // SetUp inserted; after further inserts the index could run past kValues.
    for (int pos; in >> pos;) values.push_back(kValues[pos - 1]);
    return values;
  }
  size_t logLines(const std::string& part) const {
    size_t n = 0;
    // Counts the lines that contain the part, so a line with two occurrences adds one.
    for (const std::string& line : scope->log())
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
  uint16_t slot() {
    int32_t code = 0;
    return btrvAllocClient("t", &code);
  }
  // For operations that concern the client slot and no file, such as beginning (1019) or aborting
  // (21) a transaction; a zeroed position block and empty buffers are therefore enough.
  static int32_t clientCall(BtrvOp op, uint16_t slot) {
    uint8_t pos[128] = {};
    uint32_t len = 0;
    return btrvCall(op, pos, nullptr, &len, nullptr, 0, 0, slot);
  }

  kttest::TempDir dir;
  std::string path;
  BtrvFile* file = nullptr;
  std::optional<LayerScope> scope;
};

TEST_F(BtrvNav, InsertsGoToTheFileTheShellReads) {
  EXPECT_EQ(shell(path, "select count(*) from rec"), "8\n");
  int32_t end = 0;
  EXPECT_EQ(walk(file, 12, 6, &end), shellOrder());
  EXPECT_EQ(end, 9);
}

TEST_F(BtrvNav, FilterAndRangeWalkTheShellsOrder) {
  const std::vector<int32_t> all = shellOrder();
  auto keep = [&](auto pred) {
    std::vector<int32_t> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), pred);
    return out;
  };
  auto reversedOf = [](std::vector<int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  // The expected lists filter the shell's order with the callbacks' conditions inverted, since
  // these keep what the callbacks reject. Even values are -8, 12, 300 and 70000; the range holds
  // 1, 5, 7, 12 and 300; both together leave 12 and 300.
  const auto even = keep([](int32_t v) { return v % 2 == 0; });
  const auto inRange = keep([](int32_t v) { return v >= 0 && v <= 300; });
  const auto evenInRange = keep([](int32_t v) { return v >= 0 && v <= 300 && v % 2 == 0; });
  std::memcpy(file->key2, le32(0).data(), 4);
  std::memcpy(file->key3, le32(300).data(), 4);
  struct Case {
    BtrvFileTest filter;
    BtrvFileTest rangeLimit;
    uint8_t reverse;
    BtrvOp first, next;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {rejectOdd, nullptr, 0, 12, 6, even},
      {rejectOdd, nullptr, 0, 13, 7, reversedOf(even)},
      {rejectOdd, nullptr, 1, 12, 6, reversedOf(even)},
      {nullptr, nullptr, 1, 12, 6, reversedOf(all)},
      {nullptr, outsideRange, 0, 12, 6, inRange},
      {nullptr, outsideRange, 0, 13, 7, reversedOf(inRange)},
      {nullptr, outsideRange, 1, 13, 7, inRange},
      {rejectOdd, outsideRange, 0, 12, 6, evenInRange},
      {rejectOdd, outsideRange, 0, 13, 7, reversedOf(evenInRange)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + (c.filter ? " filter" : "") +
                 (c.rangeLimit ? " range" : "") + (c.reverse ? " reverse" : ""));
    // The callbacks and the flag are swapped on the open handle. Each walk begins with a first or
    // last read, so the position left by the case before has no influence.
    file->filter = c.filter;
    file->rangeLimit = c.rangeLimit;
    file->reverseFlag = c.reverse;
    int32_t end = 0;
    EXPECT_EQ(walk(file, c.first, c.next, &end), c.values);
    // With a range the walk has to report 9 as well, although the file goes on: stepping up from
    // 300 meets 70000, which lies outside.
    EXPECT_EQ(end, 9);
    EXPECT_EQ(*btrvLastStatusPtr(), 9);
    EXPECT_STREQ(btrvLastFileName(), path.c_str());
  }
}

TEST_F(BtrvNav, ReverseGetFirstReadsTheLastByKey) {
  // The flag swaps both ends: 12 now delivers the highest key and 13 the lowest.
  file->reverseFlag = 1;
  ASSERT_EQ(btrvGet(file, 12), 0);
  EXPECT_EQ(valueOf(file), shellOrder().back());
  ASSERT_EQ(btrvGet(file, 13), 0);
  EXPECT_EQ(valueOf(file), shellOrder().front());
}

TEST_F(BtrvNav, ARecordBeyondTheRangeEndsGetEqualWithNotFound) {
  std::memcpy(file->key2, le32(0).data(), 4);
  std::memcpy(file->key3, le32(300).data(), 4);
  file->rangeLimit = outsideRange;
  EXPECT_EQ(getEqual(file, 70000), 4);
  EXPECT_EQ(getEqual(file, 12), 0);
  EXPECT_EQ(getEqual(file, -8, 9), 9);  // any other read ends as at the end of the file
  file->rangeLimit = nullptr;
  // With a filter, status 0 does not mean that the key asked for was found: asked for 7, the read
  // delivers 12. Callers that need the exact key must compare it.
  file->filter = rejectOdd;
  EXPECT_EQ(getEqual(file, 7), 0);  // skipped to the next even record by key
  EXPECT_EQ(valueOf(file), 12);
}

// The wait hooks are plain function pointers without a context argument, so what they record has
// to live in globals that the test clears before each case.
std::vector<std::string> waits;
void noteBegin(int timeout, const char* text, int flag) {
  waits.push_back("begin " + std::to_string(timeout) + (text ? " text " : " null ") +
                  std::to_string(flag));
}
void noteEnd() { waits.push_back("end"); }
int breaks = 0;
// Asks for a break on the third call alone. The counter must be reset before each case, or it
// would already stand beyond 3 and the skip would run to the end.
int breakOnThird() { return ++breaks == 3; }

TEST_F(BtrvNav, ABreakEndsTheSkipUnderOneWaitIndication) {
  waitSetBeginHook(noteBegin);
  waitSetEndHook(noteEnd);
  file->filter = rejectAll;
  struct Case {
    BtrvOp op;
    BtrvBreakFn breakFn;
    int32_t status;
    int breaksAsked;
    std::string begin;
  };
  // A broken skip gives -10 for first and next, but 4 for a get equal, the same as a key not
  // found. Without a break function the skip runs through the file to 9, and the begin hook gets
  // the flag 1 in place of 0.
  const Case cases[] = {
      {12, breakOnThird, -10, 3, "begin 2000 null 0"},
      {6, breakOnThird, -10, 3, "begin 2000 null 0"},
      {5, breakOnThird, 4, 3, "begin 2000 null 0"},
      {12, nullptr, 9, 0, "begin 2000 null 1"},
      {13, nullptr, 9, 0, "begin 2000 null 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // The filter is off while the record 5 is read, or this read would itself be skipped. It
    // leaves a position, which the next operation of the second case needs to start from.
    file->filter = nullptr;
    ASSERT_EQ(getEqual(file, 5), 0);
    file->filter = rejectAll;
    waits.clear();
    breaks = 0;
    EXPECT_EQ(btrvGetRecord(file, c.op, c.breakFn), c.status);
    EXPECT_EQ(breaks, c.breaksAsked);
    // One begin and one end are expected however many records are rejected, even for the cases
    // that skip all eight.
    EXPECT_EQ(waits, (std::vector<std::string>{c.begin, "end"}));
    EXPECT_EQ(*btrvLastStatusPtr(), c.status);
  }
  // A base without a follow-up read cannot step over a rejected record.
  waits.clear();
  // 55 is get equal with the bias 50, which reads the key without the record. rejectAll is still
  // set from the last case, so the read would have to skip; it fails with -1 before a wait begins.
  EXPECT_EQ(getEqual(file, 5, 55), -1);
  EXPECT_TRUE(waits.empty());
}

TEST_F(BtrvNav, AReadPastTheEndGoesBackToTheSavedRecord) {
  ASSERT_EQ(btrvGet(file, 13), 0);
  const int32_t last = valueOf(file);
  const int32_t at = position(file);
  ASSERT_NE(at, 0);
  EXPECT_EQ(btrvGet(file, 6), 9);
  EXPECT_EQ(valueOf(file), last);
  EXPECT_EQ(file->savedPos, at);
  // Going back to the saved record takes a read of its own, which must not show in the status: the
  // caller still sees its operation 6 and the 9.
  EXPECT_EQ(*btrvLastOpPtr(), 6);
  EXPECT_EQ(*btrvLastStatusPtr(), 9);
  // Not found: back as well, and on to the next record from there.
  EXPECT_EQ(getEqual(file, 5), 0);
  // Saving the position of 5 is what the failed search for 6 falls back on. Both the buffer and
  // the currency return, so the next step delivers 7.
  ASSERT_NE(position(file), 0);
  EXPECT_EQ(getEqual(file, 6), 4);
  EXPECT_EQ(valueOf(file), 5);
  EXPECT_EQ(btrvGet(file, 6), 0);
  EXPECT_EQ(valueOf(file), 7);
}

TEST_F(BtrvNav, ALockedRecordIsTriedAsOftenAsConfigured) {
  const uint16_t a = slot(), b = slot();
  BtrvFile* fa = open(a);
  BtrvFile* fb = open(b);
  ASSERT_EQ(getEqual(fa, 300, 205), 0);  // single lock, no wait
  // The count is the total of tries, not of repeats: 3 gives three calls with status 84 and two
  // sleeps of 15 between them, with none after the last try.
  btrvReqSettings()->opRepCount = 3;
  btrvReqSettings()->opSleepTime = 15;
  const size_t before = logLines("|btrvfile|");
  EXPECT_EQ(getEqual(fb, 300, 205), 84);
  EXPECT_EQ(logLines("|btrvfile|") - before, 3u);
  EXPECT_EQ(logLines("|$84|1|Op=5,Error=84"), 3u);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{15, 15}));
  EXPECT_STREQ(btrvLastFileName(), path.c_str());
  ASSERT_EQ(getEqual(fa, 5, 205), 0);  // the next locking read frees 300
  EXPECT_EQ(getEqual(fb, 300, 205), 0);
}

// Between the optimistic read of one slot and its locked re-read, the
// other slot writes.
struct Interference {
  // Describes one write by the other slot: after the operation op on the position block pos, the
  // record with the key value is removed or marked. done starts as true, so a default object does
  // nothing.
  const void* pos = nullptr;
  BtrvOp op = 0;
  BtrvFile* other = nullptr;
  int32_t value = 0;
  bool remove = false;
  bool done = true;
};
Interference interference;

int32_t interfere(int32_t, BtrvOp op, void* pos, void*, uint32_t*, void*, int32_t, int32_t,
                  const BtrvClientId*) {
  Interference& i = interference;
  if (i.done || pos != i.pos || op != i.op) return 0;
  // Set before the write, so it happens once: when the first slot repeats the operation on the
  // same position block, the hook returns at once.
  i.done = true;
  BtrvFile* f = i.other;
  std::memcpy(f->key, le32(uint32_t(i.value)).data(), 4);
  // The read gives the other slot the currency that the delete or update below works on.
  EXPECT_EQ(btrvGetOp(f, 5), 0);
  if (i.remove) {
    EXPECT_EQ(btrvDoOp(f, 4), 0);
  } else {
    std::memcpy(static_cast<char*>(f->data) + 4, "XXXX", 4);
    f->dataLen = 8;
    EXPECT_EQ(btrvDoOp(f, 3), 0);
  }
  return 0;
}

// Slot a is in a concurrent transaction with optimistic locking on, and its handle rejects records
// marked "XXXX". Slot b reads without a filter, makes the changes and then probes with locking
// reads which records slot a holds.
class BtrvOptLock : public BtrvNav {
 protected:
  void SetUp() override {
    BtrvNav::SetUp();
    a = slot();
    b = slot();
    fa = open(a, rejectMarked);
    fb = open(b);
    btrvReqSettings()->optLock = 1;
    // The transaction is begun by a raw call, so the layer's own in-transaction flag is set by
    // hand next to it. TearDown undoes both before the base class closes the files.
    ASSERT_EQ(clientCall(1019, a), 0);
    *btrvInTransactionPtr() = 1;
    btrvSetPostHook(interfere);
  }
  void TearDown() override {
    interference = {};
    clientCall(21, a);
    *btrvInTransactionPtr() = 0;
    BtrvNav::TearDown();
  }
  // The operation is given without its lock bias: a request for 205 first runs as a plain 5, and
  // that is the call after which the other slot writes.
  void interfereAfter(BtrvOp op, int32_t value, bool remove) {
    interference = {fa->pos, op, fb, value, remove, false};
  }
  uint16_t a = 0, b = 0;
  BtrvFile* fa = nullptr;
  BtrvFile* fb = nullptr;
};

TEST_F(BtrvOptLock, AChangedRecordIsFilteredAgainAndTheNextOneLocked) {
  // The first read sees 300 with "okay" and accepts it. Then the other slot marks it, the locked
  // re-read finds "XXXX" and the filter rejects it, so the step moves on to 70000. The probes show
  // that 70000 is locked and 300 is free.
  interfereAfter(5, 300, false);
  EXPECT_EQ(getEqual(fa, 300, 205), 0);
  EXPECT_TRUE(interference.done);
  EXPECT_EQ(valueOf(fa), 70000);  // 300 is now rejected
  EXPECT_EQ(getEqual(fb, 70000, 205), 84);
  EXPECT_EQ(getEqual(fb, 300, 205), 0);
}

TEST_F(BtrvOptLock, AReadWithoutBiasIsNotReadAgain) {
  interfereAfter(5, 300, false);
  EXPECT_EQ(getEqual(fa, 300, 5), 0);
  EXPECT_EQ(valueOf(fa), 300);
  EXPECT_EQ(payloadOf(fa), "okay");  // the version read before the change
  EXPECT_EQ(getEqual(fb, 300, 205), 0);
}

TEST_F(BtrvOptLock, ARecordGoneBeforeItsReReadStartsTheStepAgain) {
  // The step from 5 first meets 7, which the other slot deletes before the locked re-read. The
  // step then starts over from 5, not from the lost record, and ends on 12 with the lock held.
  ASSERT_EQ(getEqual(fa, 5), 0);
  interfereAfter(6, 7, true);  // 7 follows 5 by key
  EXPECT_EQ(btrvGet(fa, 206), 0);
  EXPECT_TRUE(interference.done);
  EXPECT_EQ(valueOf(fa), 12);
  EXPECT_EQ(getEqual(fb, 12, 205), 84);
}

TEST_F(BtrvOptLock, ACheckedGetDirectOfAChangedRecordGives80) {
  ASSERT_EQ(getEqual(fa, 12), 0);
  ASSERT_NE(position(fa), 0);
  EXPECT_EQ(rewrite(fb, 12, "XXXX"), 0);
  EXPECT_EQ(btrvGetDirectChecked(fa), 80);
  EXPECT_EQ(*btrvLastOpPtr(), 23);
  EXPECT_EQ(*btrvLastStatusPtr(), 80);
  EXPECT_STREQ(btrvLastFileName(), path.c_str());
  // Writing the old payload back makes the check pass again, so it goes by the content of the
  // record and not by whether it was written in between.
  EXPECT_EQ(rewrite(fb, 12, "okay"), 0);
  EXPECT_EQ(btrvGetDirectChecked(fa), 0);
}

TEST_F(BtrvNav, TheOwnerGoesCutToEightCharacters) {
  ASSERT_EQ(btrvClose(&file), 0);
  BtrvFile* f = nullptr;
  ASSERT_EQ(btrvOpen(&f, path.c_str(), 0, 16, 16, 0, nullptr, nullptr, nullptr, nullptr), 0);
  // Nine bytes take the terminator along. Operation 29 expects the owner name in both the data and
  // the key buffer.
  std::memcpy(f->data, "abcdefgh", 9);
  std::memcpy(f->key, "abcdefgh", 9);
  f->dataLen = 9;
  ASSERT_EQ(btrvDoOp(f, 29), 0);  // set owner, access mode 0
  ASSERT_EQ(btrvClose(&f), 0);
  struct Case {
    const char* owner;
    int32_t status;
  };
  // The first owner matches because it is cut to "abcdefgh"; the last differs in the eighth
  // character, which still counts.
  const Case cases[] = {{"abcdefghZZZ", 0}, {"abcdefgh", 0}, {nullptr, 51}, {"abcdefgX", 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner ? c.owner : "none");
    EXPECT_EQ(btrvOpen(&f, path.c_str(), 0, 8, 4, 0, nullptr, nullptr, c.owner, nullptr), c.status);
    EXPECT_EQ(f != nullptr, c.status == 0);
    btrvClose(&f);
  }
  // The owner must not reach the trace. Searching for seven letters also finds the wrong name
  // "abcdefgX".
  for (const std::string& line : scope->log())
    EXPECT_EQ(line.find("abcdefg"), std::string::npos) << line;
}

TEST_F(BtrvNav, AMissingFileFailsTheOpenAndIsNamed) {
  BtrvFile* f = nullptr;
  const std::string missing = dir.file("missing.btr");
  EXPECT_EQ(btrvOpen(&f, missing.c_str(), 0, 8, 4, 0, nullptr, nullptr, nullptr, nullptr), 12);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(btrvLastFileName(), missing);
  // The failed open leaves nothing in the list of open files: the fixture's handle is still its
  // first entry.
  EXPECT_EQ(btrvFirstOpenFile(), file);
}

TEST_F(BtrvNav, TwoThreadsKeepTheirOwnStatusesAtOnce) {
  // A second handle, so that the threads share neither buffers nor position and can influence each
  // other through the status alone.
  BtrvFile* other = open();
  std::barrier both(2);
  auto run = [&](BtrvFile* f, int32_t value, int32_t want) {
    // The first meeting lets the reads overlap. The second holds both threads until both reads are
    // done, so a status shared between them would show the wrong result in one of them.
    both.arrive_and_wait();
    EXPECT_EQ(getEqual(f, value), want);
    both.arrive_and_wait();  // both have run their reads
    EXPECT_EQ(*btrvLastStatusPtr(), want);
    EXPECT_EQ(*btrvLastOpPtr(), 5);
    // The name is kept for a failure: the thread that got 4 finds the path, the one that got 0 an
    // empty string.
    EXPECT_EQ(btrvFailNameBuf(), want ? path : "");
    EXPECT_EQ(*btrvLastFilePtr(), f);
    btrvStatusThreadFree();
  };
  std::thread missing(run, file, 6, 4);
  std::thread found(run, other, 300, 0);
  missing.join();
  found.join();
}

}  // namespace

TEST_F(BtrvNav, CountsStatesAndRecreatesAFileEmpty) {
  uint32_t count = 0;
  EXPECT_EQ(btrvRecordCount(file, &count), 0);
  EXPECT_EQ(count, 8u);
  // Cleared so that the 8 from the first call cannot pass for the result of the second. variable
  // starts at 9 below for the same reason.
  count = 0;
  EXPECT_EQ(btrvRecordCount(file, &count, 1), 0);
  EXPECT_EQ(count, 8u);
  int32_t fixed = 0, segments = 0;
  uint32_t bufLen = 0, longest = 0;
  uint8_t variable = 9;
  EXPECT_EQ(btrvStatKeys(&fixed, &bufLen, &segments, file->pos, 0, &longest, &variable, 1024), 0);
  EXPECT_EQ(fixed, 8);
  EXPECT_EQ(bufLen, 8u);
  EXPECT_EQ(segments, 1);
  EXPECT_EQ(longest, 4u);
  EXPECT_EQ(variable, 0);
  unsigned char spec[48] = {};
  EXPECT_EQ(btrvStatEx(file, spec, 1), 0);
  EXPECT_EQ(spec[0], 8);
  const std::string copy = dir.file("copy.btr");
  EXPECT_EQ(btrvRecreateFile(path.c_str(), copy.c_str(), nullptr), 0);
  // The copy takes over the structure, seen in the key table k0, but no records, and the source
  // keeps its eight.
  EXPECT_EQ(shell(copy, "select count(*) from rec"), "0\n");
  EXPECT_EQ(shell(copy, "select count(*) from sqlite_master where name = 'k0'"), "1\n");
  EXPECT_EQ(shell(path, "select count(*) from rec"), "8\n");
  BtrvFile* empty = nullptr;
  ASSERT_EQ(btrvOpen(&empty, copy.c_str(), 0, 8, 4, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(btrvRecordCount(empty, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(btrvRecreateFile(dir.file("none.btr").c_str(), nullptr, nullptr), 12);
  EXPECT_EQ(btrvLastFileName(), dir.file("none.btr"));
}

TEST_F(BtrvNav, APoppedStateReturnsToTheRecordRangeAndCallbacks) {
  std::memcpy(file->key2, le32(0).data(), 4);
  std::memcpy(file->key3, le32(300).data(), 4);
  file->rangeLimit = outsideRange;
  file->filter = rejectOdd;
  ASSERT_EQ(getEqual(file, 300), 0);
  BtrvStateStack stack = nullptr;
  ASSERT_EQ(btrvPushState(&stack, file, 1, 1), 0);
  ASSERT_EQ(btrvPushState(&stack, file), 0);
  // The state is spoilt on purpose. If the pop did not bring back the lower bound 0, the range
  // would begin at -100 and the first even record would be -8 instead of 12.
  std::memcpy(file->key2, le32(uint32_t(-100)).data(), 4);
  file->rangeLimit = nullptr;
  file->filter = nullptr;
  file->keyNum = -1;
  EXPECT_EQ(btrvPopState(&stack, file), 0);
  EXPECT_EQ(file->filter, rejectOdd);
  ASSERT_EQ(btrvGet(file, 12), 0);
  EXPECT_EQ(valueOf(file), 12);  // the first even record in the range
  // The second pop takes the state pushed first and, with the argument 1, also reads its record
  // 300 again. That empties the stack, so a further pop gives -1.
  EXPECT_EQ(btrvPopState(&stack, file, 1), 0);
  EXPECT_EQ(stack, nullptr);
  EXPECT_EQ(valueOf(file), 300);
  EXPECT_EQ(file->keyNum, 0);
  EXPECT_EQ(btrvGet(file, 7), 0);  // back from 300: currency is there again
  EXPECT_EQ(valueOf(file), 12);
  EXPECT_EQ(btrvPopState(&stack, file, 1), -1);
}
