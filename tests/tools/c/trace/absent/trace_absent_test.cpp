#include <cstdlib>
#include <string>

#include "kttest.h"
#include "trace/kttrace.h"

namespace {

TEST(TraceWithoutLibrary, EveryCallAnswersNullOrZero) {
  ::unsetenv("KTEXEDIR");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(KTTraceInit("ToolsTrace"), nullptr);
  EXPECT_EQ(TraceIsEnabled(), 0);
  EXPECT_EQ(TraceEnable(true), 0);
  EXPECT_EQ(TraceAnaliseIni("KTTrace.ini"), 0);
  EXPECT_EQ(TraceSetLogFile("a", "x.log"), 0);
  TraceUnload();
}

// A load that failed is not tried again in the same places, but a KTEXEDIR
// that names the library's directory afterwards finds it.
TEST(TraceWithoutLibrary, FindsTheLibraryOnceKtExeDirNamesIt) {
  ::unsetenv("KTEXEDIR");
  ASSERT_EQ(KTTraceInit("ToolsTrace"), nullptr);
  const std::string notrace = kttest::testBinDir();
  const std::string beside = notrace.substr(0, notrace.find_last_of('/'));
  kttest::ScopedEnv analise("KTTRACE_DOUBLE_ANALISE", "1");
  {
    kttest::ScopedEnv exeDir("KTEXEDIR", notrace.c_str());
    EXPECT_EQ(KTTraceInit("ToolsTrace"), nullptr);
  }
  kttest::ScopedEnv exeDir("KTEXEDIR", beside.c_str());
  TraceObj* t = KTTraceInit("ToolsTrace");
  EXPECT_NE(t, nullptr);
  KTTraceRelease(t);
}

}  // namespace
