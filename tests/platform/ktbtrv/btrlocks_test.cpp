// Clients, transactions and record locks: between two clients of one
// process and between two processes, against the sqlite3 shell's view of
// what was committed.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "btrtest.h"

namespace {

using namespace btrtest;
using namespace std::string_literals;

// The keys a walk sees (first, then next to the end) while another client
// inserts 35 and deletes 70 after the third record.
std::string walkAcrossCommit(File& a, File& b, uint16_t first, uint16_t next) {
  std::string seen;
  for (int16_t st = a.get(first, 0), i = 0; st == 0; st = a.get(next, 0), ++i) {
    seen += std::to_string(le32At(a.data, 0)) + " ";
    if (i == 2) {
      EXPECT_EQ(b.insert(le32(35) + "late"), 0);
      EXPECT_EQ(b.get(5, 0, le32(70)), 0);
      EXPECT_EQ(b.call(4, 0), 0);
    }
  }
  return seen;
}

// The type of the lock another process would meet on one byte of a file
// (F_GETLK from Python): "F_UNLCK", "F_RDLCK" or "F_WRLCK".
std::string lockMet(const std::string& file, int64_t offset) {
  std::string out;
  EXPECT_EQ(
      python({"-c",
              "import fcntl, struct, sys\n"
              "f = open(sys.argv[1], 'rb')\n"
              "l = fcntl.fcntl(f, fcntl.F_GETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, "
              "int(sys.argv[2]), 1, 0))\n"
              "t = struct.unpack('hhqqi4x', l)[0]\n"
              "print([n for n in ('F_UNLCK', 'F_RDLCK', 'F_WRLCK') if getattr(fcntl, n) == t][0])",
              file, std::to_string(offset)},
             &out),
      0);
  return out.substr(0, out.find('\n'));
}

// Records of 8 bytes under an INTEGER key over the first four; records 1,
// 2 and 3 at positions 1, 2 and 3; clients A and B with a file each.
class Locks : public ::testing::Test {
 public:
  void SetUp() override {
    path = dir.file("locks.btr");
    ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100 | 0x2, 1}})), 0);
    File f;
    ASSERT_EQ(f.open(path), 0);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(f.insert(rec(i)), 0);
    ASSERT_EQ(a.open(path), 0);
    ASSERT_EQ(b.open(path), 0);
  }
  void TearDown() override {
    clientCall(25, A);
    clientCall(25, B);
  }
  static std::string rec(int32_t k) { return le32(uint32_t(k)) + "data"; }
  int16_t read(File& f, uint16_t op, int32_t k) { return f.get(op, 0, le32(uint32_t(k))); }
  // Get direct (23 and its biases) at a position.
  int16_t direct(File& f, uint16_t op, uint32_t pos) {
    f.data = le32(pos);
    return f.call(op, 0, 64);
  }
  // The statuses of a second process's calls (see peer.py).
  std::string peer(const std::vector<std::string>& cmds) { return btrtest::peer(path, cmds); }

  kttest::ScopedEnv wait{"KT_BTRV_LOCK_WAIT", "20"};
  kttest::TempDir dir;
  std::string path;
  std::string A = clientId(1), B = clientId(2);
  File a{A}, b{B};
};

TEST_F(Locks, TheConflictMatrixOfOneProcess) {
  // How A comes to hold record 2, and how it lets go.
  struct Holder {
    const char* what;
    std::function<void(Locks&)> take, give;
    int16_t insert;  // B's insert meanwhile
  } holders[] = {
      {"single lock", [](Locks& t) { ASSERT_EQ(t.read(t.a, 205, 2), 0); },
       [](Locks& t) { ASSERT_EQ(t.a.call(27, 0), 0); }, 0},
      {"multiple lock", [](Locks& t) { ASSERT_EQ(t.read(t.a, 405, 2), 0); },
       [](Locks& t) {
         t.a.data = le32(2);
         ASSERT_EQ(t.a.call(27, -1), 0);
       },
       0},
      {"transaction write",
       [](Locks& t) {
         ASSERT_EQ(clientCall(1019, t.A), 0);
         ASSERT_EQ(t.read(t.a, 5, 2), 0);
         ASSERT_EQ(t.a.update(rec(2)), 0);
       },
       [](Locks& t) { ASSERT_EQ(clientCall(20, t.A), 0); }, 78},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.what);
    h.take(*this);
    EXPECT_EQ(read(b, 5, 2), 0) << "a plain read takes no lock";
    EXPECT_EQ(read(b, 205, 2), 84);
    EXPECT_EQ(read(b, 405, 2), 84);
    EXPECT_EQ(read(b, 105, 2), 78);
    EXPECT_EQ(read(b, 305, 2), 78);
    EXPECT_EQ(b.data.at(0), '\0') << "a refused read gives no record";
    ASSERT_EQ(read(b, 5, 2), 0);
    EXPECT_EQ(b.update(rec(2)), 84);
    ASSERT_EQ(read(b, 5, 2), 0);
    EXPECT_EQ(b.call(4, 0), 84);
    EXPECT_EQ(b.insert(rec(9)), h.insert);
    if (h.insert == 0) {
      ASSERT_EQ(b.call(4, 0), 0);
    }
    EXPECT_EQ(direct(b, 223, 3), 0) << "another record is free";
    ASSERT_EQ(b.call(27, 0), 0);
    h.give(*this);
    EXPECT_EQ(read(b, 205, 2), 0);
    ASSERT_EQ(b.call(27, 0), 0);
  }
  EXPECT_EQ(shell(path, "select count(*) from rec"), "3\n");
}

TEST_F(Locks, TheSameConflictsFromASecondProcess) {
  ASSERT_EQ(read(a, 205, 2), 0);
  // Get direct at position 2 with each bias, then update and delete.
  EXPECT_EQ(peer({"23:0:4096:2", "223:0:4096:2", "423:0:4096:2", "123:0:4096:2", "323:0:4096:2",
                  "23:0:4096:2", "3:0:8", "4:0", "223:0:4096:3"}),
            "0 0 84 84 78 78 0 84 84 0\n");
  ASSERT_EQ(a.call(27, 0), 0);
  EXPECT_EQ(peer({"223:0:4096:2", "3:0:8"}), "0 0 0\n");
  // A transaction's write holds its record and the file's write lock.
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(read(a, 5, 1), 0);
  ASSERT_EQ(a.update(rec(1)), 0);
  EXPECT_EQ(peer({"223:0:4096:1", "223:0:4096:3", "3:0:8", "2:0:8"}), "0 84 0 78 78\n");
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_EQ(peer({"223:0:4096:1", "3:0:8"}), "0 0 0\n");
}

TEST_F(Locks, ASingleLockEndsWithTheNextLockingReadOrAWrite) {
  ASSERT_EQ(read(a, 205, 1), 0);
  ASSERT_EQ(read(a, 205, 2), 0);
  EXPECT_EQ(read(b, 205, 1), 0) << "the second locking read let record 1 go";
  EXPECT_EQ(read(b, 205, 2), 84);
  ASSERT_EQ(a.update(rec(2)), 0);
  EXPECT_EQ(read(b, 205, 2), 0) << "the update let record 2 go";
  EXPECT_EQ(a.call(27, 0), 81);
  // Multiple locks stay until unlocked, one by one or all.
  ASSERT_EQ(b.call(27, 0), 0);
  ASSERT_EQ(read(a, 405, 1), 0);
  ASSERT_EQ(read(a, 405, 2), 0);
  ASSERT_EQ(read(a, 405, 3), 0);
  a.data = le32(2);
  ASSERT_EQ(a.call(27, -1), 0);
  a.data = le32(2);
  EXPECT_EQ(a.call(27, -1), 81);
  EXPECT_EQ(read(b, 205, 2), 0);
  EXPECT_EQ(read(b, 205, 1), 84);
  ASSERT_EQ(a.call(27, -2), 0);
  EXPECT_EQ(read(b, 205, 1), 0);
  EXPECT_EQ(read(b, 205, 3), 0);
  a.data = "xy";
  EXPECT_EQ(a.call(27, -1), 22);
}

TEST_F(Locks, TransactionsBeginOnceAndEndOnce) {
  EXPECT_EQ(clientCall(20, A), 39);
  EXPECT_EQ(clientCall(21, A), 39);
  ASSERT_EQ(clientCall(19, A), 0);
  EXPECT_EQ(clientCall(19, A), 37);
  EXPECT_EQ(clientCall(1019, A), 37);
  ASSERT_EQ(clientCall(21, A), 0);
  ASSERT_EQ(clientCall(1419, A), 0);
  EXPECT_EQ(clientCall(20, A), 0);
  EXPECT_EQ(clientCall(20, A), 39);
  EXPECT_EQ(clientCall(119, B), 0);
  EXPECT_EQ(clientCall(21, B), 0);
}

TEST_F(Locks, AbortLeavesTheCommittedFileAndEndMakesTheWritesVisible) {
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(a.insert(rec(7)), 0);
  ASSERT_EQ(read(a, 5, 1), 0);
  ASSERT_EQ(a.call(4, 0), 0);
  EXPECT_EQ(read(a, 5, 7), 0) << "the transaction sees its own writes";
  EXPECT_EQ(shell(path, "select group_concat(pos) from rec"), "1,2,3\n");
  EXPECT_EQ(read(b, 5, 7), 4) << "others see what was committed";
  ASSERT_EQ(clientCall(21, A), 0);
  EXPECT_EQ(shell(path, "select group_concat(pos) from rec"), "1,2,3\n");
  EXPECT_EQ(read(a, 5, 7), 4);
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(a.insert(rec(8)), 0);
  ASSERT_EQ(read(a, 5, 1), 0);
  ASSERT_EQ(a.call(4, 0), 0);
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_EQ(shell(path, "select count(*), sum(pos = 1) from rec"), "3|0\n")
      << shell(path, "select pos, hex(fixed) from rec");
  EXPECT_EQ(read(b, 5, 8), 0);
}

TEST_F(Locks, ARecordATransactionInsertsIsNobodyElsesUntilItEnds) {
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(a.insert(rec(7)), 0);
  uint32_t at = a.position();
  ASSERT_EQ(at, 4u);
  EXPECT_EQ(direct(b, 223, at), 43) << "another client does not see it";
  EXPECT_EQ(peer({"223:0:4096:4"}), "0 43\n");
  EXPECT_EQ(b.insert(rec(8)), 78) << "nor writes beside it";
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_EQ(direct(b, 223, at), 0) << "once committed it is free to lock";
  EXPECT_EQ(peer({"223:0:4096:4"}), "0 84\n");
  ASSERT_EQ(b.call(27, 0), 0);
}

TEST_F(Locks, ReadsInsideATransactionSeeWhatOthersCommit) {
  for (uint16_t begin : {19, 1019}) {
    SCOPED_TRACE(begin);
    ASSERT_EQ(clientCall(begin, A), 0);
    ASSERT_EQ(read(a, 5, 2), 0);
    ASSERT_EQ(read(b, 5, 2), 0);
    std::string next = le32(2) + (begin == 19 ? "bbbb" : "cccc");
    ASSERT_EQ(b.update(next), 0);
    ASSERT_EQ(read(a, 5, 2), 0);
    EXPECT_EQ(a.data, next) << "another client's commit";
    EXPECT_EQ(peer({"23:0:4096:3", "3:0:8"}), "0 0 0\n");
    ASSERT_EQ(read(a, 5, 3), 0);
    EXPECT_EQ(a.data.substr(0, 4), le32(3)) << "another process's commit";
    EXPECT_EQ(shell(path, "select ver from rec where pos = 3"), begin == 19 ? "2\n" : "3\n");
    ASSERT_EQ(read(a, 5, 1), 0);
    ASSERT_EQ(a.update(rec(1)), 0) << "the first write after shared reads";
    ASSERT_EQ(clientCall(20, A), 0);
  }
}

TEST_F(Locks, AnExclusiveTransactionHoldsTheWholeFile) {
  ASSERT_EQ(clientCall(19, A), 0);
  ASSERT_EQ(read(a, 5, 1), 0);
  ASSERT_EQ(a.update(rec(1)), 0);
  EXPECT_EQ(read(b, 5, 3), 0);
  EXPECT_EQ(direct(b, 223, 3), 85);
  ASSERT_EQ(read(b, 5, 3), 0);
  EXPECT_EQ(b.update(rec(3)), 85);
  EXPECT_EQ(peer({"223:0:4096:3", "23:0:4096:3"}), "0 85 0\n");
  // The record it wrote answers as the rest of the file, though the
  // transaction keeps no lock of its own on it: only the file's.
  EXPECT_EQ(direct(b, 223, 1), 85);
  ASSERT_EQ(read(b, 5, 1), 0);
  EXPECT_EQ(b.update(rec(1)), 85);
  EXPECT_EQ(peer({"223:0:4096:1", "23:0:4096:1", "3:0:8"}), "0 85 0 85\n");
  // The locks the others were refused are gone: the transaction writes the
  // record they tried.
  ASSERT_EQ(read(a, 5, 3), 0);
  EXPECT_EQ(a.update(le32(3) + "mine"), 0);
  auto lockedByOther = [this](int64_t offset) {
    return lockMet(path + "-lock", offset) != "F_UNLCK";
  };
  EXPECT_FALSE(lockedByOther(1));
  EXPECT_TRUE(lockedByOther(int64_t{1} << 32));
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_FALSE(lockedByOther(int64_t{1} << 32));
  EXPECT_EQ(peer({"223:0:4096:1", "223:0:4096:3"}), "0 0 0\n")
      << "the refused updates left no record locked";
  EXPECT_EQ(direct(b, 223, 3), 0);
  ASSERT_EQ(b.call(27, 0), 0);
  // A concurrent transaction holds no file lock: the records it writes stay
  // locked to its end, listed in the sidecar under one lock of their own
  // rather than each under its byte.
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(read(a, 5, 2), 0);
  ASSERT_EQ(a.update(rec(2)), 0);
  EXPECT_FALSE(lockedByOther(2));
  EXPECT_TRUE(lockedByOther((int64_t{1} << 32) + 3));
  EXPECT_EQ(direct(b, 223, 2), 84);
  EXPECT_EQ(peer({"223:0:4096:2"}), "0 84\n");
  EXPECT_EQ(direct(b, 223, 3), 0) << "the others stay free";
  ASSERT_EQ(b.call(27, 0), 0);
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_FALSE(lockedByOther((int64_t{1} << 32) + 3));
  EXPECT_EQ(direct(b, 223, 2), 0);
}

// A concurrent transaction that writes many records keeps each of them from
// every other client to its end, in this process and in another, while the
// sidecar carries two locks of it, not one a record.
TEST(ConcurrentTransaction, ManyWrittenRecordsStayLockedWithoutALockEach) {
  kttest::TempDir dir;
  std::string path = dir.file("many.btr");
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  File a{clientId(1)}, b{clientId(2)};
  ASSERT_EQ(a.open(path), 0);
  ASSERT_EQ(b.open(path), 0);
  constexpr int kRecords = 3000;
  ASSERT_EQ(clientCall(19, clientId(1)), 0);
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(a.insert(le32(uint32_t(k)) + "data"), 0);
  ASSERT_EQ(clientCall(20, clientId(1)), 0);
  ASSERT_EQ(clientCall(1019, clientId(1)), 0);
  // Every record but the last, each once, and the first twice.
  int16_t st = a.get(12, 0);
  for (int k = 1; k < kRecords; ++k, st = a.get(6, 0)) {
    ASSERT_EQ(st, 0);
    ASSERT_EQ(a.update(le32(uint32_t(k)) + "new."), 0);
  }
  ASSERT_EQ(a.get(5, 0, le32(1)), 0);
  ASSERT_EQ(a.update(le32(1) + "agn."), 0);
  auto direct = [](File& f, uint32_t pos) {
    f.data = le32(pos);
    return f.call(223, 0, 4096);
  };
  for (uint32_t pos : {1u, 1500u, uint32_t(kRecords - 1)}) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(direct(b, pos), 84);
    EXPECT_EQ(lockMet(path + "-lock", pos), "F_UNLCK");
    EXPECT_EQ(peer(path, {"223:0:4096:" + std::to_string(pos), "23:0:4096:" + std::to_string(pos)}),
              "0 84 0\n");
  }
  EXPECT_EQ(direct(b, kRecords), 0) << "an unwritten record is free";
  ASSERT_EQ(b.call(27, 0), 0);
  EXPECT_EQ(peer(path, {"223:0:4096:" + std::to_string(kRecords)}), "0 0\n");
  // The writer itself still reads its records with a lock.
  EXPECT_EQ(direct(a, 1500), 0);
  ASSERT_EQ(a.call(27, 0), 0);
  ASSERT_EQ(clientCall(20, clientId(1)), 0);
  EXPECT_EQ(lockMet(path + "-lock", (int64_t{1} << 32) + 3), "F_UNLCK");
  EXPECT_EQ(direct(b, 1500), 0);
  ASSERT_EQ(b.call(27, 0), 0);
  EXPECT_EQ(peer(path, {"223:0:4096:1500"}), "0 0\n");
  EXPECT_EQ(shell(path, "select count(*) from rec where cast(substr(fixed, 5) as text) = 'new.'"),
            std::to_string(kRecords - 2) + "\n");
  // An aborted one lets its records go as well, and so does one whose
  // process dies.
  ASSERT_EQ(clientCall(1019, clientId(1)), 0);
  ASSERT_EQ(a.get(5, 0, le32(7)), 0);
  ASSERT_EQ(a.update(le32(7) + "gone"), 0);
  EXPECT_EQ(peer(path, {"223:0:4096:7"}), "0 84\n");
  ASSERT_EQ(clientCall(21, clientId(1)), 0);
  EXPECT_EQ(peer(path, {"223:0:4096:7"}), "0 0\n");
  std::string lib = kttest::binDir() + "/libktbtrv.so";
  std::string command =
      "exec /usr/bin/python3 '" KT_COMMIT_CHILD_PY "' '" + lib + "' hold '" + path + "'";
  FILE* child;
  {
#ifdef KT_ASAN_RUNTIME
    kttest::ScopedEnv preload("LD_PRELOAD", KT_ASAN_RUNTIME);
    kttest::ScopedEnv options("ASAN_OPTIONS", "detect_leaks=0");
#endif
    child = popen(command.c_str(), "r");
  }
  ASSERT_NE(child, nullptr);
  int pid = 0;
  EXPECT_EQ(fscanf(child, "held %d", &pid), 1);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(peer(path, {"223:0:4096:1"}), "0 84\n");
  kill(pid, SIGKILL);
  pclose(child);
  EXPECT_EQ(peer(path, {"223:0:4096:1"}), "0 0\n");
  EXPECT_EQ(shell(path, "select cast(substr(fixed, 5) as text) from rec where pos = 1"), "agn.\n");
}

// A record lock another client took before an exclusive transaction began
// still refuses the transaction's writes after its first write took the
// file (each client's locks are its own open file description's, as
// another process's are).
TEST_F(Locks, AnExclusiveTransactionStillMeetsTheRecordLocksBeforeIt) {
  ASSERT_EQ(direct(b, 223, 2), 0);
  ASSERT_EQ(clientCall(19, A), 0);
  ASSERT_EQ(read(a, 5, 1), 0);
  ASSERT_EQ(a.update(rec(1)), 0);
  ASSERT_EQ(read(a, 5, 2), 0);
  EXPECT_EQ(a.update(rec(2)), 84);
  EXPECT_EQ(a.call(4, 0), 84);
  ASSERT_EQ(b.call(27, 0), 0);
  ASSERT_EQ(read(a, 5, 2), 0);
  EXPECT_EQ(a.update(le32(2) + "mine"), 0);
  ASSERT_EQ(clientCall(20, A), 0);
  EXPECT_EQ(shell(path, "select cast(substr(fixed, 5) as text) from rec where pos = 2"), "mine\n");
}

TEST_F(Locks, ExclusiveOpensShutOthersOut) {
  File x{clientId(3)};
  EXPECT_EQ(x.open(path, -4), 88) << "A and B have it open";
  ASSERT_EQ(a.close(), 0);
  ASSERT_EQ(b.close(), 0);
  ASSERT_EQ(x.open(path, -4), 0);
  EXPECT_EQ(a.open(path), 88);
  EXPECT_EQ(peer({}), "88\n");
  ASSERT_EQ(x.close(), 0);
  EXPECT_EQ(a.open(path), 0);
}

TEST_F(Locks, AnUpdateOfARecordChangedMeanwhileGetsEighty) {
  ASSERT_EQ(read(a, 5, 2), 0);
  ASSERT_EQ(read(b, 5, 2), 0);
  ASSERT_EQ(b.update(le32(2) + "newb"), 0);
  EXPECT_EQ(a.update(le32(2) + "newa"), 80);
  EXPECT_EQ(a.call(4, 0), 80);
  EXPECT_EQ(shell(path, "select cast(substr(fixed, 5) as text), ver from rec where pos = 2"),
            "newb|2\n");
  ASSERT_EQ(read(a, 5, 2), 0);
  EXPECT_EQ(a.update(le32(2) + "newa"), 0);
  EXPECT_EQ(b.update(le32(2) + "late"), 80);
}

TEST_F(Locks, VersionsWrapAfterTheLargest) {
  // The first key's table carries its own copy of the version.
  shell(path,
        "update rec set ver = 9223372036854775807 where pos = 2;"
        " update k0 set ver = 9223372036854775807 where pos = 2");
  ASSERT_EQ(read(a, 5, 2), 0);
  EXPECT_EQ(a.update(le32(2) + "one."), 0);
  EXPECT_EQ(a.update(le32(2) + "two."), 0) << "nobody else wrote";
  EXPECT_EQ(shell(path, "select typeof(ver), ver from rec where pos = 2"), "integer|2\n");
  ASSERT_EQ(read(b, 5, 2), 0);
  ASSERT_EQ(a.update(le32(2) + "thre"), 0);
  EXPECT_EQ(b.update(le32(2) + "late"), 80);
}

TEST_F(Locks, StopEndsTheClient) {
  ASSERT_EQ(clientCall(1019, A), 0);
  ASSERT_EQ(a.insert(rec(5)), 0);
  ASSERT_EQ(read(a, 405, 1), 0);
  ASSERT_EQ(clientCall(25, A), 0);
  EXPECT_EQ(read(b, 205, 1), 0);
  EXPECT_EQ(read(b, 5, 5), 4) << "the transaction was aborted";
  EXPECT_EQ(read(a, 5, 1), 3) << "the client's files are closed";
  EXPECT_EQ(clientCall(20, A), 39);
  EXPECT_EQ(clientCall(25, clientId(77)), 0) << "an unknown client is a new one";
}

// Records 10, 20, ... 80 ("data" after the key) at positions 1 to 8;
// clients a and b with a file each.
class Walks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100 | 0x2, 1}})), 0);
    ASSERT_EQ(a.open(path), 0);
    ASSERT_EQ(b.open(path), 0);
    for (int k : {10, 20, 30, 40, 50, 60, 70, 80})
      ASSERT_EQ(a.insert(le32(uint32_t(k)) + "data"), 0);
  }
  kttest::TempDir dir;
  std::string path = dir.file("walk.btr");
  File a, b{clientId(2)};
};

TEST_F(Walks, AGetNextSeesWhatOthersCommittedMeanwhile) {
  auto next = [this]() -> std::string {
    if (a.get(6, 0) != 0) return "end";
    return std::to_string(le32At(a.data, 0)) + ":" + a.data.substr(4);
  };
  ASSERT_EQ(a.get(12, 0), 0);
  EXPECT_EQ(next(), "20:data");
  // Reading ahead leaves SQLite's own locks and WAL index as they were: its
  // shared lock on the WAL index's byte 128 is still held for this process.
  EXPECT_GE(std::filesystem::file_size(path + "-shm"), 32768u);
  EXPECT_EQ(lockMet(path + "-shm", 128), "F_RDLCK");
  ASSERT_EQ(clientCall(19), 0);
  EXPECT_EQ(next(), "30:data");
  EXPECT_EQ(shell(path, "select count(*) from rec"), "8\n");
  EXPECT_EQ(peer(path, {"23:0:4096:2"}), "0 0\n");
  ASSERT_EQ(clientCall(21), 0);
  EXPECT_GE(std::filesystem::file_size(path + "-shm"), 32768u);
  ASSERT_EQ(a.get(5, 0, le32(20)), 0);
  // Another process inserts the next record and deletes the one after.
  EXPECT_EQ(peer(path, {"2:0:8:25", "23:0:4096:4", "4:0"}), "0 0 0 0\n");
  EXPECT_EQ(next(), "25:\0\0\0\0"s);
  EXPECT_EQ(next(), "30:data");
  EXPECT_EQ(next(), "50:data") << "40 is gone";
  // Another client of this process changes the next record.
  ASSERT_EQ(b.get(5, 0, le32(60)), 0);
  ASSERT_EQ(b.update(le32(60) + "newb"), 0);
  EXPECT_EQ(next(), "60:newb");
  // A transaction's own writes, through another handle of the client.
  File own;
  ASSERT_EQ(own.open(path), 0);
  ASSERT_EQ(clientCall(19), 0);
  ASSERT_EQ(own.insert(le32(65) + "mine"), 0);
  EXPECT_EQ(next(), "65:mine");
  ASSERT_EQ(clientCall(21), 0);
  EXPECT_EQ(next(), "70:data") << "the walk goes on from 65 after the abort";
  EXPECT_EQ(next(), "80:data");
  EXPECT_EQ(next(), "end");
  // A step loop across another client's commit.
  EXPECT_EQ(walkAcrossCommit(a, b, 12, 6), "10 20 25 30 35 50 60 80 ");
}

// What a handle read inside a transaction that was then aborted is not
// trusted afterwards: neither the rows a walk read ahead nor the image a
// write would otherwise not read again (an abort leaves SQLite's change
// counts and the WAL index as they were).
TEST_F(Walks, NothingReadInsideAnAbortedTransactionOutlivesIt) {
  auto next = [this]() -> std::string {
    if (a.get(6, 0) != 0) return "end";
    return std::to_string(le32At(a.data, 0));
  };
  ASSERT_EQ(clientCall(19), 0);
  ASSERT_EQ(a.insert(le32(25) + "gone"), 0);
  ASSERT_EQ(a.insert(le32(35) + "gone"), 0);
  ASSERT_EQ(a.get(5, 0, le32(20)), 0);
  EXPECT_EQ(next(), "25");
  ASSERT_EQ(clientCall(21), 0);
  EXPECT_EQ(next(), "30");
  EXPECT_EQ(next(), "40") << "35 went with the abort";

  // A key changed and read again inside the transaction, then aborted.
  ASSERT_EQ(clientCall(19), 0);
  ASSERT_EQ(a.get(5, 0, le32(50)), 0);
  ASSERT_EQ(a.update(le32(55) + "move"), 0);
  ASSERT_EQ(a.get(5, 0, le32(55)), 0);
  ASSERT_EQ(clientCall(21), 0);
  EXPECT_EQ(a.call(4, 0), 80) << "the record is the one before the update";
  ASSERT_EQ(a.get(5, 0, le32(50)), 0);
  EXPECT_EQ(a.update(le32(50) + "kept"), 0);
  ASSERT_EQ(a.get(5, 0, le32(50)), 0);
  ASSERT_EQ(a.call(4, 0), 0);

  // Records a walk gave from the rows it read ahead: one another client
  // changed before this one writes it, and one whose key this one moves.
  ASSERT_EQ(a.get(12, 0), 0);
  EXPECT_EQ(next(), "20");
  ASSERT_EQ(b.get(5, 0, le32(20)), 0);
  ASSERT_EQ(b.update(le32(20) + "newb"), 0);
  EXPECT_EQ(a.update(le32(20) + "newa"), 80);
  EXPECT_EQ(next(), "30");
  EXPECT_EQ(a.update(le32(31) + "move"), 0);
  EXPECT_EQ(next(), "40");

  EXPECT_EQ(copyMismatches(path), "0\n");
  EXPECT_EQ(shell(path, "select count(*) from k0; select count(*) from rec"), "7\n7\n");
  EXPECT_EQ(a.get(5, 0, le32(55)), 4);
  EXPECT_EQ(a.get(5, 0, le32(30)), 4);
  ASSERT_EQ(a.get(5, 0, le32(31)), 0);
  EXPECT_EQ(a.data.substr(4, 4), "move");
  ASSERT_EQ(a.get(5, 0, le32(20)), 0);
  EXPECT_EQ(a.data.substr(4, 4), "newb");
}

// The same for a walk in position order, which reads ahead too.
TEST_F(Walks, AStepNextSeesWhatOthersCommittedMeanwhile) {
  auto next = [this](uint16_t op = 24) -> std::string {
    if (int16_t st = a.get(op, 0)) return st == 9 ? "end" : "status " + std::to_string(st);
    return std::to_string(le32At(a.data, 0)) + ":" + a.data.substr(4);
  };
  EXPECT_EQ(next(33), "10:data");
  EXPECT_EQ(next(), "20:data");
  // Another process adds a record at the end and deletes the fourth.
  EXPECT_EQ(peer(path, {"2:0:8:25", "23:0:4096:4", "4:0"}), "0 0 0 0\n");
  EXPECT_EQ(next(), "30:data");
  EXPECT_EQ(next(), "50:data") << "40 is gone";
  // Another client of this process changes the next record.
  ASSERT_EQ(b.get(5, 0, le32(60)), 0);
  ASSERT_EQ(b.update(le32(60) + "newb"), 0);
  EXPECT_EQ(next(), "60:newb");
  // A locking step is not served from what was read ahead: it takes the
  // record's lock.
  EXPECT_EQ(next(24 + 200), "70:data");
  ASSERT_EQ(b.get(5, 0, le32(70)), 0);
  EXPECT_EQ(b.update(le32(70) + "lock"), 84);
  EXPECT_EQ(next(), "80:data");
  EXPECT_EQ(b.update(le32(70) + "lock"), 84) << "a plain read keeps the single lock";
  EXPECT_EQ(next(24 + 200), "25:\0\0\0\0"s);
  EXPECT_EQ(b.update(le32(70) + "free"), 0) << "the next locking read ends it";
  EXPECT_EQ(next(), "end");
  // A transaction's own writes, and the walk after their abort.
  ASSERT_EQ(next(33), "10:data");
  ASSERT_EQ(clientCall(19), 0);
  ASSERT_EQ(a.get(5, 0, le32(30)), 0);
  ASSERT_EQ(a.call(4, 0), 0);
  EXPECT_EQ(next(33), "10:data");
  EXPECT_EQ(next(), "20:data");
  EXPECT_EQ(next(), "50:data") << "30 is gone inside the transaction";
  ASSERT_EQ(clientCall(21), 0);
  EXPECT_EQ(next(33), "10:data");
  EXPECT_EQ(next(), "20:data");
  EXPECT_EQ(next(), "30:data") << "and back after the abort";
  // A step loop across another client's commit.
  EXPECT_EQ(walkAcrossCommit(a, b, 33, 24), "10 20 30 50 60 80 25 35 ");
}

TEST(LockCycle, AWaitThatClosesACycleAnswersAtOnce) {
  // Each client holds one record and waits for the other's: one of them
  // must answer 78 at once (the bound is a minute), and the other gets its
  // record once that one lets its own go.
  kttest::ScopedEnv wait("KT_BTRV_LOCK_WAIT", "60000");
  kttest::TempDir dir;
  std::string path = dir.file("cycle.btr");
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  {
    File f;
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le32(1) + "data"), 0);
    ASSERT_EQ(f.insert(le32(2) + "data"), 0);
  }
  int16_t second[2] = {-1, -1};
  std::atomic<int> holding{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      File f{clientId(uint16_t(10 + t))};
      bool held = f.open(path) == 0 && f.get(405, 0, le32(uint32_t(1 + t))) == 0;
      ++holding;
      while (holding < 2) std::this_thread::yield();
      if (!held) return;
      second[t] = f.get(305, 0, le32(uint32_t(2 - t)));
      if (second[t] == 78) f.call(27, -2);
      clientCall(25, clientId(uint16_t(10 + t)));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ((second[0] == 78) + (second[1] == 78), 1) << second[0] << " " << second[1];
  EXPECT_EQ((second[0] == 0) + (second[1] == 0), 1) << second[0] << " " << second[1];
}

TEST(LockFirstSteps, APythonScriptMeetsALockFromTwoClientsAndAProcess) {
  kttest::TempDir dir;
  std::string path = dir.file("first.btr"), out;
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  {
    File f;
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le32(1) + "data"), 0);
  }
  ASSERT_EQ(python({KT_LOCKS_FIRST_STEPS_PY, kttest::binDir() + "/libktbtrv.so", path}, &out), 0)
      << out;
  EXPECT_EQ(out, "84 84 0\n");
}

}  // namespace
