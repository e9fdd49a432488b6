// The listing of a structure through the Bt functions run as a user would:
// over a dictionary and a data file written by a Python script straight
// through libktbtrv.so.
#include <gtest/gtest.h>

#include <string>

#include "kttest.h"

namespace {

class BtList : public testing::Test {
 protected:
  void SetUp() override {
    std::string out;
#ifdef KT_ASAN_RUNTIME
    // Python loads libktbtrv.so: the sanitizers' runtime must come first.
    kttest::ScopedEnv preload("LD_PRELOAD", KT_ASAN_RUNTIME);
    kttest::ScopedEnv options("ASAN_OPTIONS", "detect_leaks=0");
#endif
    ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", KT_EXAMPLES_DIR "/mkbank.py",
                                  kttest::binDir() + "/libktbtrv.so", dir.path()},
                                 &out),
              0)
        << out;
  }
  std::string btlist() const { return kttest::testBinDir() + "/btlist"; }

#ifdef KT_SANITIZED
  kttest::ScopedEnv exeDir{"KTEXEDIR", kttest::binDir().c_str()};
#endif
  kttest::TempDir dir;
};

TEST_F(BtList, PrintsTheFieldNamesThenEveryRecordAsTextInUtf8) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({btlist(), "bank", dir.path(), "acct"}, &out), 0) << out;
  EXPECT_EQ(out,
            "Num|Name|Opened\n"
            "7|Петров-Водкин|31.12.1999\n"
            "12|Иванов|05.03.2010\n");
}

TEST_F(BtList, FailsForAMissingDictionaryOrStructure) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({btlist(), "nosuch", dir.path(), "acct"}, &out), 1);
  EXPECT_EQ(out, "btlist: nosuch: not found\n");
  EXPECT_EQ(kttest::runProgram({btlist(), "bank", dir.path(), "loans"}, &out), 1);
  EXPECT_EQ(out, "btlist: loans: no such structure\n");
  EXPECT_EQ(kttest::runProgram({btlist(), "bank"}, &out), 2);
}

}  // namespace
