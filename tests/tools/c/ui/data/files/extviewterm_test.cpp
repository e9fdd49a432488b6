// Showing a file with an external program while a terminal is attached:
// the file goes to the terminal's temporary folder (a folder terminal
// here), the program gets that copy's name, and a failed copy says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/msgbox.h"
#include "folderterm.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "ui/app/extview.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"

namespace {

// A small shell script stands in for the external program and writes down the arguments it got,
// while message boxes are caught in this list instead of waiting for a key. With a FakeLink
// installed as the attached terminal, extViewFile sends the file over the link first and then runs
// the script with the copy's name. The tests compare the script's notes, the folder behind the
// terminal and the caught texts.
std::vector<std::string> shown;
int keepBox(int, const char* text) {
  shown.push_back(text);
  return 1;
}

class ExtViewTerminal : public testing::Test {
 protected:
  void SetUp() override {
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
    conOpen(-1);
    // The list outlives the fixture, so texts of an earlier test would otherwise be counted.
    shown.clear();
    before_ = msgSetBoxHook(keepBox);
    program_ = dir_.file("argcheck");
    // The script writes its argument count and first argument to its own path plus ".out". The
    // blank in the file's name would make the count 2 if the name were not passed as one argument.
    kttest::writeFile(program_, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out\"\nexit 0\n");
    ASSERT_EQ(chmod(program_.c_str(), 0700), 0);
    file_ = dir_.file("two words.txt");
    kttest::writeFile(file_, "shown text");
  }
  void TearDown() override {
    msgSetBoxHook(before_);
    conClose();
  }
  kttest::TempDir dir_;
  std::string program_, file_;
  MsgBoxFn before_ = nullptr;
};

TEST_F(ExtViewTerminal, TheTerminalsCopyIsShownAndLeftAsItWas) {
  ASSERT_EQ(mkdir(dir_.file("term").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.file("term/temp").c_str(), 0700), 0);
  FakeLink link(true);
  FolderTerminal terminal(dir_.file("term"));
  // The lambda holds terminal by reference, so the link must not be called once terminal is gone.
  link.answer = [&](const SentRequest& r) { return terminal(r); };
  EXPECT_EQ(extViewFile(0, program_.c_str(), file_.c_str()), 1);
  // The name starts with "$" and is relative to the terminal's folder.
  EXPECT_EQ(kttest::readFile(program_ + ".out"), "1\n$temp/two words.txt\n");
  EXPECT_EQ(kttest::readFile(dir_.file("term/temp/two words.txt")), "shown text");
  EXPECT_EQ(kttest::readFile(file_), "shown text");
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent.front().procedure, 100);
  EXPECT_TRUE(shown.empty());
}

TEST_F(ExtViewTerminal, AFailedCopyShowsTheErrorAndRunsNothing) {
  FakeLink link(true);  // no replies: every request fails
  EXPECT_EQ(extViewFile(0, program_.c_str(), file_.c_str()), 0);
  EXPECT_EQ(extViewFile(1, program_.c_str(), file_.c_str()), 0);
  struct stat st;
  // The script creates this file whenever it runs, so its absence shows that it was not started.
  EXPECT_NE(stat((program_ + ".out").c_str(), &st), 0);
  ASSERT_EQ(shown.size(), 2u);
  // Only the fixed start is compared; the reason follows it.
  const std::string head = cp866Lit("Ошибка пересылки файла на терминал|").data();
  EXPECT_EQ(shown[0].substr(0, head.size()), head);
}

}  // namespace
