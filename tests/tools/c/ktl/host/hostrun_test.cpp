// Report runs of the console host in-process: cached against new
// instances with a counter module, the run flags, the messages around a
// run, the dropped instance of a failed run, and the run record of an
// unknown instance.  Screen output is off, so no result is shown.
#include "ktl/host/hostrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ktl/host/ktlmainhost.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlinst.h"
#include "kttest.h"
#include "sys/rtinit.h"
#include "ui/edit/front/errlist.h"
#include "ui/help/uisilent.h"
#include "ui/msg/msghandler.h"

// The runtime's start block: the thread slot the states live in.
TRuntimeInit runtimeInit;

namespace {

constexpr const char* kCounter = "VAR n = 0; MACRO Main() n = n + 1; PrintLn(n); END;\n";

std::vector<int>& codes() {
  static std::vector<int> c;
  return c;
}
int recordCode(int code, void*, HostRunRecord*) {
  codes().push_back(code);
  return 0;
}
int32_t registryCode(MsgRecord* m) {
  codes().push_back(m->code);
  return 0;
}

int callMain(HostRunRecord*, void*) { return ktlCallProcByNameV("Main", kCallArgsEnd) ? 1 : 0; }

class HostRuns : public testing::Test {
 protected:
  void SetUp() override {
    silent = uiSetSilent(1);
    hostSetMacroPath(dir.path().c_str());
    kttest::writeFile(dir.file("m.mac"), kCounter);
    out = dir.file("out.txt");
  }
  void TearDown() override {
    hostDoneCacheNow();
    hostSetMacroPath(nullptr);
    uiSetSilent(silent);
  }
  uint8_t run(const char* module, const char* instance, int32_t flags, HostRunRecord* rec = nullptr,
              HostMsgCallback callback = nullptr) {
    return hostRunMacroFileIn(module, instance, out.c_str(), callback, HostEntry{callMain, nullptr},
                              rec, flags);
  }
  kttest::TempDir dir;
  std::string out;
  int silent = 0;
};

TEST_F(HostRuns, FlagsAndInstanceKindsAgainstTheCounter) {
  struct Row {
    int32_t flags;
    const char* instance;
    const char* outputs[3];
    bool keptAfter;
  } rows[] = {
      {0, "R", {"1\r\n", "2\r\n", "3\r\n"}, true},
      {0, nullptr, {"1\r\n", "2\r\n", "3\r\n"}, true},  // the default instance
      {kRunReload, "R", {"1\r\n", "1\r\n", "1\r\n"}, true},
      {kRunNoKeep, "R", {"1\r\n", "1\r\n", "1\r\n"}, false},
      {kRunKeepBreak, "R", {"1\r\n", "2\r\n", "3\r\n"}, true},
      {kRunReload | kRunNoKeep, "R", {"1\r\n", "1\r\n", "1\r\n"}, false},
  };
  for (const Row& r : rows) {
    for (const char* expected : r.outputs) {
      HostRunRecord rec;
      EXPECT_EQ(run("m", r.instance, r.flags, &rec), 1) << r.flags;
      EXPECT_EQ(kttest::readFile(out), expected) << r.flags;
    }
    EXPECT_EQ(hostIsInstanceActive(r.instance), r.keptAfter) << r.flags;
    hostDoneCacheNow();
    EXPECT_FALSE(hostIsInstanceActive(r.instance));
  }
}

TEST_F(HostRuns, InstancesKeepTheirOwnModulesApart) {
  for (const char* name : {"A", "B", "A", "A", "B"}) run("m", name, 0);
  EXPECT_EQ(kttest::readFile(out), "2\r\n");  // B's second run
  run("m", "A", 0);
  EXPECT_EQ(kttest::readFile(out), "4\r\n");
  // Names are cut to what an instance holds: the longer name is the same
  // instance.
  const std::string longName(40, 'x');
  run("m", longName.c_str(), 0);
  run("m", longName.substr(0, kInstNameMax).c_str(), 0);
  EXPECT_EQ(kttest::readFile(out), "2\r\n");
}

TEST_F(HostRuns, MessagesAroundNewAndCachedRuns) {
  codes().clear();
  const bool on = msgHandlerEnable(true);
  ASSERT_TRUE(msgHandlerAdd(registryCode, kRegistryRunBegin));
  ASSERT_TRUE(msgHandlerAdd(registryCode, kRegistryRunEnd));
  run("m", "R", 0, nullptr, recordCode);
  run("m", "R", 0, nullptr, recordCode);
  msgHandlerRemove(registryCode, kRegistryRunBegin);
  msgHandlerRemove(registryCode, kRegistryRunEnd);
  msgHandlerEnable(on);
  // The order of the codes that matter, in the order they came.
  const std::vector<int> wanted = {kRegistryRunBegin, kMsgInstanceRun,    kMsgRunModuleLoaded,
                                   kMsgCachedRunEnd,  kRegistryRunEnd,    kRegistryRunBegin,
                                   kMsgContextSwap,   kMsgCachedRunStart, kMsgRunModuleLoaded,
                                   kMsgCachedRunEnd,  kMsgContextSwap,    kRegistryRunEnd};
  std::vector<int> seen;
  for (int c : codes())
    if (std::find(wanted.begin(), wanted.end(), c) != wanted.end()) seen.push_back(c);
  EXPECT_EQ(seen, wanted);
}

TEST_F(HostRuns, AFailedRunLeavesNoInstanceAndLogsTheError) {
  kttest::writeFile(dir.file("bad.mac"), "VAR n = 0;\nRunError(\"broken\");\n");
  kttest::writeFile(dir.file("syntax.mac"), "VAR = ;\n");
  struct Row {
    const char* module;
    const char* logged;
  } rows[] = {{"bad", "broken"}, {"syntax", "syntax"}, {"missing", "missing"}};
  for (const Row& r : rows) {
    HostRunRecord rec;
    EXPECT_EQ(run(r.module, "R", 0, &rec), 0) << r.module;
    EXPECT_EQ(hostFindInstance("R"), nullptr) << r.module;
    EXPECT_NE(kttest::readFile(dir.file("!ut.txt")).find(r.logged), std::string::npos)
        << kttest::readFile(dir.file("!ut.txt"));
  }
  // A good run afterwards starts afresh.
  EXPECT_EQ(run("m", "R", 0), 1);
  EXPECT_EQ(kttest::readFile(out), "1\r\n");
}

TEST_F(HostRuns, NoFileGivesResultZeroAndAnActiveInstanceLendsItsFile) {
  EXPECT_EQ(
      hostRunMacroFileIn("m", "R", nullptr, nullptr, HostEntry{callMain, nullptr}, nullptr, 0), 0);
  EXPECT_EQ(hostRunMacroFileIn("m", "R", "", nullptr, HostEntry{callMain, nullptr}, nullptr, 0), 0);
  EXPECT_EQ(hostFindInstance("R"), nullptr);
  run("m", "R", 0);
  // Active now: without a file the instance's own output is written.
  EXPECT_EQ(
      hostRunMacroFileIn("m", "R", nullptr, nullptr, HostEntry{callMain, nullptr}, nullptr, 0), 1);
  EXPECT_EQ(kttest::readFile(out), "2\r\n");
}

TEST_F(HostRuns, TheRunRecordOfAnUnknownNameIsTheCurrentInstances) {
  static HostRunRecord* seen[2];
  seen[0] = seen[1] = nullptr;
  auto look = [](HostRunRecord* rec, void*) {
    seen[0] = hostInstanceRunRecord("no such instance");
    seen[1] = rec;
    return 1;
  };
  hostRunMacroFileIn("m", "R", out.c_str(), nullptr, HostEntry{look, nullptr}, nullptr, 0);
  ASSERT_NE(seen[1], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(hostInstanceRunRecord("R"), seen[1]);  // kept with its instance
  EXPECT_STREQ(seen[1]->instanceName, "R");
}

TEST_F(HostRuns, WithoutAnEntryMessage22RunsTheModule) {
  codes().clear();
  HostRunRecord rec;
  // Nothing answers 22: the run counts as done.
  EXPECT_EQ(hostRunMacroFileIn("m", "R", out.c_str(), recordCode, HostEntry{}, &rec, 0), 1);
  EXPECT_NE(std::find(codes().begin(), codes().end(), kMsgRunDefault), codes().end());
  auto refuse = [](int code, void*, HostRunRecord*) { return code == kMsgRunDefault ? 7 : 0; };
  // The handler is made with the instance: a new instance for the refusal.
  EXPECT_EQ(hostRunMacroFileIn("m", "S", out.c_str(), refuse, HostEntry{}, &rec, 0), 0);
}

// The first bytes of a file, empty when there is none.
std::string head(const std::string& path, size_t n) {
  std::string bytes(n, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  bytes.resize(std::fread(bytes.data(), 1, n, f));
  std::fclose(f);
  return bytes;
}

TEST_F(HostRuns, PcodeGenerationByMode) {
  const std::string ktm = dir.file("m.ktm");
  hostSetPcodeDir(dir.path().c_str());
  struct Row {
    int mode;
    uint8_t answer;
    bool written;
  } rows[] = {{0, 1, false}, {1, 1, false}, {4, 0, false}, {2, 1, true}, {3, 1, true}};
  for (const Row& r : rows) {
    std::remove(ktm.c_str());
    const int before = hostSetPcodeMode(r.mode);
    EXPECT_EQ(hostGenPcode("m", out.c_str(), nullptr, nullptr, nullptr, 0), r.answer) << r.mode;
    EXPECT_EQ(head(ktm, 4), r.written ? "KTLT" : "") << r.mode;
    hostSetPcodeMode(before);
  }
  // Generation leaves no instance behind, and the file is read back.
  EXPECT_EQ(hostFindInstance(nullptr), nullptr);
  std::remove(dir.file("m.mac").c_str());
  const int before = hostSetPcodeMode(4);
  EXPECT_EQ(run("m", "R", 0), 1);
  EXPECT_EQ(kttest::readFile(out), "1\r\n");
  hostSetPcodeMode(before);
  hostSetPcodeDir(nullptr);
}

}  // namespace
