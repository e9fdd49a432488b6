// CHECKNUMBER10 of "ktreq.ini" decides, for the recordsets of a process,
// whether decimal columns of ten decimal digits get NUMBER(10) fields.  The
// key is read once per process, so each setting runs a program of its own.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"

namespace {

TEST(CheckNumber10, SettingChoosesTheFieldOfTenDigitDecimals) {
  struct Case {
    const char* ini;  // null: no settings file
    const char* expected;
  } cases[] = {
      {"CHECKNUMBER10=y\n", "BALANCE number10\nRATE field\n"},
      {"CHECKNUMBER10=Yes\n", "BALANCE number10\nRATE field\n"},
      {"CHECKNUMBER10=N\n", "BALANCE field\nRATE field\n"},
      {"OTHER=Y\n", "BALANCE field\nRATE field\n"},
      {nullptr, "BALANCE field\nRATE field\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    kttest::TempDir dir;
    if (c.ini) kttest::writeFile(dir.file("ktreq.ini"), c.ini);
    std::string out;
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/checknumber_probe"}, &out, dir.path()),
              0);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
