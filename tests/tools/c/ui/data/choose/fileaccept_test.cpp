// The names the file chooser accepts, under its folder restriction, over a
// temporary tree with a symbolic link out of the allowed folder.
#include "ui/data/choose/fileaccept.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kttest.h"

namespace {

// Each test gets its own tree, in which near misses of the folder "ok" sit side by side: another
// case, a longer name, a link. The restriction belongs to the whole process and not to the
// fixture, so it has to be lifted after each test or it would reach the next one.
class FileAccept : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before children, since mkdir makes one level only. "ok" and "Ok" can both be
    // made only where the file system tells case apart; elsewhere the second mkdir fails and the
    // test body is not run.
    for (const char* d : {"ok", "ok/inner", "Ok", "ok2", "out"})
      ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0);
    kttest::writeFile(dir.file("ok/a.txt"), "a");
    kttest::writeFile(dir.file("out/secret.txt"), "s");
    // By its text a name below ok/link lies inside "ok", but its real folder is "out".
    ASSERT_EQ(symlink(dir.file("out").c_str(), dir.file("ok/link").c_str()), 0);
  }
  void TearDown() override { fileSelSetRestrict(0, nullptr); }
  kttest::TempDir dir;
};

// No restriction is in force here. A name ending in "/" has an empty last part and is refused, as
// are wildcards, a colon and ".."; names with the btrv: prefix, in either case of letters, pass
// without these checks.
TEST_F(FileAccept, NamesByTheirLastPart) {
  struct Case {
    std::string name;
    bool fileMode;
    bool accepted;
    // Checked on a refusal too: an existing folder is refused as a file, yet comes back with "/"
    // added so that the caller can go on into it.
    std::string selection;
  } cases[] = {
      {dir.file("ok/a.txt"), true, true, dir.file("ok/a.txt")},
      {dir.file("ok/new.txt"), true, true, dir.file("ok/new.txt")},
      {"", true, false, ""},
      {dir.file("ok/"), true, false, ""},
      {"dir/*.txt", true, false, ""},
      {dir.file("ok/a?.txt"), true, false, ""},
      {dir.file("ok/c:x"), true, false, ""},
      {dir.file("ok/.."), true, false, ""},
      {dir.file("ok/inner"), true, false, dir.file("ok/inner") + "/"},
      {dir.file("ok/inner"), false, true, dir.file("ok/inner")},
      {"btrv:any*thing", true, true, "btrv:any*thing"},
      {"BTRV:x", true, true, "BTRV:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string selection;
    EXPECT_EQ(fileSelAccept(c.name, c.fileMode, &selection), c.accepted);
    EXPECT_EQ(selection, c.selection);
  }
}

TEST_F(FileAccept, TheRestrictionComparesRealFoldersExactly) {
  const std::string ok = dir.file("ok");
  struct Case {
    int mode;
    std::string folders;
    std::string name;
    bool accepted;
  } cases[] = {
      {1, ok, dir.file("ok/a.txt"), true},
      {1, ok + "/", dir.file("ok/a.txt"), true},
      {1, ok, dir.file("ok/inner/x.txt"), false},  // mode 1: that folder only
      {2, ok, dir.file("ok/inner/x.txt"), true},   // mode 2: below it too
      {2, ok, dir.file("ok2/x.txt"), false},       // a longer name is another folder
      {2, ok, dir.file("Ok/x.txt"), false},        // names differing in case
      {2, ok, dir.file("ok/link/secret.txt"), false},  // a link out of it
      {2, ok, dir.file("ok/inner/../../out/secret.txt"), false},
      {2, ok, "btrv:" + dir.file("out/secret.txt"), false},
      {2, ok, "btrv:" + dir.file("ok/a.txt"), true},
      {2, dir.file("out") + ";" + ok, dir.file("ok/a.txt"), true},
      {2, "", dir.file("ok/a.txt"), false},
      {2, ok, dir.file("gone/x.txt"), false},
      {0, "", dir.file("out/secret.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.folders + " " + c.name);
    // Each call replaces the mode and folders of the case before. The null selection below shows
    // that a caller may ask for the verdict alone.
    fileSelSetRestrict(c.mode, c.folders.c_str());
    EXPECT_EQ(fileSelAccept(c.name, true, nullptr), c.accepted);
  }
}

TEST(FileAcceptDemo, TheCommandsAnswerAsAUserSeesThem) {
  const std::string condemo = kttest::testBinDir() + "/condemo";
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {{"choose-accept", "dir/*.txt"}, "refused\n"},
      {{"choose-accept", "--restrict", "1", "--folders", "/etc", "/etc/hostname"},
       "accepted /etc/hostname\n"},
      {{"ask-overwrite", "--silent", "28"}, "1\n"},
      {{"ask-overwrite", "--silent", "3"}, "3\n"},
  };
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  for (const Case& c : cases) {
    // The program's path has to go in front, and the cases are const, so a copy is extended.
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), condemo);
    std::string out;
    EXPECT_EQ(kttest::runProgram(argv, &out), 0) << c.args[0];
    EXPECT_EQ(out, c.printed) << c.args[0];
  }
}

// The view with the system hands the name to xdg-open as its one argument,
// never to a shell; here a stand-in xdg-open on PATH writes what it got.
TEST(FileSelView, XdgOpenGetsTheNameAsOneArgument) {
  kttest::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0700), 0);
  const std::string got = dir.file("got");
  // The script writes its argument count and first argument, so "a b.txt" split in two would show
  // as "2|a". It appends, so a second call would show as a second line, and %s leaves backslashes
  // as they are.
  kttest::writeFile(dir.file("bin/xdg-open"),
                    "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >>'" + got +
                        "'\n[ \"$1\" != fail ] || exit 3\n");
  ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0700), 0);
  const std::string condemo = kttest::testBinDir() + "/condemo";
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv tools("KTEXEDIR", kttest::binDir().c_str());
  struct Case {
    std::string path, name, printed, seen;
  } cases[] = {
      {dir.file("bin"), "a b.txt", "1\n", "1|a b.txt\n"},
      {dir.file("bin"), "x\"; touch pwned; \"", "1\n", "1|x\"; touch pwned; \"\n"},
      {dir.file("bin"), "dir\\\\", "1\n", "1|dir\\\\\n"},
      {dir.file("bin"), "$(touch pwned)", "1\n", "1|$(touch pwned)\n"},
      {dir.file("bin"), "fail", "0\n", "1|fail\n"},
      {dir.file("bin"), "", "0\n", ""},
      {dir.file("empty"), "a.txt", "0\n", ""},  // no xdg-open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a case that expects no call would read the line left by the one before.
    std::remove(got.c_str());
    // PATH holds this one folder, so a real xdg-open is not found; condemo and the script's
    // /bin/sh are named by full path.
    kttest::ScopedEnv path("PATH", c.path.c_str());
    std::string out;
    EXPECT_EQ(kttest::runProgram({condemo, "choose-view", c.name}, &out, dir.path()), 0);
    EXPECT_EQ(out, c.printed);
    struct stat st;
    EXPECT_EQ(stat(got.c_str(), &st) == 0 ? kttest::readFile(got) : "", c.seen);
  }
  struct stat st;
  // The runs had this folder as their current one, so a touch carried out by a shell would have
  // left its file here.
  EXPECT_NE(stat(dir.file("pwned").c_str(), &st), 0);
}

}  // namespace
