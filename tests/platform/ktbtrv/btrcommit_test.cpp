// Transactions that must stay whole: a write error inside one, and a
// transaction over two files killed at every step of its commit and at
// random moments.  Another open and the sqlite3 shell tell what each file
// holds afterwards.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// A write refused for a duplicate value inside a transaction leaves nothing
// of itself, in the records, in any key table or in the first key's copies,
// and the writes before and after it commit.  Files of one unique key
// (whose entry goes in first, with nothing written before it) and of two
// (where the write is undone by itself), inserts and updates that meet the
// value of another record in one key or in both.
TEST(RefusedWrite, InsideATransactionItLeavesNothingAndTheRestCommits) {
  const uint16_t DUP = 0x1, MOD = 0x2;
  struct Case {
    const char* name;
    uint16_t second;  // the second key's flags
    bool update;      // else an insert
    int32_t k0, k1;   // the refused record's values
  };
  const Case cases[] = {
      {"insert, the first key of one unique", X | DUP | MOD, false, 20, 9},
      {"insert, the first of two unique", X | MOD, false, 20, 9},
      {"insert, the second of two unique", X | MOD, false, 90, 2},
      {"update, the first key of one unique", X | DUP | MOD, true, 20, 1},
      {"update, the second of two unique", X | MOD, true, 10, 3},
      {"update, both of two unique", X | MOD, true, 30, 3},
      {"update, a new first value and the second taken", X | MOD, true, 90, 2},
  };
  auto rec = [](char tag, int32_t k0, int32_t k1) {
    return tag + le32(uint32_t(k0)) + le32(uint32_t(k1));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kttest::TempDir dir;
    std::string path = dir.file("refused.btr");
    ASSERT_EQ(create(path, layout(9, 2, {{2, 4, X | MOD, 1}, {6, 4, c.second, 1}})), 0);
    File f;
    ASSERT_EQ(f.open(path), 0);
    for (auto r : {rec('A', 10, 1), rec('B', 20, 2), rec('C', 30, 3)}) ASSERT_EQ(f.insert(r), 0);
    ASSERT_EQ(clientCall(19), 0);
    ASSERT_EQ(f.insert(rec('D', 40, 4)), 0);
    if (c.update) {
      ASSERT_EQ(f.get(5, 0, le32(10)), 0);
      EXPECT_EQ(f.update(rec('A', c.k0, c.k1)), 5);
    } else {
      EXPECT_EQ(f.insert(rec('Z', c.k0, c.k1)), 5);
    }
    ASSERT_EQ(f.insert(rec('E', 50, 5)), 0);
    ASSERT_EQ(clientCall(20), 0);
    std::string records;
    for (auto r :
         {rec('A', 10, 1), rec('B', 20, 2), rec('C', 30, 3), rec('D', 40, 4), rec('E', 50, 5)}) {
      for (char& h : r = hex(r)) h = char(toupper(h));
      records += r + "\n";
    }
    EXPECT_EQ(shell(path, "select hex(fixed) from rec order by pos"), records);
    EXPECT_EQ(shell(path, "select (select count(*) from k0), (select count(*) from k1)"), "5|5\n");
    EXPECT_EQ(copyMismatches(path), "0\n");
    EXPECT_EQ(f.walk(0), "ABCDE");
    EXPECT_EQ(f.walk(1), "ABCDE");
  }
}

// A key of the records as the shell's hex() shows it.
std::string hexKey(int k) {
  std::string h = hex(le32(uint32_t(k)));
  for (char& c : h) c = char(toupper(c));
  return h;
}

// A child running transactions over two files (commit_child.py "pairs"),
// its standard output read line by line.
class PairChild {
 public:
  PairChild(const std::string& a, const std::string& b, int start) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string lib = kttest::binDir() + "/libktbtrv.so", from = std::to_string(start);
    std::vector<const char*> argv = {"/usr/bin/python3", KT_COMMIT_CHILD_PY, lib.c_str(),  "pairs",
                                     a.c_str(),          b.c_str(),          from.c_str(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
#ifdef KT_ASAN_RUNTIME
      setenv("LD_PRELOAD", KT_ASAN_RUNTIME, 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~PairChild() {
    kill();
    if (out_) fclose(out_);
  }
  // The next key the child committed; -1 once it ended.
  int next() {
    char word[32];
    while (out_ && fscanf(out_, "%31s", word) == 1)
      if (strcmp(word, "end") != 0) return atoi(word);
    return -1;
  }
  // Waits until the child is about to end a transaction; false once it
  // ended.
  bool ending() {
    char word[32];
    while (out_ && fscanf(out_, "%31s", word) == 1)
      if (strcmp(word, "end") == 0) return true;
    return false;
  }
  // Kills the child (if still running) and waits for it; its wait status.
  int kill() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
};

// Two files of keyed records, and what each holds by the sqlite3 shell.
class TwoFiles : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(create(a, intLayout()), 0);
    ASSERT_EQ(create(b, intLayout()), 0);
  }
  std::string keys(const std::string& path) {
    return shell(path,
                 "select group_concat(h, ',') from"
                 " (select hex(substr(fixed, 1, 4)) as h from rec order by pos)");
  }
  // Opening one of the files finishes a commit a crash cut short.
  void settle(const std::string& path) {
    File f;
    ASSERT_EQ(f.open(path), 0);
  }
  int journals() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().filename().string().find("-redo-") != std::string::npos;
    return n;
  }

  kttest::TempDir dir;
  std::string a = dir.file("a.btr"), b = dir.file("b.btr");
};

TEST_F(TwoFiles, AKillAtEveryStepOfTheCommitLeavesBothOrNeither) {
  struct Case {
    const char* step;
    bool committed;
    bool openFirst;  // which file the next open reaches first
  } cases[] = {
      {"marked", false, true},   {"journaled", true, true},  {"journaled", true, false},
      {"committed", true, true}, {"committed", true, false}, {"done", true, false},
  };
  int key = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.openFirst ? ", a opened first" : ", b opened first"));
    std::string before = keys(a);
    ASSERT_EQ(before, keys(b));
    File holder{clientId(5)};  // a client that had b open all along
    ASSERT_EQ(holder.open(b), 0);
    {
      kttest::ScopedEnv crash("KT_BTRV_CRASH_AT", c.step);
      PairChild child(a, b, key);
      EXPECT_EQ(child.next(), -1) << "killed in its first commit";
      int status = child.kill();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    if (c.step == std::string("committed")) {
      EXPECT_NE(keys(a), keys(b)) << "the crash came between the two commits";
    }
    settle(c.openFirst ? a : b);
    std::string expected = before.substr(0, before.size() - 1);
    if (c.committed) expected += (expected.empty() ? "" : ",") + hexKey(key);
    EXPECT_EQ(keys(a), keys(b));
    EXPECT_EQ(keys(a), expected + "\n");
    EXPECT_EQ(journals(), 0);
    // The holder writes after the crash: whatever was committed is there
    // first, and its own record goes in.
    ASSERT_EQ(holder.insert(le32(uint32_t(100000 + key)) + "hold"), 0);
    EXPECT_EQ(shell(b, "select count(*) from rec where cast(substr(fixed, 5) as text) = 'hold'"),
              "1\n");
    ASSERT_EQ(holder.get(5, 0, le32(uint32_t(100000 + key))), 0);
    ASSERT_EQ(holder.call(4, 0), 0);
    ++key;
  }
}

TEST_F(TwoFiles, AWriterOfTheOtherFileFinishesTheCommitFirst) {
  File holder;
  ASSERT_EQ(holder.open(b), 0);
  {
    kttest::ScopedEnv crash("KT_BTRV_CRASH_AT", "committed");
    PairChild child(a, b, 7);
    EXPECT_EQ(child.next(), -1);
  }
  EXPECT_EQ(keys(a), "07000000\n");
  EXPECT_EQ(keys(b), "\n");
  ASSERT_EQ(holder.insert(le32(8) + "hold"), 0);
  EXPECT_EQ(keys(b), "07000000,08000000\n") << "the journal went in before the write";
  EXPECT_EQ(journals(), 0);
}

// A transaction that changes a key's value and deletes the highest record
// in both files, killed in its commit: replayed, each file holds either the
// old rows or the new ones, its key entries those of its records, and the
// freed position is never given out again.
TEST(TwoFilesChanged, AReplayMovesKeyEntriesAndKeepsFreedPositions) {
  struct Case {
    const char* step;
    bool committed;
  } cases[] = {{"marked", false}, {"journaled", true}, {"committed", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.step ? c.step : "no crash");
    kttest::TempDir dir;
    std::string a = dir.file("a.btr"), b = dir.file("b.btr");
    for (const auto& path : {a, b}) {
      ASSERT_EQ(create(path, layout(8, 1, {{1, 4, X | 0x2, 1}})), 0);
      File f;
      ASSERT_EQ(f.open(path), 0);
      for (uint32_t k : {1, 2, 3}) ASSERT_EQ(f.insert(le32(k) + "data"), 0);
    }
    std::string out;
    {
      kttest::ScopedEnv crash("KT_BTRV_CRASH_AT", *c.step ? c.step : nullptr);
      python({KT_COMMIT_CHILD_PY, kttest::binDir() + "/libktbtrv.so", "change", a, b}, &out);
    }
    EXPECT_EQ(out, *c.step ? "end\n" : "end\n0\n");
    for (const auto& path : {b, a}) {
      SCOPED_TRACE(path);
      File f;
      ASSERT_EQ(f.open(path), 0);
      const char* entries =
          c.committed ? "80000002|2\n8000000B|1\n" : "80000001|1\n80000002|2\n80000003|3\n";
      EXPECT_EQ(shell(path, "select hex(kb), pos from k0 order by kb"), entries);
      EXPECT_EQ(shell(path, "select count(*) from k0 join rec using(pos)"),
                c.committed ? "2\n" : "3\n");
      EXPECT_EQ(copyMismatches(path), "0\n");
      EXPECT_EQ(f.get(5, 0, le32(1)), c.committed ? 4 : 0);
      EXPECT_EQ(f.get(5, 0, le32(11)), c.committed ? 0 : 4);
      ASSERT_EQ(f.insert(le32(20) + "next"), 0);
      EXPECT_EQ(f.position(), 4u) << "position 3 is never given out twice";
    }
  }
}

TEST_F(TwoFiles, FiftyKillsAtRandomMomentsNeverSplitATransaction) {
  std::mt19937 random(67);
  int next = 1, committed = 0, cutShort = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    PairChild child(a, b, next);
    // Some transactions go through, and the kill comes as the child
    // enters the end of the next one: somewhere in its commit.
    int wait = std::uniform_int_distribution<int>(0, 4)(random);
    for (int i = 0; i < wait; ++i) ASSERT_GE(child.next(), next);
    ASSERT_TRUE(child.ending());
    child.kill();
    cutShort += journals() > 0 || keys(a) != keys(b);
    settle(round % 2 ? a : b);
    std::string inA = keys(a), inB = keys(b);
    ASSERT_EQ(inA, inB);
    EXPECT_EQ(journals(), 0);
    int count = inA == "\n" ? 0 : int(std::count(inA.begin(), inA.end(), ',')) + 1;
    EXPECT_GE(count, committed + wait) << "every key the child was told of is in";
    committed = count;
    next += 1000;
  }
  // How many kills fell inside a commit, for the record: the steps above
  // meet every one of them for certain.
  RecordProperty("kills_inside_a_commit", cutShort);
}

}  // namespace
