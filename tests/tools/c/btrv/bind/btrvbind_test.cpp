// The requester's binding, once per process: a stop before it loads
// nothing, a missing library or entry answers 20 and is tried again, and
// the first call that finds both entries binds for good.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "kttest.h"

namespace {

bool loaded(const std::string& file) {
  void* h = dlopen((kttest::testBinDir() + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

int preCalls = 0;
int32_t countingPreHook(BtrvOp, void*, void*, uint32_t*, void*, int32_t, int32_t,
                        const BtrvClientId*) {
  ++preCalls;
  return 0;
}

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

TEST(BtrvBinding, Status20UntilTheRequesterAppears) {
  btrvCallLockInit();
  kttest::TempDir dir;
  kttest::ScopedEnv noExeDir("KTEXEDIR", nullptr);
  kttest::ScopedEnv log("KTBTRV_RECORDER_LOG", dir.file("calls.log").c_str());
  btrvSetPreHook(countingPreHook);
  unsigned char pos[128] = {};
  uint32_t len = 0;

  // A stop before any binding answers 0 and loads nothing.
  {
    kttest::ScopedEnv requester("KT_BTRV_REQUESTER", "btrvrecorder");
    EXPECT_EQ(btrvCall(kBtrvOpStop, pos, nullptr, &len, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(btrvFreeClient(0), 0);
    btrvStopAllClients();
    EXPECT_FALSE(loaded("libbtrvrecorder.so"));
  }

  struct Case {
    const char* requester;
    const char* why;
  };
  const std::string half = kttest::testBinDir() + "/libbtrvhalf.so";
  const Case cases[] = {
      {nullptr, "libktbtrv.so is not beside the test program nor on the loader's path"},
      {"/nonexistent/librequester.so", "a path that holds no library"},
      {"norequesterhere", "a name found nowhere"},
      {half.c_str(), "a library without BTRCALLID"},
      {"btrvhalf", "the same library by name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    kttest::ScopedEnv requester("KT_BTRV_REQUESTER", c.requester);
    EXPECT_EQ(btrvCall(6, pos, nullptr, &len, nullptr, 0, 0, 0), 20);
    EXPECT_EQ(btrvCallEx(6, pos, nullptr, &len, nullptr, 0, 0, 0, nullptr), 20);
    EXPECT_EQ(btrvCall(kBtrvOpNotePosition, pos, nullptr, &len, nullptr, 0, 0, 0), 20);
    EXPECT_FALSE(loaded("libbtrvhalf.so"));  // refused and unloaded again
  }
  EXPECT_EQ(preCalls, 0);

  // Once the requester can be found, four threads bind it at once and
  // every call reaches it.
  {
    kttest::ScopedEnv requester("KT_BTRV_REQUESTER", "btrvrecorder");
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<int32_t> statuses(4, -100);
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        unsigned char ownPos[128] = {};
        uint32_t ownLen = 0;
        ++ready;
        while (ready.load() < 4) {
        }
        statuses[i] = i % 2 ? btrvCall(6, ownPos, nullptr, &ownLen, nullptr, 0, 0, 0)
                            : btrvCallEx(6, ownPos, nullptr, &ownLen, nullptr, 0, 0, 0, nullptr);
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(statuses, std::vector<int32_t>(4, 0));
    EXPECT_TRUE(loaded("libbtrvrecorder.so"));
  }
  EXPECT_EQ(lines(dir.file("calls.log")).size(), 4u);

  // Bound for good: another requester named later changes nothing.
  kttest::ScopedEnv requester("KT_BTRV_REQUESTER", "/nonexistent/librequester.so");
  EXPECT_EQ(btrvCall(kBtrvOpStop, pos, nullptr, &len, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(lines(dir.file("calls.log")).back(),
            "BTRCALL op=25 keynum=0 keylen=0 key=null datalen=0");
  EXPECT_EQ(preCalls, 5);
  btrvSetPreHook(nullptr);
  btrvCallLockDone();
}

}  // namespace
