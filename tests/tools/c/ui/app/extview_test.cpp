// Showing a file with an external program: the name reaches the program
// as one argument whatever it holds (test -f answers for it), started and
// left to run or run under the wait window on the headless console.
#include "ui/app/extview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/conheadless.h"
#include "kttest.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

namespace {

class ExtView : public testing::Test {
 protected:
  void SetUp() override {
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
    conOpen(-1);
  }
  void TearDown() override { conClose(); }
  kttest::TempDir dir;
};

// A program that writes its argument count and first argument down.
TEST_F(ExtView, TheNameIsOneArgument) {
  const std::string program = dir.file("argcheck");
  kttest::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out\"\nexit 0\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  const char* names[] = {"plain.txt",          "two words.txt", "q\"uote.txt", "back\\\"slash.txt",
                         "$(touch pwned).txt", "end\\",         "a\\\\b"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    std::remove((program + ".out").c_str());
    EXPECT_EQ(extViewFile(0, program.c_str(), path.c_str()), 1);
    EXPECT_EQ(kttest::readFile(program + ".out"), "1\n" + path + "\n");
  }
  EXPECT_NE(access(dir.file("pwned").c_str(), F_OK), 0);
  EXPECT_EQ(extViewFile(0, "false", "a.txt"), 0);
  EXPECT_EQ(extViewFile(1, "true", "a.txt"), 1);
}

TEST_F(ExtView, NothingToRun) {
  EXPECT_EQ(extViewFile(0, "", "a.txt"), 0);
  EXPECT_EQ(extViewFile(0, nullptr, "a.txt"), 0);
  EXPECT_EQ(extViewFile(0, "true", ""), 0);
  EXPECT_EQ(extViewFile(1, "true", nullptr), 0);
  EXPECT_EQ(extViewFile(0, "no-such-program-here", "a.txt"), 0);
  EXPECT_EQ(extViewFile(1, "no-such-program-here", "a.txt"), 0);
}

}  // namespace
