// The call gate bound to the recording requester (requester/btrvrecorder.cpp),
// for the tests of names, hooks and slots.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "kttest.h"

// The gate bound to the recording requester, each test with a fresh call
// log and no hooks, slots or scripted answer left from another.
class BtrvGate : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    btrvCallLockInit();
    const std::string path = kttest::testBinDir() + "/libbtrvrecorder.so";
    setenv("KT_BTRV_REQUESTER", path.c_str(), 1);
    // Bound before the first test, so a stop reaches the requester too.
    unsigned char pos[128] = {};
    uint32_t len = 0;
    ASSERT_EQ(btrvCall(26, pos, nullptr, &len, nullptr, 0, 0, 0), 0);
  }
  static void TearDownTestSuite() {
    unsetenv("KT_BTRV_REQUESTER");
    btrvCallLockDone();
  }
  void SetUp() override {
    setenv("KTBTRV_RECORDER_LOG", dir.file("calls.log").c_str(), 1);
    unsetenv("KTBTRV_RECORDER_ANSWER");
  }
  void TearDown() override {
    btrvSetPreHook(nullptr);
    btrvSetPostHook(nullptr);
    btrvStopAllClients();
    unsetenv("KTBTRV_RECORDER_LOG");
    unsetenv("KTBTRV_RECORDER_ANSWER");
  }
  static void answer(const char* text) { setenv("KTBTRV_RECORDER_ANSWER", text, 1); }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream f(dir.file("calls.log"));
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }
  std::string lastCall() const {
    auto all = calls();
    return all.empty() ? "" : all.back();
  }

  int32_t call(BtrvOp op, const char* key, int32_t keyLen, uint16_t slot = 0,
               uint32_t* dataLen = nullptr) {
    uint32_t len = 0;
    return btrvCall(op, pos, data, dataLen ? dataLen : &len, const_cast<char*>(key), keyLen, 0,
                    slot);
  }

  kttest::TempDir dir;
  unsigned char pos[128] = {};
  char data[64] = {};
};

// The current directory set for the life of the object, then restored.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDirectory() {
    EXPECT_EQ(chdir(old_), 0);
    free(old_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char* old_;
};

inline std::string idOfSlot(uint16_t slot) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x%02x", (slot - 1) & 0xFF, (slot - 1) >> 8);
  return std::string(24, '0') + "6262" + hex;
}
