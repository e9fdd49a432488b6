// Local file information, the name helpers and the folder macros, and the
// condemo commands a user tries first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/files/termfiles.h"
#include "kttest.h"
#include "ui/tools/toolsdirs.h"

namespace {

TEST(FileInfoLocal, LocalTimeSizeAndFullName) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("f"), std::string(123, 'x'));
  ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", "2020-01-02 03:04:05", dir.file("f")}), 0);
  FileInfo info;
  ASSERT_EQ(fileInfoLocal(dir.file("f").c_str(), &info), 0);
  EXPECT_EQ(std::string(info.name), dir.file("f"));
  EXPECT_EQ(info.date.day, 2);
  EXPECT_EQ(info.date.month, 1);
  EXPECT_EQ(info.date.year, 2020);
  EXPECT_EQ(info.time.hour, 3);
  EXPECT_EQ(info.time.min, 4);
  EXPECT_EQ(info.time.sec, 5);
  EXPECT_EQ(info.time.hund, 0);
  EXPECT_EQ(info.size, 123u);

  // A sparse file of 4 GiB: the 32-bit size saturates, the 64-bit one holds.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/truncate", "-s", "4G", dir.file("big")}), 0);
  FsStat64 st;
  ASSERT_EQ(fileInfoLocal64(dir.file("big").c_str(), &info, &st), 0);
  EXPECT_EQ(info.size, 0xFFFFFFFFu);
  // The 64-bit operand matters: 4 << 30 would overflow a 32-bit int.
  EXPECT_EQ(st.size, int64_t{4} << 30);

  EXPECT_EQ(fileInfoLocal(dir.file("none").c_str(), &info), -1);

  // The convenience forms hand out the same parts; null outputs are skipped.
  DateRec date{};
  TimeRec time{};
  uint32_t size = 0;
  int64_t mtime = 0;
  char name[kTermNameField] = "";
  // The type of the last pointer selects the overload: uint32_t for the size, int64_t for the
  // modification time, char for the full name.
  ASSERT_EQ(fileInfoLocal(dir.file("f").c_str(), &date, &time, &size), 0);
  EXPECT_EQ(date.year, 2020);
  EXPECT_EQ(time.sec, 5);
  EXPECT_EQ(size, 123u);
  ASSERT_EQ(fileInfoLocal(dir.file("f").c_str(), nullptr, nullptr, &mtime), 0);
  // Filled again because info was last used for the other files, and the next line needs the time
  // of "f".
  ASSERT_EQ(fileInfoLocal(dir.file("f").c_str(), &info), 0);
  EXPECT_EQ(mtime, info.mtime);
  ASSERT_EQ(fileInfoLocal(dir.file("f").c_str(), &date, nullptr, name), 0);
  EXPECT_EQ(std::string(name), dir.file("f"));
  EXPECT_EQ(fileInfoLocal(dir.file("none").c_str(), &date, &time, &size), -1);
}

TEST(FileInfoLocal, CompareOrdersByDateThenTime) {
  struct Case {
    DateRec da;
    TimeRec ta;
    DateRec db;
    TimeRec tb;
    int expected;
  };
  // The larger unit decides even when the smaller ones point the other way: 1 February at hour 0
  // is later than 31 January at hour 23. In the last row the third time value outweighs the
  // second.
  const Case cases[] = {
      {{1, 1, 2020}, {0, 0, 0, 12}, {1, 1, 2020}, {0, 0, 0, 12}, 0},
      {{31, 12, 2019}, {0, 59, 59, 23}, {1, 1, 2020}, {0, 0, 0, 0}, -1},
      {{1, 2, 2020}, {0, 0, 0, 0}, {31, 1, 2020}, {0, 0, 0, 23}, 1},
      {{1, 1, 2020}, {0, 1, 0, 10}, {1, 1, 2020}, {0, 0, 1, 10}, -1},
  };
  for (const Case& c : cases) {
    // Zeroed so that the two records differ in nothing but the dates and times under test.
    FileInfo a{}, b{};
    a.date = c.da;
    a.time = c.ta;
    b.date = c.db;
    b.time = c.tb;
    EXPECT_EQ(fileInfoCompare(&a, &b), c.expected);
    // Swapping the arguments must flip the sign, and equal records must stay 0.
    EXPECT_EQ(fileInfoCompare(&b, &a), -c.expected);
  }
}

TEST(FileNames, NormalizeTrimAndFolderMacros) {
  EXPECT_EQ(pathNormalize("/a/b/name.ext"), "name.ext");
  EXPECT_EQ(pathNormalize("name"), "name");
  // A writable array rather than a literal, so the helper may cut the text in place; the blank
  // between the words stays.
  char text[] = "  two words \t ";
  EXPECT_STREQ(strTrimBlanks(text), "two words");

  ASSERT_EQ(toolsSetFolder(ToolsFolder::exec, "/opt/exe"), 0);
  // Stored with a trailing slash, yet the expansion below must give "/db/z" without a doubled one.
  ASSERT_EQ(toolsSetFolder(ToolsFolder::database, "/db/"), 0);
  sessSetDirLists("/p1;/p2", "/m");
  // %POOLDIR% stands for a list, so its whole piece is repeated for each folder: "%POOLDIR%/x.pl"
  // becomes "/p1/x.pl;/p2/x.pl".
  char buffer[200] = "%POOLDIR%/x.pl;%MACRODIR%/y;%EXECDIR%/bin;%DATABASEDIR%/z";
  EXPECT_EQ(sessExpandDirMacros(buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "/p1/x.pl;/p2/x.pl;/m/y;/opt/exe/bin;/db/z");
  ASSERT_EQ(toolsSetFolder(ToolsFolder::exec, "/a/much/longer/folder"), 0);
  // The macro text fits in 20 bytes, but two copies of the 21-character folder need at least 42.
  // The result is then a value above the buffer size, and the buffer keeps its text unexpanded.
  char small[20] = "%EXECDIR%%EXECDIR%";
  EXPECT_GT(sessExpandDirMacros(small, sizeof small), sizeof small);
  EXPECT_STREQ(small, "%EXECDIR%%EXECDIR%");
  // The folders and lists are process-wide and outlive the test, so they are emptied for whatever
  // runs next.
  sessSetDirLists("", "");
  toolsSetFolder(ToolsFolder::exec, "");
  toolsSetFolder(ToolsFolder::database, "");
}

TEST(FileCommands, CondemoCopiesListsAndRefusesTheTerminal) {
  kttest::TempDir dir;
  const std::string condemo = kttest::testBinDir() + "/condemo";
  kttest::writeFile(dir.file("s"), kttest::randomBytes(8192, 9));
  ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", "2020-01-02 03:04:05", dir.file("s")}), 0);
  std::string out;
  EXPECT_EQ(kttest::runProgram({condemo, "copy-local", dir.file("s"), dir.file("d")}, &out), 0);
  EXPECT_EQ(out, "8192\n");
  EXPECT_EQ(kttest::readFile(dir.file("d")), kttest::readFile(dir.file("s")));

  ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", "-p", dir.file("fl/sub")}), 0);
  for (const char* name : {"a.txt", "b.log", "c.dat"})
    kttest::writeFile(dir.file("fl/") + name, "");
  // The second mask again applies to the folder of the first. c.dat matches neither and is left
  // out, while sub and the dot entries are listed regardless of the masks.
  EXPECT_EQ(kttest::runProgram({condemo, "list-local", dir.file("fl/*.txt,*.log"), "--sort", "0",
                                "--folders-first"},
                               &out),
            0);
  EXPECT_EQ(out, ".\n..\nsub\na.txt\nb.log\n");

  // With no terminal the command must fail with status 255 and print the reason.
  EXPECT_EQ(kttest::runProgram({condemo, "term-copy", dir.file("s"), "$x.bin"}, &out), 255);
  EXPECT_EQ(out, "Расширение терминала KTEXTT.D32 отсутствует или имеет устаревшую версию\n");
  EXPECT_EQ(kttest::runProgram({condemo, "copy-local", dir.file("none"), dir.file("d2")}, &out),
            255);
  EXPECT_EQ(out, "Файл не найден\n");
}

}  // namespace

namespace {

TEST(DeferredCopy, WithoutAProcessRunsAtOnceAndReleasesTheCapturedFile) {
  kttest::TempDir dir;
  const std::string local = dir.file("edit.txt");
  kttest::writeFile(local, "x");
  // Registers the file first, so that the -1 from find below proves the entry was released and not
  // merely absent from the start.
  capturedFilesTable().capture(local, 99);
  // The same pointer is passed as command and as terminal name; that identity is what lets the
  // copy start.
  const char* terminal = "$edit.txt";
  EXPECT_TRUE(deferredCopyBack(0, 0, terminal, local.c_str(), terminal));
  EXPECT_EQ(capturedFilesTable().find(local), -1);
  EXPECT_EQ(kttest::readFile(local), "x") << "no terminal: the local copy stays";

  // Another command text than the terminal name starts nothing.
  const std::string other = "$edit.txt";
  EXPECT_FALSE(deferredCopyBack(0, 0, other.c_str(), local.c_str(), terminal));
  // A name too long for the record fails whole.
  const std::string longName = "/" + std::string(300, 'n');
  EXPECT_FALSE(deferredCopyBack(0, 0, terminal, longName.c_str(), terminal));
  EXPECT_EQ(termLastError(), ENAMETOOLONG);
}

}  // namespace
