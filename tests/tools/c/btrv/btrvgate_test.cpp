/*
 * Drives the Btrieve call gate against a requester that logs its calls, then compares the logged
 * text with what the caller passed. A name given to open (op 0) or create (op 14) is resolved and
 * its length recomputed before the requester gets it, while other keys go through byte for byte
 * and are logged in hex. The requester's status and data length then travel back to the caller.
 * The fixture's answer() sets both for the calls that follow.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "gatefixture.h"

namespace {

TEST_F(BtrvGate, OpenAndCreateNamesReachTheRequesterAsFullPaths) {
  mkdir(dir.file("my dir").c_str(), 0700);
  InDirectory here(dir.path());
  const std::string cwd = dir.path();
  // 200 + 1 + 100 + 4 = 305 characters, so even the relative name is longer than the largest key
  // length, 255.
  const std::string longName = std::string(200, 'n') + "/" + std::string(100, 'm') + ".btr";
  struct Case {
    BtrvOp op;
    std::string name;
    int32_t keyLen;
    std::string sent;
    // -1 stands for the full length of sent plus its terminator. A fixed number covers the rest:
    // "/abs dir/x" has 10 characters, two quotes make 12 and the terminator 13.
    int sentLen;
  };
  const Case cases[] = {
      {0, "data.btr", 9, cwd + "/data.btr", -1},
      {14, "./sub/../new.btr", 17, cwd + "/new.btr", -1},
      {0, "my dir/f.btr", 13, "\"" + cwd + "/my dir/f.btr\"", -1},
      {0, "/abs dir/x", 11, "\"/abs dir/x\"", 13},
      {0, "BTRV:remote/f", 14, "BTRV:remote/f", 14},
      {14, "btrv:f", 7, "btrv:f", 7},
      {0, "bTrV:", 3, "bTrV:", 3},
      {0, longName, 255, cwd + "/" + longName, 255},  // the whole name, length capped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.op, c.name.c_str(), c.keyLen), 0);
    const int len = c.sentLen >= 0 ? c.sentLen : static_cast<int>(c.sent.size()) + 1;
    EXPECT_EQ(lastCall(), "BTRCALL op=" + std::to_string(c.op) + " keynum=0 keylen=" +
                              std::to_string(len) + " key=\"" + c.sent + "\" datalen=0");
  }
}

TEST_F(BtrvGate, NameBeyondTheSystemLimitAnswers11WithoutACall) {
  // One character more than PATH_MAX, and already absolute, so the length alone causes status 11.
  const std::string name = "/" + std::string(PATH_MAX, 'x');
  EXPECT_EQ(call(kBtrvOpOpen, name.c_str(), 255), 11);
  EXPECT_EQ(call(kBtrvOpCreate, name.c_str(), 255), 11);
  EXPECT_TRUE(calls().empty());
}

TEST_F(BtrvGate, OtherOperationsPassTheKeyAsGiven) {
  // A null key stays null even for ops 0 and 14, and its key length is passed on unchanged: 9
  // remains 9.
  struct Case {
    BtrvOp op;
    const char* key;
    int32_t keyLen;
    int32_t keyNum;
    const char* logged;
  };
  const char key[] = "ab c";
  const Case cases[] = {
      {5, key, 4, 2, "BTRCALL op=5 keynum=2 keylen=4 key=61622063 datalen=0"},
      {105, key, 2, -1, "BTRCALL op=105 keynum=-1 keylen=2 key=6162 datalen=0"},
      {1, key, 0, 0, "BTRCALL op=1 keynum=0 keylen=0 key= datalen=0"},
      {0, nullptr, 9, -2, "BTRCALL op=0 keynum=-2 keylen=9 key=null datalen=0"},
      {14, nullptr, 0, 0, "BTRCALL op=14 keynum=0 keylen=0 key=null datalen=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    uint32_t len = 0;
    EXPECT_EQ(btrvCall(c.op, pos, data, &len, const_cast<char*>(c.key), c.keyLen, c.keyNum, 0), 0);
    EXPECT_EQ(lastCall(), c.logged);
  }
}

TEST_F(BtrvGate, KeyLengthNeverWrapsPastOneByte) {
  // 600 bytes back the longest length tried, 511. Cut to its low byte, 256 would become 0 and 300
  // would become 44; the gate must send 255 for both, and 0 for -4.
  std::vector<char> key(600, 'k');
  std::string sent;
  for (int i = 0; i < 255; ++i) sent += "6b";
  uint32_t len = 0;
  for (int32_t keyLen : {255, 256, 300, 511}) {
    SCOPED_TRACE(keyLen);
    EXPECT_EQ(btrvCall(5, pos, data, &len, key.data(), keyLen, 0, 0), 0);
    EXPECT_EQ(lastCall(), "BTRCALL op=5 keynum=0 keylen=255 key=" + sent + " datalen=0");
  }
  EXPECT_EQ(btrvCall(5, pos, data, &len, key.data(), -4, 0, 0), 0);
  EXPECT_EQ(lastCall(), "BTRCALL op=5 keynum=0 keylen=0 key= datalen=0");
}

TEST_F(BtrvGate, DataLengthComesBackWhateverTheStatus) {
  struct Case {
    const char* answer;
    int32_t status;
    uint32_t length;
  };
  // Each answer is "status,length". The status is read as a signed 16-bit number, so 65535 comes
  // back as -1, and the length is stored for failing statuses too.
  const Case cases[] = {
      {"0,17", 0, 17}, {"84,33", 84, 33}, {"22,5", 22, 5}, {"-3,0", -3, 0}, {"65535,1", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer(c.answer);
    uint32_t len = 64;
    EXPECT_EQ(btrvCall(6, pos, data, &len, nullptr, 0, 0, 0), c.status);
    EXPECT_EQ(len, c.length);
    EXPECT_EQ(lastCall(), "BTRCALL op=6 keynum=0 keylen=0 key=null datalen=64");
  }
  // No length at all: the requester sees 0 and nothing is written back.
  EXPECT_EQ(btrvCall(6, pos, data, nullptr, nullptr, 0, 0, 0), -1);
  EXPECT_EQ(lastCall(), "BTRCALL op=6 keynum=0 keylen=0 key=null datalen=0");
}

}  // namespace
