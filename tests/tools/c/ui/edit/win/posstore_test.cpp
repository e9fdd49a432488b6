// The position store: records as the position files hold them, the shift
// rule, bookmark order, and damaged files.
#include "edit/win/posstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Fills the position lists with posNew, saves them, and checks both the raw bytes of the 318-byte
// records and the lists that loading builds again. The history list runs from newest to oldest and
// its file the other way round; bookmarks are kept sorted by name and are also written in reverse.
// Saving the history empties its list, and loading replaces what a list held. The history, the
// bookmarks and the stack are shared by the whole process, so the fixture clears them after each
// test.
std::vector<std::string> files(RingList* list) {
  std::vector<std::string> out;
  for (PositionRec* r = posFirst(list); r; r = posNextOr(list, r)) out.push_back(r->file);
  return out;
}

// "-" stands for an unnamed record, whose name field is not read.
std::vector<std::string> names(RingList* list) {
  std::vector<std::string> out;
  for (PositionRec* r = posFirst(list); r; r = posNextOr(list, r))
    out.push_back(r->named ? r->name : "-");
  return out;
}

// Copies the record out, since the bytes of a string need not be aligned for the struct. The
// caller must have checked the size: i is not tested here.
PositionFileRec recordAt(const std::string& bytes, size_t i) {
  PositionFileRec rec;
  std::memcpy(&rec, bytes.data() + i * sizeof rec, sizeof rec);
  return rec;
}

class PosStore : public testing::Test {
 protected:
  void TearDown() override {
    posListClear(posHistoryList());
    posListClear(posBookmarkList());
    posStackClear();
  }
  kttest::TempDir dir_;
};

TEST_F(PosStore, HistoryKeepsTheHundredNewestOldestFirst) {
  // Of the 150 records the oldest 50 drop out on saving, which leaves /f50 to /f149.
  for (int i = 0; i < 150; ++i)
    posNew(posHistoryList(), nullptr, ("/f" + std::to_string(i)).c_str(), nullptr, i, 0, i, 0, 0);
  const std::string path = dir_.file("hist");
  ASSERT_EQ(posHistorySave(path.c_str()), 0);
  EXPECT_EQ(ringCount(posHistoryList()), 0);  // saving frees the list
  const std::string bytes = kttest::readFile(path);
  ASSERT_EQ(bytes.size(), 100u * 318);
  EXPECT_STREQ(recordAt(bytes, 0).file, "/f50");
  EXPECT_STREQ(recordAt(bytes, 99).file, "/f149");
  EXPECT_EQ(recordAt(bytes, 99).topLine, 149);
  ASSERT_EQ(posHistoryLoad(path.c_str()), 100);
  EXPECT_EQ(posHistoryFirstFile(), std::string("/f149"));
  EXPECT_EQ(posLast(posHistoryList())->file, "/f50");
}

TEST_F(PosStore, FieldsLandAtTheirBytes) {
  // No number here contains a zero byte, because the literals they are compared with would end at
  // it. The bytes all differ, so a swapped field or byte order shows.
  PositionRec* r = posNew(posHistoryList(), nullptr, "/a/b", nullptr, 0x01020304, 0x0506,
                          0x0708090a, 0x0b0c, 7);
  r->hex = 1;
  const std::string path = dir_.file("hist");
  ASSERT_EQ(posHistorySave(path.c_str()), 0);
  const std::string b = kttest::readFile(path);
  ASSERT_EQ(b.size(), 318u);
  EXPECT_EQ(b.substr(0, 4), std::string(4, '\0'));
  // The explicit length 5 takes the NUL after the path into the comparison.
  EXPECT_EQ(b.substr(4, 5), std::string("/a/b\0", 5));
  EXPECT_EQ(b.substr(264, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(b.substr(268, 2), "\x06\x05");
  EXPECT_EQ(b.substr(270, 4), "\x0a\x09\x08\x07");
  EXPECT_EQ(b.substr(274, 2), "\x0c\x0b");
  // In a history record this byte is the hex flag; in a bookmark file the same byte holds the
  // bookmark's number.
  EXPECT_EQ(b[276], 1);
  EXPECT_EQ(b[277], 7);
  EXPECT_EQ(b.substr(278), std::string(40, '\0'));
}

// A path that does not fit the record is left out, never cut into the
// name of another file.
TEST_F(PosStore, ALongPathIsLeftOutOfTheFile) {
  const std::string fits = "/" + std::string(258, 'a');  // 259 bytes and the NUL
  // The path field runs from byte 4 to byte 263, which is 260 bytes; this path needs 261 with its
  // NUL.
  const std::string longer = fits + "b";
  posNew(posHistoryList(), nullptr, fits.c_str(), nullptr, 0, 0, 0, 0, 0);
  posNew(posHistoryList(), nullptr, longer.c_str(), nullptr, 0, 0, 0, 0, 0);
  const std::string path = dir_.file("hist");
  ASSERT_EQ(posHistorySave(path.c_str()), 0);
  const std::string b = kttest::readFile(path);
  ASSERT_EQ(b.size(), 318u);
  EXPECT_EQ(std::string(recordAt(b, 0).file), fits);
}

TEST_F(PosStore, DamagedFilesLoadTheirWholeRecords) {
  PositionFileRec good{};
  std::strcpy(good.file, "/good");
  good.line = 4;
  // A path field filled to its last byte has no NUL to end it, so the loader must skip the record.
  PositionFileRec noNul{};
  std::memset(noNul.file, 'x', sizeof noNul.file);
  std::string bytes(reinterpret_cast<char*>(&good), sizeof good);
  bytes += std::string(reinterpret_cast<char*>(&noNul), sizeof noNul);
  bytes += std::string(reinterpret_cast<char*>(&good), 100);  // a cut record
  const std::string path = dir_.file("hist");
  kttest::writeFile(path, bytes);
  // Of 318 + 318 + 100 bytes only the first record counts: the second has no NUL, the third is not
  // whole.
  EXPECT_EQ(posHistoryLoad(path.c_str()), 1);
  EXPECT_EQ(files(posHistoryList()), std::vector<std::string>{"/good"});
  EXPECT_EQ(posHistoryLoad(path.c_str()), 1);  // a second load replaces the list
  EXPECT_EQ(ringCount(posHistoryList()), 1);
  // A failed load still empties the list, which held one record before.
  EXPECT_EQ(posHistoryLoad(dir_.file("missing").c_str()), -1);
  EXPECT_EQ(ringCount(posHistoryList()), 0);
}

TEST_F(PosStore, BookmarksSortByNameUnnamedFirst) {
  // Added out of order, so the sorting is left to posNew. Names compare as text, which puts "10"
  // before "2".
  for (const char* n : {"2", "10", "b", "A"})
    posNew(posBookmarkList(), n, "/f", nullptr, 0, 0, 0, 0, 0);
  posNew(posBookmarkList(), nullptr, "/f", nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(names(posBookmarkList()), (std::vector<std::string>{"-", "10", "2", "A", "b"}));
  EXPECT_NE(posFindByName(posBookmarkList(), "a"), nullptr);  // names ignore case
}

TEST_F(PosStore, BookmarksSaveTheirNumberInReverseOrder) {
  // The names are numbers that fit one byte; loading turns that byte back into the name.
  for (const char* n : {"3", "12", "200"})
    posNew(posBookmarkList(), n, ("/f" + std::string(n)).c_str(), nullptr, 0, 0, 5, 0, 0);
  const std::string path = dir_.file("bm");
  ASSERT_EQ(posBookmarksSave(path.c_str()), 0);
  const std::string b = kttest::readFile(path);
  ASSERT_EQ(b.size(), 3u * 318);
  // List order 12, 200, 3; the file holds it reversed.
  EXPECT_EQ(static_cast<uint8_t>(b[276]), 3);
  // The cast matters here: 200 would read as a negative number where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(b[318 + 276]), 200);
  EXPECT_EQ(static_cast<uint8_t>(b[636 + 276]), 12);
  ASSERT_EQ(posBookmarksLoad(path.c_str()), 3);
  EXPECT_EQ(names(posBookmarkList()), (std::vector<std::string>{"12", "200", "3"}));
  EXPECT_EQ(posFindByName(posBookmarkList(), "3")->file, "/f3");
}

TEST_F(PosStore, LinesFollowInsertsAndDeletes) {
  struct Case {
    int32_t changeLine, delta, before, after;
  } cases[] = {
      {5, 2, 9, 11},  {5, 2, 6, 6},  {5, 2, 7, 9},  {5, 2, 5, 5},  {5, 2, 2, 2},
      {5, -3, 20, 17}, {5, 0, 20, 20}, {5, 2, -1, -1},
  };
  TextDoc doc{};
  doc.fileName = "/f";
  for (const Case& c : cases) {
    RingList list;
    // A list local to the round, which TearDown does not know, so it is set up and cleared here.
    posListInit(&list, 0);
    PositionRec* same = posNew(&list, nullptr, "/f", nullptr, 0, 0, c.before, 0, 0);
    PositionRec* other = posNew(&list, nullptr, "/F", nullptr, 0, 0, c.before, 0, 0);
    DocChange change{0, c.changeLine, 0, c.delta, c.changeLine, 0};
    posShiftLines(&list, &change, &doc);
    EXPECT_EQ(same->line, c.after) << c.changeLine << " " << c.delta << " " << c.before;
    EXPECT_EQ(other->line, c.before) << "another file, differing in case";
    posListClear(&list);
  }
}

}  // namespace
