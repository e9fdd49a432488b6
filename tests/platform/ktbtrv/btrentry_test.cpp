// The library as a whole: what it exports, bad input of every kind, many
// threads and clients at once, and a new user's first script.
#include <cstring>
#include <sstream>
#include <thread>

#include "btrtest.h"

namespace {

using namespace btrtest;

TEST(Entry, ExportsOnlyTheTwoCalls) {
  std::string out;
  ASSERT_EQ(kttest::runProgram(
                {"/usr/bin/nm", "-D", "--defined-only", kttest::binDir() + "/libktbtrv.so"}, &out),
            0);
  std::string names;
  std::istringstream in(out);
  // Each line from nm holds an address, a type letter and a name, sorted by name, so the joined
  // string has a fixed order and ends in a space. One more exported symbol would change it.
  for (std::string addr, kind, name; in >> addr >> kind >> name;) names += name + " ";
  EXPECT_EQ(names, "BTRCALL BTRCALLID ");
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("bad.btr");
    ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}}, 1)), 0);
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le32(1) + "abcd"), 0);
  }
  kttest::TempDir dir;
  std::string path;
  File f;
};

TEST_F(BadInput, PositionBlocksThatNameNoOpenFileGetThree) {
  uint8_t garbage[128];
  // The product wraps at 256, so the pattern is the same on every run: byte 1 is 37 and byte 7 is
  // 259 - 256 = 3.
  for (int i = 0; i < 128; ++i) garbage[i] = uint8_t(i * 37);
  uint8_t copy[128];
  memcpy(copy, f.pos, 128);
  copy[0] ^= 1;  // a handle that was never given out
  std::string data(64, '\0'), key(255, '\0');
  for (uint8_t* pos : {garbage, copy}) {
    for (uint16_t op : {1, 2, 3, 4, 5, 6, 12, 15, 22, 23, 24, 33, 53, 62}) {
      // The length goes in by pointer and a call may change it, so it is set again for each
      // operation.
      uint32_t len = 64;
      EXPECT_EQ(btrCall()(op, pos, data.data(), &len, key.data(), 255, 0), 3) << op;
    }
  }
  File g;
  ASSERT_EQ(g.open(path), 0);
  // Copied while g is open, so the calls below present a handle that was once valid. Both get
  // first and a second close must answer 3, and f, open on the same path, must go on working.
  uint8_t old[128];
  memcpy(old, g.pos, 128);
  ASSERT_EQ(g.close(), 0);
  uint32_t len = 64;
  EXPECT_EQ(btrCall()(12, old, data.data(), &len, key.data(), 255, 0), 3);
  EXPECT_EQ(btrCall()(1, old, data.data(), &len, key.data(), 255, 0), 3);
  EXPECT_EQ(f.get(12, 0), 0);
}

TEST_F(BadInput, NullBuffersUnknownOperationsAndBiasesChangeNothing) {
  std::string key(255, '\0');
  uint32_t len = 64;
  for (uint16_t op : {2, 3, 5, 12, 15, 22, 23, 24, 53}) {
    EXPECT_EQ(btrCall()(op, f.pos, nullptr, &len, key.data(), 255, 0), 22) << op;
    std::string data(64, '\0');
    EXPECT_EQ(btrCall()(op, f.pos, data.data(), nullptr, key.data(), 255, 0), 22) << op;
  }
  // A null position block is a missing buffer and gives 22, unlike a block of unknown contents,
  // which gives 3.
  for (uint16_t op : {12, 2, 15}) {
    std::string data(64, '\0');
    EXPECT_EQ(btrCall()(op, nullptr, data.data(), &len, key.data(), 255, 0), 22) << op;
  }
  // Some of these are known operations with a bias they do not take: 222 is 200 + 22, get position
  // with the bias that get next accepts as 206.
  for (uint16_t op :
       {16, 18, 26, 30, 36, 50, 54, 64, 99, 102, 115, 155, 222, 515, 605, 1012, 2019, 65535}) {
    std::string data(64, '\0');
    len = 64;
    EXPECT_EQ(btrCall()(op, f.pos, data.data(), &len, key.data(), 255, 0), 1) << op;
  }
  EXPECT_EQ(shell(path, "select count(*), hex(fixed) from rec"), "1|0100000061626364\n");
  EXPECT_EQ(f.get(12, 0), 0);
}

TEST_F(BadInput, RandomBuffersNeverCrashTheLibrary) {
  // Every operation with data and key buffers of random bytes, on an open
  // file and on a file of records: statuses only, and the file still reads.
  std::string noise = kttest::randomBytes(1 << 16, 11);
  for (int round = 0; round < 400; ++round) {
    uint16_t op = uint16_t(uint8_t(noise[round]) % 64);
    // Open, close and create are left out: f has to stay open through all rounds, and create would
    // make files under random names.
    if (op == 0 || op == 1 || op == 14) continue;
    std::string data = noise.substr(size_t(round) * 97 % 60000, 300);
    std::string key = noise.substr(size_t(round) * 131 % 60000, 255);
    uint32_t len = uint32_t(uint8_t(noise[round + 1])) % 300;
    // Keeps the chunk operations' length between 28 and 37, so that it covers the twelve bytes
    // cleared below and stays inside the 300 bytes of data.
    if (op == 23 || op == 53) len = 28 + len % 10;
    // Where char is signed the remainder runs from -3 to 3, so the key number runs from -5 to 1;
    // only 0 names a key of this file.
    int8_t keyNum = int8_t(noise[round + 2] % 4 - 2);
    // Chunk descriptors with a pointer would write anywhere: keep it null.
    if (op == 23 || op == 53) memset(data.data() + 16, 0, 12);
    btrCall()(op, f.pos, data.data(), &len, key.data(), 255, keyNum);
  }
  File g;
  EXPECT_EQ(g.open(path), 0);
  EXPECT_GE(g.stepWalk().size(), 0u);
  EXPECT_EQ(shell(path, "pragma integrity_check"), "ok\n");
}

TEST(Clients, ThreadsAndClientsWorkSideBySide) {
  kttest::TempDir dir;
  std::string path = dir.file("mt.btr");
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  const int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  // Sized before the threads start, with one element for each, so they write without a lock; the
  // counts are read after the joins.
  std::vector<int> failures(kThreads * 2, 0);
  for (int t = 0; t < kThreads * 2; ++t)
    threads.emplace_back([&, t] {
      // Half the threads share the default client, each with a file of its
      // own; the others are clients of their own.
      uint8_t id[16] = {};
      id[12] = 'b';
      id[13] = 'b';
      id[14] = uint8_t(t);
      uint8_t pos[128] = {};
      std::string name = cname(path), key(255, '\0');
      uint32_t len = 0;
      auto call = [&](uint16_t op, void* data, int8_t keyNum) {
        return t < kThreads ? btrCall()(op, pos, data, &len, key.data(), 255, keyNum)
                            : btrCallId()(op, pos, data, &len, key.data(), 255, keyNum, id);
      };
      key.replace(0, name.size(), name);
      // A failed open leaves its status as the thread's failure and ends the thread, since the
      // loop would only repeat the error.
      if (int16_t st = call(0, nullptr, 0)) {
        failures[t] = st;
        return;
      }
      for (int i = 0; i < kEach; ++i) {
        // Key ranges do not overlap: thread 3 writes 600 to 799. The key allows no duplicates, so
        // an overlap would make inserts fail.
        std::string rec = le32(uint32_t(t * kEach + i)) + "rec.";
        len = 8;
        if (call(2, rec.data(), 0) != 0) ++failures[t];
        len = 8;
        // Get equal looks for what the key buffer holds, which is the key value the insert has
        // just put there.
        if (call(5, rec.data(), 0) != 0) ++failures[t];
      }
      call(1, nullptr, 0);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads * 2; ++t) EXPECT_EQ(failures[t], 0) << t;
  // Eight threads of 200 inserts make 1600 entries, and as many distinct positions show that no
  // two records were given the same one.
  EXPECT_EQ(shell(path, "select count(*), count(distinct pos) from k0"), "1600|1600\n");
}

TEST(Clients, APositionBlockBelongsToTheClientThatOpenedIt) {
  kttest::TempDir dir;
  std::string path = dir.file("own.btr");
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  uint8_t other[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'b', 'b', 1, 0};
  uint8_t zero[16] = {};
  std::string data(8, '\0'), key(255, '\0');
  uint32_t len = 8;
  // The file is empty, so 9 on the next call means that the block was accepted and get first found
  // no record, while 3 means that the block was refused for this client.
  EXPECT_EQ(btrCallId()(12, f.pos, data.data(), &len, key.data(), 255, 0, other), 3);
  EXPECT_EQ(btrCallId()(12, f.pos, data.data(), &len, key.data(), 255, 0, zero), 9);
}

TEST(FirstSteps, APythonScriptCreatesFillsAndWalksAFile) {
  kttest::TempDir dir;
  std::string file = dir.file("k.btr"), out;
  ASSERT_EQ(python({KT_FIRST_STEPS_PY, kttest::binDir() + "/libktbtrv.so", file}, &out), 0) << out;
  // The walk gives signed numeric order. Sorted as text, 300 would come before 5.
  EXPECT_EQ(out, "-3 5 300 70000\n");
  EXPECT_EQ(shell(file, "select count(*) from rec"), "4\n");
}

}  // namespace
