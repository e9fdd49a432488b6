// condemo's fmtname as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs the built condemo program and compares the format name it prints for a picture; the star
// takes the 12 given as first number, making FMT_NUMBER12.2.
TEST(CondemoFormat, NamesOfPictures) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"fmtname", "Type:C, Name:FMT_NUMBER*.2", "12", "4", "8"}, "FMT_NUMBER12.2\n"},
      {{"fmtname", "Type:KTL, Name:FMT_NUMBER", "12", "4", "8"}, "none\n"},
      {{"fmtname", "Name:FMT_DATE", "12", "4", "8"}, "none\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    std::string out;
    // A picture that gives no name prints "none" and still exits with 0.
    EXPECT_EQ(kttest::runProgram(args, &out), 0);
    EXPECT_EQ(out, c.out) << c.args[1];
  }
}

}  // namespace
