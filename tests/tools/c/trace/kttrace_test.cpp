/*
 * Exercises the trace binding against the test double, checking returned values, the library's
 * load state and the calls that reached the double. The fixture hands the double its log path and
 * its settings answer through environment variables; a test then calls the binding and reads the
 * log back, even after the library is gone. Load state belongs to the process and not to a test,
 * so a test must release what it opened, or a later one in the same process starts with the
 * library loaded.
 */
#include "trace/kttrace.h"

#include <dlfcn.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "kttest.h"

namespace {

// Each test gets a fresh call log of the test double and tells it what its
// settings reader answers.
class TraceBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KTTRACE_DOUBLE_LOG", dir.file("calls.log").c_str(), 1);
    answer(1);
  }
  void TearDown() override {
    ::unsetenv("KTTRACE_DOUBLE_LOG");
    ::unsetenv("KTTRACE_DOUBLE_ANALISE");
  }
  static void answer(int n) { ::setenv("KTTRACE_DOUBLE_ANALISE", std::to_string(n).c_str(), 1); }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream f(dir.file("calls.log"));
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }
  // RTLD_NOLOAD gives a handle only when the library is already resident. A successful probe still
  // adds a reference, so it is closed at once; otherwise the probe itself would keep the library
  // loaded and the later unload checks would fail.
  static bool libraryLoaded() {
    std::string path = kttest::testBinDir() + "/libkttrace.so";
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }
  // Sixteen upper-case digits with leading zeros, matching the address in the binding's messages:
  // 0x7F12AB becomes 00000000007F12AB.
  static std::string hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
  }

  kttest::TempDir dir;
};

TEST_F(TraceBinding, LibraryStaysLoadedUntilTheLastChannelIsReleased) {
  TraceObj* a = KTTraceInit("ToolsTrace");
  TraceObj* b = KTTraceInit("MdbOp");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(libraryLoaded());
  KTTraceRelease(a);
  EXPECT_TRUE(libraryLoaded());
  KTTraceRelease(b);
  EXPECT_FALSE(libraryLoaded());

  std::vector<std::string> expected = {
      "Analise KTTrace.ini 1",
      "TraceInit ToolsTrace",
      "trace ToolsTrace|c\\traceinit|214|ToolsTrace|Init(" + hex(a) + ")|4|KTTraceInit()",
      "Analise KTTrace.ini 1",
      "TraceInit MdbOp",
      "trace MdbOp|c\\traceinit|214|MdbOp|Init(" + hex(b) + ")|4|KTTraceInit()",
      "trace ToolsTrace|c\\traceinit|240||Release(" + hex(a) + ")|4|KTTraceRelease()",
      "TraceRelease ToolsTrace",
      "trace MdbOp|c\\traceinit|240||Release(" + hex(b) + ")|4|KTTraceRelease()",
      "TraceRelease MdbOp",
      "unloaded",
  };
  EXPECT_EQ(calls(), expected);
}

TEST_F(TraceBinding, ChannelOpensUnlessTracingIsUnavailable) {
  struct Case {
    int answer;
    bool opens;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}};
  // Answer 0 must both refuse the channel and drop the library again, so the release below then
  // receives null and has to accept it.
  for (const auto& c : cases) {
    answer(c.answer);
    TraceObj* t = KTTraceInit("KTDODBC");
    EXPECT_EQ(t != nullptr, c.opens) << c.answer;
    EXPECT_EQ(libraryLoaded(), c.opens) << c.answer;
    KTTraceRelease(t);
    EXPECT_FALSE(libraryLoaded()) << c.answer;
  }
}

TEST_F(TraceBinding, NamelessChannelLoadsNothing) {
  EXPECT_EQ(KTTraceInit(nullptr), nullptr);
  EXPECT_EQ(KTTraceInit(""), nullptr);
  EXPECT_FALSE(libraryLoaded());
  EXPECT_TRUE(calls().empty());
  KTTraceRelease(nullptr);
}

TEST_F(TraceBinding, CallerWritesThroughTheChannel) {
  TraceObj* t = KTTraceInit("MultIns");
  ASSERT_NE(t, nullptr);
  t->trace(t, "rs.cpp", 77, "Fetch", "Rows", 2, "n=%d s=%s", 5, "x");
  KTTraceRelease(t);
  // Entries 0 to 2 are the Analise, TraceInit and Init lines of the opening, so the caller's own
  // line is at index 3.
  EXPECT_EQ(calls().at(3), "trace MultIns|rs.cpp|77|Fetch|Rows|2|n=5 s=x");
}

TEST_F(TraceBinding, SwitchingOnKeepsTracingOnlyWhenTheSettingsSaySo) {
  struct Case {
    int answer;
    int enabled;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  TraceObj* t = KTTraceInit("ToolsTrace");
  ASSERT_NE(t, nullptr);
  // Switching on returns the raw settings answer, not the resulting state: answer 3 comes back as
  // 3 although tracing stays off.
  for (const auto& c : cases) {
    answer(c.answer);
    EXPECT_EQ(TraceEnable(true), c.answer);
    EXPECT_EQ(TraceIsEnabled(), c.enabled) << c.answer;
    EXPECT_EQ(TraceEnable(false), 1);
    EXPECT_EQ(TraceIsEnabled(), 0);
  }
  KTTraceRelease(t);
}

TEST_F(TraceBinding, SettingsAndLogFileNeedTheLibraryAndAName) {
  EXPECT_EQ(TraceAnaliseIni("other.ini"), 0);
  EXPECT_EQ(TraceSetLogFile("a", "x.log"), 0);
  EXPECT_EQ(TraceEnable(true), 0);
  EXPECT_EQ(TraceIsEnabled(), 0);

  answer(2);
  TraceObj* t = KTTraceInit("ToolsTrace");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TraceAnaliseIni("other.ini"), 2);
  EXPECT_EQ(TraceAnaliseIni(nullptr), 0);
  EXPECT_EQ(TraceSetLogFile("a", nullptr), 0);
  EXPECT_EQ(TraceSetLogFile("a", "x.log"), 1);
  KTTraceRelease(t);
  auto log = calls();
  EXPECT_NE(std::find(log.begin(), log.end(), "Analise other.ini 2"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "SetLogFile a x.log"), log.end());
}

TEST_F(TraceBinding, UnloadDropsAReferenceAndAStaleReleaseIsIgnored) {
  TraceObj* t = KTTraceInit("ToolsTrace");
  ASSERT_NE(t, nullptr);
  TraceUnload();
  EXPECT_FALSE(libraryLoaded());
  // The single channel held the last reference, so t now points into an unloaded library and must
  // not be followed. "unloaded" remaining the last log line shows that no later call reached the
  // double.
  KTTraceRelease(t);
  TraceUnload();
  EXPECT_EQ(calls().back(), "unloaded");
}

}  // namespace
