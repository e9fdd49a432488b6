// The runner as a user calls it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

int ktlrun(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out);
}

TEST(KtlRun, PrintsTextForms) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const Row rows[] = {
      {{"--text", "INTEGER", "-1", "0", "-1", "0x800"}, "FFFFFFFF\n"},
      {{"--text", "INTEGER", "7", "5", "-1", "0x100"}, "    7\n"},
      {{"--text", "DOUBLE", "1.5"}, "1.5000\n"},
      {{"--text", "MONEY", "12.34", "0", "-1", "0x200"}, "12-34\n"},
      {{"--text", "DATE", "1.2.2024", "0", "-1", "0x40"}, " 1 февраля 2024 г.\n"},
      {{"--text", "TIME", "13:05:09.07", "0", "-1", "0x40"}, "13:05:09.07\n"},
      {{"--text", "STRING", "счёт", "6", "-1", "2"}, "  счёт\n"},
      {{"--text", "NUMERIC", "-1234.5", "0", "1", "4"}, "-1'234.5\n"},
      {{"--text", "BIGINT", "-2", "0", "-1", "0x800"}, "FFFFFFFFFFFFFFFE\n"},
      {{"--text", "BOOL", "1"}, "True\n"},
      {{"--text", "UNDEFINED", "-"}, "Undefined\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(ktlrun(r.args, &out), 0) << r.args[1];
    EXPECT_EQ(out, r.out) << r.args[1];
  }
}

TEST(KtlRun, RawPrintsTheOemBytes) {
  std::string out;
  ASSERT_EQ(ktlrun({"--raw", "--text", "STRING", "Счёт"}, &out), 0);
  EXPECT_EQ(out, kttest::iconvFromUtf8("CP866", "Счёт\n"));
}

TEST(KtlRun, UsageErrorsExitThree) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--text"},
      {"--text", "INTEGER"},
      {"--text", "NOSUCH", "1"},
      {"--text", "INTEGER", "12x"},
      {"--text", "INTEGER", "99999999999"},
      {"--text", "DATE", "31-12-2024"},
      {"--text", "TIME", "25:61"},
      {"--text", "MONEY", "1e400"},
      {"--text", "INTEGER", "1", "wide"},
      {"--text", "INTEGER", "1", "0", "-1", "0", "extra"},
      {"--text", "OBJECT", "1"},
  };
  for (const auto& args : cases) {
    std::string out;
    EXPECT_EQ(ktlrun(args, &out), 3) << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(out.find("usage: ktlrun"), std::string::npos) << out;
  }
}

}  // namespace
