// Local file lists over a prepared tree: masks, what is listed, delete
// mode and sorting, and the find data the file chooser gets.
#include "data/files/filelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/files/termfiles.h"
#include "kttest.h"
#include "ui/hostseam.h"

namespace {

// Prepares a fresh tree for each test. The four files have sizes and dates chosen so that sorting
// by name, size and date gives three different orders, and the folder docs.txt matches *.txt just
// as the files do, so a listing that confuses folders with files shows up.
class FileListTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", "-p", dir.file("Sub"), dir.file("docs.txt")}),
              0);
    file("b.txt", 300, "2021-05-05 10:00:00");
    file("A.TXT", 10, "2021-05-05 09:00:00");
    file("c.log", 20, "2020-01-01 00:00:00");
    file("d.dat", 5, "2022-02-02 02:02:02");
    // The folders get fixed dates that reverse their name order: by date Sub (2018) comes before
    // docs.txt (2019).
    ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", "2018-01-01", dir.file("Sub")}), 0);
    ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", "2019-01-01", dir.file("docs.txt")}), 0);
  }
  // The bytes must be written before touch runs, since writing sets the modification time to now.
  // ASSERT_EQ needs a void function and returns only from this helper, but a fatal failure during
  // SetUp still keeps the test body from running.
  void file(const char* name, std::size_t size, const char* when) {
    kttest::writeFile(dir.file(name), std::string(size, 'x'));
    ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", when, dir.file(name)}), 0);
  }
  // Keeps the list's own order and drops the two dot entries, which folder listings also contain.
  std::vector<std::string> names(const FileList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries)
      if (e.name != "." && e.name != "..") out.push_back(e.name);
    return out;
  }
  kttest::TempDir dir;
};

TEST_F(FileListTree, MasksWhatAndSortOrders) {
  struct Case {
    const char* mask;
    int what;
    int sortKey;  // -1: sorted by name only to compare
    bool foldersFirst;
    std::vector<std::string> expected;
  };
  // With kListBoth the mask filters files only, so "s*" still brings docs.txt; with kListFolders
  // it filters folders too, so "*.txt" leaves Sub out. "*.*" also matches Sub, which has no dot.
  // Matching and name order ignore case: *.TXT finds b.txt, and docs.txt precedes Sub.
  const Case cases[] = {
      // Files and folders: every folder (once), then matching files.
      {"*.txt,*.log", kListBoth, kSortName, false, {"A.TXT", "b.txt", "c.log", "docs.txt", "Sub"}},
      {" *.log ; *.TXT ", kListFiles, kSortName, false, {"A.TXT", "b.txt", "c.log"}},
      {"*.txt", kListFolders, kSortName, false, {"docs.txt"}},
      {"*.*", kListFiles, kSortSize, false, {"d.dat", "A.TXT", "c.log", "b.txt"}},
      {"*.*", kListFolders, kSortName, false, {"docs.txt", "Sub"}},
      {"*.*", kListFiles, kSortDate, false, {"c.log", "A.TXT", "b.txt", "d.dat"}},
      {"*", kListBoth, kSortDate, true, {"Sub", "docs.txt", "c.log", "A.TXT", "b.txt", "d.dat"}},
      {"s*", kListBoth, kSortName, true, {"docs.txt", "Sub"}},
      {"*.none", kListFiles, kSortName, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    FileList list;
    // Only the first mask of a list follows the folder path; the later ones must be looked up in
    // that same folder.
    ASSERT_TRUE(
        fileListFillLocal(&list, (dir.path() + "/" + c.mask).c_str(), c.what, kListPlain, 0));
    fileListSort(&list, c.sortKey, c.foldersFirst);
    EXPECT_EQ(names(list), c.expected);
  }
}

TEST_F(FileListTree, EntriesCarrySizeTimeAndFolderFlag) {
  FileList list;
  ASSERT_TRUE(fileListFillLocal(&list, dir.file("b.txt").c_str(), kListBoth, kListPlain, 0));
  // Looked up by name because kListBoth also returns the folders, so the file's position is not
  // fixed.
  const auto it = std::find_if(list.entries.begin(), list.entries.end(),
                               [](const FileListEntry& e) { return e.name == "b.txt"; });
  // Must be fatal: the checks below dereference the iterator, which is undefined at end().
  ASSERT_NE(it, list.entries.end());
  EXPECT_EQ(it->size, 300u);
  EXPECT_EQ(it->size64(), 300u);
  EXPECT_EQ(it->date.day, 5);
  EXPECT_EQ(it->date.year, 2021);
  // touch reads its date as local time, so an hour of 10 means the entry holds local time, not
  // UTC.
  EXPECT_EQ(it->time.hour, 10);
  EXPECT_FALSE(it->directory);
}

TEST_F(FileListTree, DeleteModeDeletesOnlyTheMatchedFiles) {
  FileList list;
  // docs.txt matches the mask and kListBoth asks for folders, yet delete mode neither lists nor
  // removes it.
  ASSERT_TRUE(fileListFillLocal(&list, (dir.path() + "/*.txt").c_str(), kListBoth, kListDelete, 0));
  fileListSort(&list, kSortName, false);
  EXPECT_EQ(names(list), (std::vector<std::string>{"A.TXT", "b.txt"}));
  // Deleted files stay in the list, marked, so a caller can report what was removed.
  for (const auto& e : list.entries) EXPECT_TRUE(e.deleted) << e.name;
  struct stat st;
  EXPECT_NE(stat(dir.file("b.txt").c_str(), &st), 0);
  EXPECT_EQ(stat(dir.file("c.log").c_str(), &st), 0);
  EXPECT_EQ(stat(dir.file("docs.txt").c_str(), &st), 0) << "a folder is never deleted";
}

TEST_F(FileListTree, BadMasksAndFoldersFailCleanly) {
  FileList list;
  // The mask part holds nothing but blanks and separators, so no mask is left after splitting and
  // the call fails. A missing folder, below, succeeds with an empty list instead.
  EXPECT_FALSE(fileListFillLocal(&list, (dir.path() + "/ ,; ,").c_str(), kListBoth, kListPlain, 0));
  EXPECT_EQ(termLastError(), EINVAL);
  EXPECT_TRUE(list.entries.empty());
  // A folder that is not there lists nothing.
  EXPECT_TRUE(fileListFillLocal(&list, dir.file("gone/*.*").c_str(), kListBoth, kListPlain, 0));
  EXPECT_TRUE(list.entries.empty());
}

// Arguments after the program text arrive as sys.argv[1] onwards. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::string python(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(kttest::runProgram(argv, &out), 0) << out;
  return out;
}

TEST_F(FileListTree, FindDataMatchesTheMsDosPacking) {
  // DOS dates start in 1980, so this older file must come out as 1 January 1980, 00:00:00.
  file("old.bin", 7, "1975-06-01 12:00:00");
  // Python packs each record from the file's status as the chooser reads it.
  const char* pack = R"(
import os, struct, sys, time
path, name = sys.argv[1], sys.argv[2]
st = os.stat(os.path.join(path, name))
t = time.localtime(st.st_mtime)
if t.tm_year < 1980:
    word = (1 << 21) | (1 << 16)
else:
    word = ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 |
            t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)
size = 0 if os.path.isdir(os.path.join(path, name)) else st.st_size
attr = 16 if os.path.isdir(os.path.join(path, name)) else 0
rec = struct.pack('<B261sIII', attr, name.encode(), word, size, 0)
sys.stdout.write(rec.hex())
)";
  // The record is compared whole as 1 + 261 + 3 * 4 = 274 unpadded bytes, so the name field must
  // be zero-filled after the name. For b.txt, 2021-05-05 10:00:00 packs to 41<<25 | 5<<21 | 5<<16
  // | 10<<11 = 0x52A55000.
  TermFindData data;
  FileList* list = termFindFirst((dir.path() + "/*.*").c_str(), false, true, &data);
  ASSERT_NE(list, nullptr);
  int seen = 0;
  // The first record is already filled by termFindFirst, so the test of termFindNext comes at the
  // end.
  do {
    ++seen;
    std::string hex;
    // Unsigned bytes keep values from 0x80 up from being sign-extended when printed with %02x.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&data);
    for (std::size_t i = 0; i < sizeof data; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", bytes[i]);
      hex += two;
    }
    EXPECT_EQ(hex, python(pack, {dir.path(), data.name})) << data.name;
  } while (termFindNext(list, &data));
  termFindClose(list);
  // Four files from SetUp and old.bin; the two folders are not reported.
  EXPECT_EQ(seen, 5);
}

}  // namespace

namespace {

TEST(StrSplitList, PiecesTrimmedAndEmptyOnesDropped) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
  };
  // Each character of the separators counts on its own. Blanks and tabs go only from the ends of a
  // piece, so "a b" stays whole, and with no separators the whole text is one piece.
  const Case cases[] = {
      {"*.txt, *.log ;*.dat", ",;", {"*.txt", "*.log", "*.dat"}},
      {" ,; ;, ", ",;", {}},
      {"", ",;", {}},
      {"a b,c", ",", {"a b", "c"}},
      {"a,b", "", {"a,b"}},
      {"\ta\t;b", ";", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts non-empty to show that the split replaces the old contents instead of appending.
    std::vector<std::string> out{"left over"};
    strSplitList(&out, c.text, c.separators);
    EXPECT_EQ(out, c.pieces);
  }
}

TEST(FileListCopy, ServerNamesAreFoundAlongTheHostsTransferFolders) {
  kttest::TempDir dir;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", dir.file("in"), dir.file("out")}), 0);
  kttest::writeFile(dir.file("in/a.txt"), "from the transfer folder");
  // Static because the lambda must convert to a plain function pointer and so cannot capture; it
  // also keeps the returned pointer valid.
  static std::string folders;
  // The first folder does not exist, so the search has to go on to the second one.
  folders = dir.file("nowhere") + ";" + dir.file("in");
  const auto before = hostTransferPath;
  hostTransferPath = [] { return folders.c_str(); };
  FileList list;
  list.entries.resize(1);
  list.entries[0].name = "a.txt";
  // EXPECT, not ASSERT, so that the global hook is put back below even when the copy fails.
  EXPECT_TRUE(fileListCopy(&list, "", false, dir.file("out").c_str(), false, false, nullptr,
                           nullptr, false));
  hostTransferPath = before;
  EXPECT_EQ(kttest::readFile(dir.file("out/a.txt")), "from the transfer folder");
  EXPECT_TRUE(list.entries[0].done);
}

}  // namespace
