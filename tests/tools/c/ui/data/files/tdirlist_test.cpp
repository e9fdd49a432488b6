// The script file list: members over local folders, moves, the mask limit
// and the split sizes of an extended terminal list.
#include "data/files/tdirlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fakelink.h"
#include "kttest.h"
#include "ui/hostseam.h"

namespace {

TEST(TDirList, MembersInTableOrder) {
  const char* expected[] = {"Sort",   "List",  "Copy",        "Remove",       "Name",      "Size",
                            "SizeEx", "Ftime", "Fdate",       "Count",        "IsDir",     "IsDel",
                            "IsCopy", "Init",  "Constructor", "Constructor2", "Destructor"};
  // Members are checked by index, so one inserted in the middle shifts all those after it and
  // fails here.
  for (int i = 0; i < 17; ++i) EXPECT_STREQ(TDirList::kMembers[i], expected[i]);
}

TEST(TDirList, ListsCopiesMovesAndRemovesLocally) {
  kttest::TempDir dir;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/mkdir", "-p", dir.file("src/sub"), dir.file("dst")}), 0);
  kttest::writeFile(dir.file("src/a.txt"), "aaaa");
  kttest::writeFile(dir.file("src/b.txt"), "bb");
  kttest::writeFile(dir.file("src/c.log"), "c");

  TDirList list;
  ASSERT_TRUE(list.List("$" + dir.file("src/*.txt"), "F", 0)) << "no terminal: listed locally";
  // Sorted first so that index 0 is a.txt, whose four bytes are checked below.
  list.Sort(kSortName, false);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Name(0), "a.txt");
  EXPECT_EQ(list.Size(0), 4);
  EXPECT_EQ(list.SizeEx(0), 0);
  // Compared with false rather than negated: an empty result for a bad index would pass a plain
  // negation but does not equal false.
  EXPECT_EQ(list.IsDir(1), false);
  EXPECT_FALSE(list.Name(2).has_value()) << "out of range gives no result";
  EXPECT_FALSE(list.Size(-1).has_value());
  ASSERT_TRUE(list.List(dir.file("src/*.*"), "d", 0));
  EXPECT_EQ(list.Count(), 3) << "., .. and sub";

  // The true after the target folder turns the copy into a move, so each entry ends up both copied
  // and deleted and the sources are gone.
  ASSERT_TRUE(list.Copy(dir.file("src/*.txt"), 0, dir.file("dst"), true, false, false));
  EXPECT_EQ(kttest::readFile(dir.file("dst/a.txt")), "aaaa");
  EXPECT_EQ(kttest::readFile(dir.file("dst/b.txt")), "bb");
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.IsCopy(i), true);
    EXPECT_EQ(list.IsDel(i), true);
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("src/a.txt").c_str(), &st), 0);

  // Remove fills the list anew with the files it deleted.
  ASSERT_TRUE(list.Remove(dir.file("dst/*.txt")));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_NE(stat(dir.file("dst/b.txt").c_str(), &st), 0);
  EXPECT_EQ(stat(dir.file("src/c.log").c_str(), &st), 0);
}

TEST(TDirList, AMaskOf260CharactersIsScriptError42) {
  TDirList list;
  // 259 characters is the longest mask accepted; only the absence of an exception matters here,
  // not the result.
  EXPECT_NO_THROW(list.List(std::string(259, 'm'), "3", 0));
  // Caught by hand because both the error code and the text are checked. The text is in CP866, so
  // the expected one is converted from UTF-8.
  try {
    list.List(std::string(260, 'm'), "3", 0);
    FAIL() << "no error";
  } catch (const XDirListError& error) {
    EXPECT_EQ(error.code, 42);
    EXPECT_EQ(
        std::string(error.what()),
        kttest::iconvFromUtf8("CP866", "Длина параметра 'mask' (260) превышает допустимую (259)"));
  }
}

TEST(TDirList, ExtendedSizesSplitAtTheGibibyte) {
  // The hook is global, so its old value is kept and put back after the listing.
  bool (*was)() = hostTermAttached;
  hostTermAttached = [] { return true; };
  FakeLink link(true);
  // 5 GiB + 7 travels as a low word of 2^30 + 7 and a high word of 1. The list must join them and
  // split again at 2^30, giving Size 7 and SizeEx 5.
  const uint64_t size = (uint64_t{5} << 30) + 7;
  const std::string entry = le32(0xFFFFFFFF) + le32(static_cast<uint32_t>(size)) +
                            le32(static_cast<uint32_t>(size >> 32)) + '\x01' + '\x01' + le16(2024) +
                            std::string(3, '\0') + '\0' + '\0' + le16(3) + "big";
  // Replies are served in order: the first answers request 60, the second the list request 109.
  link.replies = {le16(3) + le16(70) + le16(51) + le16(0), le32(0) + le16(1) + entry};
  TDirList list;
  ASSERT_TRUE(list.List("$*.*", "3", 1));
  hostTermAttached = was;
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0].procedure, 60);
  EXPECT_EQ(link.sent[1].procedure, 109);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Size(0), 7);
  EXPECT_EQ(list.SizeEx(0), 5);
}

}  // namespace
