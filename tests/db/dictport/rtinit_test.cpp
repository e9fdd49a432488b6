/*
 * Runs two built programs as child processes and judges them by exit code and captured output. The
 * first test hands the probe its directories through environment variables, then looks for the
 * state lines it prints at start, after changes and at exit. The second starts dictport without
 * arguments and checks how it ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kttest.h"

namespace {

TEST(RuntimeInit, SetBeforeMainAndReleasedAtExit) {
  // The probe lives apart from the deliverables; cpmapper is found there,
  // and the request settings in a directory of KTCNFG.
  kttest::TempDir cnfg;
  kttest::writeFile(cnfg.file("ktreq.ini"), "REPCOUNT=7\n");
  setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
  setenv("KTCNFG", cnfg.path().c_str(), 1);
  std::string out;
  ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/rtinitprobe"}, &out), 0) << out;
  unsetenv("KTEXEDIR");
  unsetenv("KTCNFG");
  EXPECT_NE(out.find("repcount=7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("main bound=1 locks=1 slot=1 calllock=1 params=0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("unbound once bound=1 "), std::string::npos) << out;
  EXPECT_NE(out.find("set bound=1 locks=1 slot=1 calllock=1 params=2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("exit bound=0 locks=0 slot=0 calllock=0 params=0\n"), std::string::npos)
      << out;
}

TEST(RuntimeInit, DictportStartsAndEndsCleanly) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({kttest::binDir() + "/dictport"}, &out), 2) << out;
  // Sanitizer reports carry these words, so an instrumented build can show errors that the exit
  // code alone does not.
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
}

}  // namespace
