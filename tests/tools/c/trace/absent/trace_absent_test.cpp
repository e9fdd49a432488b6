#include <cstdlib>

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

}  // namespace
