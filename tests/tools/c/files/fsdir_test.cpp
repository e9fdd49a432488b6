/*
 * Checks directory scans, the find functions and the mask match against small directories built
 * for each test. A scan opens already placed on its first entry, moves on with fsDirNext while
 * that returns 0, and is ended with fsDirClose; an open that finds no acceptable entry gives null.
 * Flags and an optional filter decide which entries count. Listings are sorted or looked up by
 * name because directory order is not fixed.
 */
#include "files/fsdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/cpbinding.h"
#include "kttest.h"

namespace fs = std::filesystem;

namespace {

std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// A directory of two text files, a log file, a sub-directory and a link that
// leads nowhere.
class DirScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::writeFile(dir.file("a.txt"), "aa");
    kttest::writeFile(dir.file("B.TXT"), "bbbb");
    kttest::writeFile(dir.file("c.log"), "");
    fs::create_directory(dir.file("sub.txt"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling.txt"));
  }
  // Uses up and closes the scan. A null one gives an empty list; otherwise the first entry is
  // already loaded, hence the do loop. Sorting is by byte, so "B.TXT" comes before "a.txt".
  static std::vector<std::string> names(DirScan* s) {
    std::vector<std::string> out;
    if (!s) return out;
    do out.push_back(s->name);
    while (fsDirNext(s) == 0);
    fsDirClose(s);
    std::sort(out.begin(), out.end());
    return out;
  }
  kttest::TempDir dir;
};

TEST_F(DirScanTest, FlagsAndMask) {
  using V = std::vector<std::string>;
  // In these cases 2 takes files and 1 takes sub-directories that match the mask, while 16 and 8
  // take them whatever the mask, 8 adding "." and "..". Flags combine: 24 is 16 + 8 and lists
  // everything. The dangling link counts as a file.
  struct Case {
    const char* pattern;
    int flags;
    V expected;
  } cases[] = {
      {"*.txt", 2, V{"B.TXT", "a.txt", "dangling.txt"}},
      {"*.txt", 16, V{"B.TXT", "a.txt", "c.log", "dangling.txt"}},
      {"*.txt", 1, V{"sub.txt"}},
      {"*.txt", 8, V{".", "..", "sub.txt"}},
      {"*.TXT", 3, V{"B.TXT", "a.txt", "dangling.txt", "sub.txt"}},
      {"?.*", 2, V{"B.TXT", "a.txt", "c.log"}},
      {"*.*", 24, V{".", "..", "B.TXT", "a.txt", "c.log", "dangling.txt", "sub.txt"}},
      {"*.none", 2, V{}},
      {"*.none", 16, V{"B.TXT", "a.txt", "c.log", "dangling.txt"}},
  };
  for (const auto& c : cases) {
    std::string pattern = dir.file(c.pattern);
    EXPECT_EQ(names(fsDirOpen(pattern.c_str(), c.flags, nullptr)), c.expected)
        << c.pattern << " flags " << c.flags;
  }
  EXPECT_EQ(fsDirOpen(dir.file("missing/*.*").c_str(), 16, nullptr), nullptr);
  fsDirClose(nullptr);
}

TEST_F(DirScanTest, EntriesCarryStatAndFallBackToTheFindRecord) {
  DirScan* s = fsDirOpen(dir.file("*.txt").c_str(), 2, nullptr);
  ASSERT_NE(s, nullptr);
  int seen = 0;
  do {
    struct stat st;
    // lstat describes the link itself, which is what the scan must report for the dangling one;
    // stat would fail there.
    ASSERT_EQ(::lstat(dir.file(s->name).c_str(), &st), 0) << s->name;
    EXPECT_EQ(s->fullPath, dir.file(s->name));
    if (s->name == "dangling.txt") {
      // There is no target to describe, so mode is 0 and the link's modification time fills all
      // three time fields.
      EXPECT_EQ(s->mode, 0);
      EXPECT_EQ(s->size, st.st_size);
      EXPECT_EQ(s->mtime, st.st_mtime);
      EXPECT_EQ(s->atime, s->mtime);
      EXPECT_EQ(s->ctime, s->mtime);
    } else {
      EXPECT_EQ(s->mode & 0xF000, 0x8000) << s->name;
      EXPECT_EQ(s->size, st.st_size) << s->name;
      EXPECT_EQ(s->size32, st.st_size) << s->name;
    }
    ++seen;
  } while (fsDirNext(s) == 0);
  fsDirClose(s);
  EXPECT_EQ(seen, 3);
}

int skipAll(DirScan*) { return 1; }
// A nonzero return skips the entry, so a.txt with 2 bytes goes and B.TXT with 4 stays.
int onlyBig(DirScan* s) { return s->size < 3; }

TEST_F(DirScanTest, FilterSkipsEntries) {
  EXPECT_EQ(fsDirOpen(dir.file("*.*").c_str(), 26, skipAll), nullptr);
  EXPECT_EQ(names(fsDirOpen(dir.file("?.txt").c_str(), 2, onlyBig)),
            std::vector<std::string>{"B.TXT"});
}

TEST_F(DirScanTest, FindFunctionsMatchTheirPattern) {
  FsFind64i32 rec;
  intptr_t h = fsFindFirst64i32(dir.file("*.*").c_str(), &rec);
  ASSERT_NE(h, -1);
  std::map<std::string, FsFind64i32> seen;
  do seen[rec.name] = rec;
  while (fsFindNext64i32(h, &rec) == 0);
  EXPECT_EQ(fsFindClose(h), 0);
  // SetUp makes five of these; "." and ".." are the other two.
  EXPECT_EQ(seen.size(), 7u);  // every name, with or without a dot
  EXPECT_EQ(seen.at("sub.txt").attrib & kFsAttrSubdir, kFsAttrSubdir);
  EXPECT_EQ(seen.at("B.TXT").attrib & kFsAttrSubdir, 0u);
  EXPECT_EQ(seen.at("B.TXT").size, 4);

  kttest::writeFile(dir.file("nodot"), "");
  FsFind32i64 rec2;
  // "NO*" finds "nodot" because the match ignores case.
  h = fsFindFirst32i64(dir.file("NO*").c_str(), &rec2);
  ASSERT_NE(h, -1);
  EXPECT_STREQ(rec2.name, "nodot");
  EXPECT_EQ(fsFindNext32i64(h, &rec2), -1);
  fsFindClose(h);
  EXPECT_EQ(fsFindFirst32i64(dir.file("*.none").c_str(), &rec2), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(DirScanCurrent, NoPatternListsTheCurrentDirectory) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("only"), "");
  fs::path old = fs::current_path();
  fs::current_path(dir.path());
  DirScan* s = fsDirOpen(nullptr, 2, nullptr);
  // The old directory comes back before any assertion, since a failing ASSERT leaves the test at
  // once and would strand later tests in the temporary one.
  fs::current_path(old);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "only");
  EXPECT_EQ(s->fullPath, "only");
  EXPECT_EQ(fsDirNext(s), -1);
  fsDirClose(s);
}

TEST(DirScanCyrillic, NamesMadeFromOemAreListedBack) {
  ::setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
  cpBindMapper();
  ::unsetenv("KTEXEDIR");
  ASSERT_TRUE(cpMapperBound());
  kttest::TempDir dir;
  std::vector<std::string> made = {oem("Отчёт.txt"), oem("ДАННЫЕ.TXT"), oem("прочее.log")};
  for (const auto& n : made) {
    FILE* f = fsFopen((dir.path() + "/" + n).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_TRUE(fs::exists(dir.file("Отчёт.txt")));
  std::vector<std::string> listed;
  DirScan* s = fsDirOpen((dir.path() + "/*.txt").c_str(), 2, nullptr);
  for (bool more = s != nullptr; more; more = fsDirNext(s) == 0) listed.push_back(s->name);
  fsDirClose(s);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = {made[0], made[1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  cpUnbindMapper();
}

TEST(WildMatch, CaseBlindInTheSuiteLayout) {
  // Zero from fsWildMatch means a match. "*" may take nothing and "?" takes exactly one character;
  // in "a*b*c" against "aXXbYc" the stars take "XX" and "Y". The Cyrillic rows need case folding
  // by CP866 rules, where Ё and ё are neighbours at 0xF0 and 0xF1 while А and а lie 32 apart.
  struct Case {
    std::string mask, name;
    bool match;
  } cases[] = {
      {"*.TXT", "readme.txt", true},
      {"a?c", "abcd", false},
      {"*", "", true},
      {"a*b*c", "aXXbYc", true},
      {"a*b*c", "aXXbY", false},
      {"**x", "x", true},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {oem("*.ДОК"), oem("отчёт.док"), true},
      {oem("Ё?"), oem("ёж"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fsWildMatch(c.mask.c_str(), c.name.c_str()) == 0, c.match) << c.mask << " " << c.name;
}

}  // namespace
