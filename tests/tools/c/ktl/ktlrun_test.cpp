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

TEST(KtlRun, CastsAndOperatorsPrintTypedResultsAndReportErrors) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Row rows[] = {
      {{"--op", "+", "DATE", "31.12.2020", "INTEGER", "1"}, 0, "DATE 01.01.2021\n"},
      {{"--cast", "INTEGER", "5", "MONEY"}, 0, "MONEY 0.05\n"},
      {{"--money-double", "--cast", "INTEGER", "5", "MONEY"}, 0, "MONEY 5.00\n"},
      {{"--money", "2", "--cast", "INTEGER", "5", "MONEY"}, 1, "no rule\n"},
      {{"--money", "2", "--cast", "INTEGER", "5", "NUMERIC"}, 0, "NUMERIC 5.00\n"},
      {{"--cast", "STRING", "5", "MONEY"}, 0, "MONEY 5.00\n"},
      {{"--cast", "DOUBLE", "2.5", "DOUBLEL"}, 0, "DOUBLEL 2.5000\n"},
      {{"--cast", "TIME", "01:02:03.04", "INTEGER"}, 0, "INTEGER 372304\n"},
      {{"--cast", "BOOL", "1", "INTEGER"}, 1, "no rule\n"},
      {{"--op", "/", "INTEGER", "-2147483648", "INTEGER", "-1"}, 0, "INTEGER -2147483648\n"},
      {{"--op", "/", "INTEGER", "1", "INTEGER", "0"}, 2, "error 48: деление на нуль\n"},
      {{"--op", "/", "DOUBLE", "1", "DOUBLE", "0"},
       2,
       "error 42: Ошибка выполнения Floating point error : divide by zero\n"},
      {{"--op", "-", "TIME", "01:00:00", "TIME", "02:00:00"}, 0, "TIME 23:00:00.00\n"},
      {{"--op", "==", "UNDEFINED", "-", "INTEGER", "0"}, 0, "BOOL False\n"},
      {{"--op", "<", "STRING", "B", "STRING", "a"}, 0, "BOOL True\n"},
      {{"--op", "-", "STRING", "x"}, 2, "error 36: операция не определена (- STRING)\n"},
      {{"--op", "NOT", "INTEGER", "5"}, 0, "BOOL False\n"},
      {{"--money", "2", "--op", "+", "MONEY", "1", "MONEY", "2"},
       2,
       "error 37: операция не определена (OLDMON + OLDMON)\n"},
      {{"--cast", "STRING", "31.02.2024", "DATE"},
       2,
       "error 42: Ошибка выполнения Bad string for convert to date\n"},
      {{"--cast", "STRING", "$12.50", "NUMERIC"}, 0, "NUMERIC 12.50\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(ktlrun(r.args, &out), r.status) << r.args[1] << " " << r.args[2];
    EXPECT_EQ(out, r.out) << r.args[1] << " " << r.args[2];
  }
}

TEST(KtlRun, TokensOfAFile) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("t.mac"),
                    "2147483647 2147483648 #7FFFFFFF #FFFFFFFF 1.5 $12.50 \"a\" /* x /* y */ z */ "
                    "\"b\" <= < =");
  std::string out;
  EXPECT_EQ(ktlrun({"--tokens", dir.file("t.mac")}, &out), 0);
  EXPECT_EQ(out,
            "1:0 3 INTEGER 2147483647\n1:11 3 BIGINT 2147483648\n1:22 3 INTEGER 2147483647\n"
            "1:32 3 BIGINT 4294967295\n1:42 3 DOUBLE 1.5000\n1:46 3 MONEY 12.50\n"
            "1:53 4 STRING ab\n1:79 29 <=\n1:82 27 <\n1:84 17 =\n1:85 64\n");
  kttest::writeFile(dir.file("c.mac"), "a\r\n/* open\r\n");
  EXPECT_EQ(ktlrun({"--tokens", dir.file("c.mac")}, &out), 2);
  EXPECT_EQ(out, "c.mac(2,0): ERROR 2: комментарий не закрыт\n1:0 2 A\n3:0 64\n");
  EXPECT_EQ(ktlrun({"--tokens", dir.file("none.mac")}, &out), 3);
}

TEST(KtlRun, TreeAndCheckOfAFile) {
  kttest::TempDir dir;
  struct Row {
    const char* source;
    std::vector<std::string> args;
    int status;
    std::string out;  // "@" stands for the file's path
  };
  const Row rows[] = {
      {"a = b = -c * d + e OR f;\n", {"--tree"}, 0, "1 0 (<- A (<- B (|| (+ (- (* C D)) E) F)))\n"},
      {"IF (x) RETURN f(x, @y)[1].z ELSE [n ##](x) END;\nMACRO P() END",
       {"--tree"},
       0,
       "1 7 X\n1 3 F(X,@Y)[1].z\n1 7\n1 4\n2 6\n"},
      {"x = \"счёт\"", {"--tree"}, 0, "1 0 (<- X \"счёт\")\n"},
      {"VAR x = ;\n", {"--check"}, 1, "@(1,0): ERROR 14: неверное выражение\n"},
      {"MACRO P() END;\nMACRO P() END;\nIF (1) ELSE ELSE END;\n",
       {"--check"},
       1,
       "@(2,6): ERROR 16: переопределение идентификатора P\n"
       "@(3,12): ERROR 29: неожидаемая конструкция else\n"},
      {"CLASS A()\n CLASS B() END;\nEND;\n",
       {"--check"},
       1,
       "@(2,1): ERROR 80: Вложенные классы не поддерживаются\n"},
      {"x = (1;\n", {"--tree"}, 1, "@(1,6): ERROR 8: пропущена лексема )\n1 0 (<- X 1)\n"},
      {"x = 1", {"--check"}, 0, ""},
  };
  for (const Row& r : rows) {
    const std::string path = dir.file("t.mac");
    kttest::writeFile(path, kttest::iconvFromUtf8("CP866", r.source));
    std::vector<std::string> args = r.args;
    args.push_back(path);
    std::string out, want = r.out;
    for (size_t at; (at = want.find('@')) != std::string::npos && want.compare(at, 2, "@Y");)
      want.replace(at, 1, path);
    EXPECT_EQ(ktlrun(args, &out), r.status) << r.source;
    EXPECT_EQ(out, want) << r.source;
  }
  std::string out;
  EXPECT_EQ(ktlrun({"--check", dir.file("none.mac")}, &out), 3);
  EXPECT_EQ(ktlrun({"--tree"}, &out), 3);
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
      {"--cast", "INTEGER", "1"},
      {"--cast", "INTEGER", "1", "NOSUCH"},
      {"--op", "%", "INTEGER", "1", "INTEGER", "2"},
      {"--op", "+", "INTEGER", "1"},
      {"--op", "NOT", "BOOL", "1", "BOOL", "0"},
      {"--money", "3", "--cast", "INTEGER", "1", "MONEY"},
      {"--money"},
  };
  for (const auto& args : cases) {
    std::string out;
    EXPECT_EQ(ktlrun(args, &out), 3) << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(out.find("usage: ktlrun"), std::string::npos) << out;
  }
}

}  // namespace
