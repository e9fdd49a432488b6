// condemo's tools commands, run as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

struct DemoRun {
  int status;
  std::string out;
};

DemoRun condemo(const char* ktcon, std::vector<std::string> args) {
  kttest::ScopedEnv console("KTCON", ktcon);
  kttest::ScopedEnv keys("KTCON_KEYS", nullptr);
  kttest::ScopedEnv dump("KTCON_DUMP", nullptr);
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  DemoRun run;
  run.status = kttest::runProgram(args, &run.out);
  return run;
}

TEST(CondemoTools, CommandsPrintWhatTheToolsAnswer) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"terminfo"}, "1 0 0 0\n"},
      {{"reskind", "0", "m"}, "0 2 MSG Сообщения\n"},
      {{"reskind", "0", "\"\""}, "0 0  Все\n"},
      {{"reskind", "9", "m"}, "1 9 ??? ???\n"},
      {{"restype", "0", "s"}, "0 9 S SCROL\n"},
      {{"restype", "10", "s"}, "1 10 ? ???\n"},
      {{"timer", "500", "100", "2600"}, "5\n"},
      {{"timer", "0", "100", "1000"}, "10\n"},
      {{"timer", "300", "200", "1000"}, "2\n"},  // at 400 and 800
      {{"helpresolve", ":guide.hlp", "12"}, "guide.hlp 12\n"},
      {{"helpresolve", "SOURCE", "12"}, "12\n"},
      {{"dbtname", "--tooldir", "/opt/kt", "accts"}, "/opt/kt/accts.dbt\n"},
      {{"dbtname", "--tooldir", "/opt/kt/", "accts.dat"}, "/opt/kt/accts.dat\n"},
      {{"dbtname", "--tooldir", "/" + std::string(250, 'd'), "accts"},
       "the name does not fit in 260 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const DemoRun run = condemo("headless:80x25", c.args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, c.printed);
  }
}

TEST(CondemoTools, BadArgumentsShowTheUsage) {
  const DemoRun run = condemo("headless:80x25", {"timer", "500", "0", "100"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("usage: condemo"), std::string::npos);
}

}  // namespace
