// The windows of file copies on a headless screen with a key script: what
// the progress window shows, a confirmed Ctrl-Break stopping a script
// list's copy with the window closed behind it, the overwrite question's
// beeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "console/connull.h"
#include "data/files/copyask.h"
#include "data/files/tdirlist.h"
#include "kttest.h"
#include "ui/app/appbreak.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/engine/progress.h"

namespace {

class CopyWindows : public testing::Test {
 protected:
  void open(const char* keys) {
    std::deque<ConScriptItem> script;
    std::string bad;
    ASSERT_TRUE(conParseKeyScript(keys, script, bad)) << bad;
    auto backend =
        std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "", script);
    backend_ = backend.get();
    conInstallBackend(std::move(backend));
    conOpen(-1);
  }
  // The tests after these find the null console again, where nothing waits.
  void TearDown() override {
    brkClear();
    conClose();
    conInstallBackend(std::make_unique<NullConsole>());
  }
  std::string screen() const {
    std::string s;
    for (const ConCell& c : backend_->grid()) s += static_cast<char>(c.ch);
    return s;
  }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }

  HeadlessConsole* backend_ = nullptr;
};

TEST_F(CopyWindows, OpensWithTheLabelAdvancesByKilobytesAndCloses) {
  open("");
  const std::string before = screen();
  const CopyProgressLabel label{"Sending", "a.txt"};
  EXPECT_EQ(fileCopyProgress(0, 10 * 1024, 0, const_cast<CopyProgressLabel*>(&label)), 0);
  EXPECT_EQ(progressDepth(), 1);
  EXPECT_TRUE(shows(" Sending a.txt "));
  EXPECT_TRUE(shows("     10")) << "the total in kilobytes";
  EXPECT_EQ(fileCopyProgress(1, 10 * 1024, 5 * 1024 + 1000, nullptr), 0);
  EXPECT_TRUE(shows("      5"));
  EXPECT_EQ(fileCopyProgress(2, 10 * 1024, 10 * 1024, nullptr), 0);
  EXPECT_EQ(progressDepth(), 0);
  EXPECT_EQ(screen(), before);

  EXPECT_EQ(fileCopyProgress(0, 0, 0, nullptr), 0);
  EXPECT_TRUE(shows(" Copy ")) << "the default label";
  EXPECT_EQ(fileCopyProgress(7, 0, 0, nullptr), 0);
  EXPECT_EQ(fileCopyProgress(2, 0, 0, nullptr), 0);
  EXPECT_EQ(progressDepth(), 0);
}

// A list copy of two files of three blocks each, with a Ctrl-Break pending.
TEST_F(CopyWindows, AConfirmedBreakStopsTheListCopyAndClosesTheWindow) {
  struct Case {
    const char* keys;
    bool progress;
    bool copied;
  };
  const Case cases[] = {
      {"\"д\"", true, false},  // stopped after the first block
      {"\"н\"", true, true},   // asked, then copied on
      {"", false, true},       // no progress: nothing asks
  };
  bool opened = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (opened) conClose();
    open(c.keys);
    opened = true;
    kttest::TempDir dir;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", dir.file("src"), dir.file("dst")}), 0);
    kttest::writeFile(dir.file("src/a.bin"), std::string(9000, 'a'));
    TDirList list;
    brkRaise();
    EXPECT_EQ(list.Copy(dir.file("src/*.*"), 0, dir.file("dst"), false, c.progress, false),
              c.copied);
    EXPECT_EQ(progressDepth(), 0);
    EXPECT_FALSE(shows("Copy")) << "the window is closed";
    struct stat st;
    EXPECT_EQ(stat(dir.file("dst/a.bin").c_str(), &st) == 0, c.copied)
        << "a stopped copy leaves no target";
    EXPECT_EQ(list.IsCopy(0), c.copied);
    brkClear();
  }
}

TEST_F(CopyWindows, TheOverwriteQuestionBeepsTwiceAsItStarts) {
  open("Enter");
  FileInfo source{}, target{};
  std::snprintf(target.name, sizeof target.name, "$c:/t.txt");
  EXPECT_EQ(fileAskOverwrite("Copy", &source, &target, 28), 1);
  EXPECT_EQ(backend_->beeps(), 2);
}

}  // namespace
