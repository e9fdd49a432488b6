// The built-ins of the "system" module as a user meets them: scripts run
// by ktlrun, the test mode read from a real "ktreq.ini".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome ktlrun(const kttest::TempDir& dir, const std::string& source) {
  kttest::writeFile(dir.file("t.mac"), source);
  Outcome r;
  r.status = kttest::runProgram({kttest::testBinDir() + "/ktlrun", dir.file("t.mac")}, &r.out);
  return r;
}

TEST(KtlRunBuiltins, PrintsWhatTheBuiltinsAnswer) {
  kttest::ScopedEnv settings("KTCNFG", nullptr);
  kttest::TempDir dir;
  // SubStr stops at the end of the text, so only "c" is left from position 3. Mod keeps the sign
  // of the dividend, a shift by 33 acts like one by 1, and Round takes halves away from zero.
  const Outcome strings =
      ktlrun(dir,
             "PrintLn(SubStr(\"abc\", 3, 5), \"|\", Index(\"abcb\", \"b\", 3), \"|\", "
             "Mod(-7, 3), \"|\", ShiftBits(1, 33), \"|\", Round(2.5, 0), \"|\", "
             "Round(-2.5, 0));\n");
  EXPECT_EQ(strings.status, 0);
  EXPECT_EQ(strings.out, "c|4|-1|2|3.0000|-3.0000\r\n");
  // One month back from January crosses into the previous year. Day 730120 for 1.1.2000 counts 1
  // January of year 1 as day 1.
  const Outcome dates =
      ktlrun(dir, "PrintLn(DateShift(Date(15, 1, 2021), 0, -1), \"|\", Int(Date(1, 1, 2000)));\n");
  EXPECT_EQ(dates.status, 0);
  EXPECT_EQ(dates.out, "15.12.2020|730120\r\n");
}

TEST(KtlRunBuiltins, ABadDateStopsTheRun) {
  kttest::TempDir dir;
  const Outcome r = ktlrun(dir, "VAR d = Date(30, 2, 2021);\nPrintLn(\"after\");\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, dir.file("t.mac") + "(1): ERROR 42: Ошибка выполнения Bad date used\n");
}

TEST(KtlRunBuiltins, TestModeInTheSettingsFreezesTheClock) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("ktreq.ini"), "TESTMODE=1\n");
  kttest::ScopedEnv settings("KTCNFG", dir.path().c_str());
  // Date(TRUE) is not frozen with Date(), so comparing them gives False in test mode and True
  // without it.
  const char* source = "PrintLn(Date(), \" \", Time(), \" \", Date(TRUE) == Date());\n";
  Outcome r = ktlrun(dir, source);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "31.12.2099 23:59:59 False\r\n");
  kttest::writeFile(dir.file("ktreq.ini"), "TESTMODE=0\n");
  r = ktlrun(dir, source);
  EXPECT_EQ(r.status, 0);
  // Only the tail is compared, since the real date and time change from run to run.
  EXPECT_NE(r.out.find(" True\r\n"), std::string::npos) << r.out;
}

}  // namespace
