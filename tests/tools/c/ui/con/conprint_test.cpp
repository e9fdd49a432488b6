// The print-file channel: files, and print devices as a pipe into lpr.
// The machine has no print spooler, so a stand-in lpr on PATH keeps what
// it is given.
#include "ui/con/conprint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kttest.h"

namespace {

TEST(PrintChannel, DeviceNames) {
  const std::pair<const char*, bool> cases[] = {
      {"LPT1", true},     {"lpt9", true},     {"LPT1:", true}, {"PRN", true},    {"prn:", true},
      {"DEF", true},      {"NET", true},      {"LPT0", false}, {"LPT10", false}, {"LPT", false},
      {"PRN.txt", false}, {"out.prn", false}, {"", false},     {nullptr, false},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(prnIsDevice(name), device) << name;
}

class PrintDevice : public testing::Test {
 protected:
  void SetUp() override {
    const std::string lpr = bin_.file("lpr");
    kttest::writeFile(lpr, "#!/bin/sh\ncat > '" + dir_.file("spooled") + "'\necho \"$#\" > '" +
                               dir_.file("argc") + "'\n");
    chmod(lpr.c_str(), 0755);
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  kttest::TempDir dir_, bin_;
  char cwd_[4096];
};

TEST_F(PrintDevice, APrintDeviceIsAPipeIntoLpr) {
  kttest::ScopedEnv path("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
  FILE* printer = prnFileOpen("LPT1");
  ASSERT_NE(printer, nullptr);
  for (const char c : std::string("line 1\r\n\x0C")) EXPECT_EQ(prnFilePut(printer, c), c & 0xFF);
  EXPECT_EQ(prnFileClose(printer), 0);
  EXPECT_EQ(kttest::readFile(dir_.file("spooled")), "line 1\r\n\x0C");
  EXPECT_EQ(kttest::readFile(dir_.file("argc")), "0\n");  // no arguments, no shell words
  EXPECT_NE(access(dir_.file("LPT1").c_str(), F_OK), 0);  // never a file of that name
}

TEST_F(PrintDevice, WithoutLprTheDeviceCannotBeOpened) {
  kttest::ScopedEnv path("PATH", "/nonexistent");
  EXPECT_EQ(prnFileOpen("PRN"), nullptr);
  EXPECT_NE(access(dir_.file("PRN").c_str(), F_OK), 0);
}

TEST_F(PrintDevice, AFailingLprIsAFailedClose) {
  kttest::writeFile(bin_.file("lpr"), "#!/bin/sh\ncat >/dev/null\nexit 1\n");
  kttest::ScopedEnv path("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
  FILE* printer = prnFileOpen("NET");
  ASSERT_NE(printer, nullptr);
  prnFilePut(printer, 'x');
  EXPECT_EQ(prnFileClose(printer), EOF);
}

// An lpr that ends without reading: the writes fail, the program goes on.
TEST_F(PrintDevice, AnLprThatEndsEarlyIsAWriteError) {
  kttest::writeFile(bin_.file("lpr"), "#!/bin/sh\nexit 0\n");
  kttest::ScopedEnv path("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
  FILE* printer = prnFileOpen("LPT2");
  ASSERT_NE(printer, nullptr);
  // More than a pipe holds: a write meets the closed pipe whenever lpr ends.
  bool failed = false;
  for (int i = 0; i < 1 << 20 && !failed; ++i) failed = prnFilePut(printer, 'x') == EOF;
  EXPECT_TRUE(failed);
  EXPECT_TRUE(std::ferror(printer));
  EXPECT_EQ(prnFileClose(printer), EOF);
}

TEST_F(PrintDevice, OtherNamesAreFiles) {
  FILE* file = prnFileOpen("report.prn");
  ASSERT_NE(file, nullptr);
  prnFilePut(file, 'A');
  prnFilePut(file, 0);
  EXPECT_EQ(prnFileClose(file), 0);
  EXPECT_EQ(kttest::readFile(dir_.file("report.prn")), std::string("A\0", 2));
  EXPECT_EQ(prnFileOpen("missing/dir/x.prn"), nullptr);
  EXPECT_EQ(prnFileOpen(""), nullptr);
}

}  // namespace
