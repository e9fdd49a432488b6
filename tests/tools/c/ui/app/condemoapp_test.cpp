// The application core as a user of condemo and of dictport meets it:
// exit orders, bodies that throw, ends by level, and dictport's exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

int condemo(std::vector<std::string> args, std::string* out) {
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", "Esc");
  args.insert(args.begin(), kttest::testBinDir() + "/condemo");
  return kttest::runProgram(args, out);
}

TEST(CondemoApp, ExitOrderByLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"exitorder"}, "D B A C\n"},
      {{"exitorder", "3"}, "D C\n"},
      {{"exitorder", "-1"}, "C\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(condemo(c.args, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(CondemoApp, ABodyThatThrowsShowsItsMessageAndExits255) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {{"throw", "int", "5"}, "Integer Handler\n5\n"},
      {{"throw", "str", "lost"}, "String Handler\nlost\n"},
      {{"throw", "null"}, "String Handler\nNULL-pointer\n"},
      {{"throw", "std", "bad"}, "STD Exception Handler\nbad\n"},
      {{"throw", "kt", "closed"}, "KTException Handler\nclosed\n"},
      {{"throw", "num", "big"}, "Numeric: big\n"},
      {{"throw", "other"}, "Unknown Exception Handler\nc\\conmain, line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string out;
    EXPECT_EQ(condemo(c.args, &out), 255);
    EXPECT_EQ(out.rfind(c.shown, 0), 0u) << out;
  }
}

TEST(CondemoApp, AnAbnormalEndKeepsItsBufferedOutputAndExitsThree) {
  struct Case {
    const char* level;
    const char* code;
    int status;
    const char* printed;
  };
  const Case cases[] = {
      {"-1", "7", 3, "ending\nnegative\n"},
      {"0", "7", 7, "ending\nzero\nnegative\n"},
      {"9999", "0", 0, "ending\nzero\nnegative\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::string out;
    EXPECT_EQ(condemo({"abort", c.level, c.code}, &out), c.status);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(DictportExports, TheFiveExitProcedureFunctionsAndNoMore) {
  const std::string command =
      "nm -D --defined-only " + kttest::binDir() + "/dictport | awk '$2==\"T\"{print $3}' | sort";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string names;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) names += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names,
            "KtlAddExitProc\nKtlAddExitProcEx\nKtlDelExitProc\nKtlRunExitProc\nKtlRunExitProcEx\n");
}

}  // namespace
