// The chooser's entry list over a temporary tree: what is listed, the four
// sort orders and the row texts.
#include "ui/data/choose/filesel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Every test starts from a fresh temporary tree of two folders and five files with fixed sizes and
// modification times, and checks what fileSelList makes of it. The sizes and times are spread so
// that the name, extension, time and size orders all differ. names() keeps just the names for the
// order checks; the row test passes whole entries on to the text functions.
class FileSelList : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("Zed").c_str(), 0700), 0);
    struct File {
      const char* name;
      std::size_t size;
      time_t mtime;
    } files[] = {{"b.txt", 30, 3000}, {"a.txt", 10, 1000}, {"C.TXT", 20, 2000},
                 {"d.log", 5, 4000},  {"Mixed.Txt", 1, 500}};
    for (const File& f : files) {
      kttest::writeFile(dir.file(f.name), std::string(f.size, 'x'));
      // Set after the write, which would itself move the modification time. The array holds the
      // access time first, then the modification time.
      const struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, dir.file(f.name).c_str(), times, 0), 0);
    }
  }
  std::vector<std::string> names(const std::string& masks, bool fileMode, int key) {
    std::vector<std::string> out;
    for (const FileSelEntry& e : fileSelList(dir.path(), masks, fileMode, key)) out.push_back(e.name);
    return out;
  }
  kttest::TempDir dir;
};

using Names = std::vector<std::string>;

// Key 0 ignores case, so C.TXT falls between b.txt and d.log; key 1 goes by extension, then name;
// key 2 puts the newest first (4000, 3000, 2000, 1000, 500) and key 3 the largest (30, 20, 10, 5,
// 1). Key 9 lists as key 0 does. Masks filter files but not folders.
TEST_F(FileSelList, FoldersFirstThenTheMatchingFilesInTheirOrder) {
  struct Case {
    const char* masks;
    bool fileMode;
    int key;
    Names listed;
  } cases[] = {
      {"*.*", true, 0, {"..", "sub", "Zed", "a.txt", "b.txt", "C.TXT", "d.log", "Mixed.Txt"}},
      {"*.txt", true, 0, {"..", "sub", "Zed", "a.txt", "b.txt", "C.TXT", "Mixed.Txt"}},
      {"*.log, a*", true, 0, {"..", "sub", "Zed", "a.txt", "d.log"}},
      {"*.log;b*", true, 0, {"..", "sub", "Zed", "b.txt", "d.log"}},
      {"*", false, 0, {"..", "sub", "Zed"}},
      {"*.*", true, 1, {"..", "sub", "Zed", "d.log", "a.txt", "b.txt", "C.TXT", "Mixed.Txt"}},
      {"*.*", true, 2, {"..", "sub", "Zed", "d.log", "b.txt", "C.TXT", "a.txt", "Mixed.Txt"}},
      {"*.*", true, 3, {"..", "sub", "Zed", "b.txt", "C.TXT", "a.txt", "d.log", "Mixed.Txt"}},
      {"*.*", true, 9, {"..", "sub", "Zed", "a.txt", "b.txt", "C.TXT", "d.log", "Mixed.Txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.masks) + " " + std::to_string(c.key));
    // Folders of equal time and size sort by name in every order.
    Names got = names(c.masks, c.fileMode, c.key);
    // SetUp does not fix the folders' times, so keys 2 and 3 may put Zed first; either order
    // passes.
    if (c.key >= 2 && c.key <= 3 && got.size() > 2 && got[1] == "Zed") std::swap(got[1], got[2]);
    EXPECT_EQ(got, c.listed);
  }
}

TEST_F(FileSelList, TheRootHasNoParentAndAnUnreadableFolderOnlyOne) {
  const auto root = fileSelList("/", "*.*", false, 0);
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front().name, "..");
  EXPECT_EQ(names("*.*", true, 0).front(), "..");
  const auto gone = fileSelList(dir.file("missing"), "*.*", true, 0);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].name, "..");
}

TEST_F(FileSelList, RowsShowSizeOrKindAndTheTime) {
  const auto list = fileSelList(dir.path(), "a.txt", true, 0);
  // The mask leaves "..", sub, Zed and a.txt, so the file is at index 3.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(fileSelSizeText(list[0]), kttest::iconvFromUtf8("CP866", "<Вверх>"));
  EXPECT_EQ(fileSelSizeText(list[1]), kttest::iconvFromUtf8("CP866", "<Папка>"));
  EXPECT_EQ(fileSelSizeText(list[3]), "10");
  EXPECT_EQ(fileSelDateText(list[0]), "");
  FileSelEntry e;
  struct tm t = {};
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_isdst = -1;
  e.mtime = mktime(&t);
  EXPECT_EQ(fileSelDateText(e), " 4.03.2026  7:05");
}

}  // namespace
