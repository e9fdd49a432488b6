// Files: create from a layout and its faults, open by name, stat, and
// the SQLite layout the shell sees.
#include <sys/stat.h>

#include <filesystem>

#include "btrtest.h"

namespace {

using namespace btrtest;
namespace fs = std::filesystem;

const uint16_t X = 0x100;

// Ten-byte records, one INTEGER key over bytes 1-4.
std::string intLayout() { return layout(10, 1, {{1, 4, X, 1}}); }

// Four key bytes and six dots fill the ten bytes that intLayout asks for.
std::string intRecord(int32_t v) { return le32(uint32_t(v)) + "......"; }

// Several cases sit just past a limit: a segment of 4 bytes at position 8 ends on byte 11 of a
// 10-byte record, and segments of 200 and 56 bytes make a key of 256, one more than allowed.
TEST(Create, RefusesBadLayoutsAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::string layout;
    int16_t status;
  } cases[] = {
      {"record length 0", layout(0, 1, {{1, 4, X, 1}}), 28},
      {"page size 100", layout(10, 1, {{1, 4, X, 1}}, 0, "", 100), 24},
      {"page size 0", layout(10, 1, {{1, 4, X, 1}}, 0, "", 0), 24},
      {"120 keys", layout(10, 120, {{1, 4, X, 1}}), 26},
      {"a key without its segment", layout(10, 2, {{1, 4, X, 1}}), 22},
      {"segment continued past the end", layout(10, 1, {{1, 4, X | 0x10, 1}}), 22},
      {"position 0", layout(10, 1, {{0, 4, X, 1}}), 27},
      {"segment past the record", layout(10, 1, {{8, 4, X, 1}}), 27},
      {"segment of length 0", layout(10, 1, {{1, 0, X, 0}}), 29},
      {"INTEGER of 3 bytes", layout(10, 1, {{1, 3, X, 1}}), 29},
      {"FLOAT of 2 bytes", layout(10, 1, {{1, 2, X, 2}}), 29},
      {"key longer than 255", layout(300, 1, {{1, 200, X | 0x10, 0}, {201, 56, X, 0}}), 29},
      {"NUMERIC", layout(10, 1, {{1, 4, X, 8}}), 49},
      {"BFLOAT", layout(10, 1, {{1, 4, X, 9}}), 49},
      {"type 12", layout(10, 1, {{1, 4, X, 12}}), 49},
      {"type 200", layout(10, 1, {{1, 4, X, 200}}), 49},
      {"segments disagree on duplicates", layout(10, 1, {{1, 2, X | 0x10 | 1, 0}, {3, 2, X, 0}}),
       45},
      {"both null rules", layout(10, 1, {{1, 4, X | 0x8 | 0x200, 1}}), 45},
      {"collating sequence on an INTEGER", layout(10, 1, {{1, 4, X | 0x20, 1}}, 0, upperAcs()), 45},
      {"AUTOINC with duplicates", layout(10, 1, {{1, 4, X | 1, 15}}), 45},
      {"collating sequence missing", layout(10, 1, {{1, 4, X | 0x20, 0}}), 48},
      {"collating sequence without 0xAC",
       layout(10, 1, {{1, 4, X | 0x20, 0}}, 0, "\xAB" + upperAcs().substr(1)), 48},
      {"key number given twice", layout(10, 2, {{1, 4, X, 1, 0, 3}, {5, 4, X, 1, 0, 3}}, 0x400),
       26},
      {"key number 119", layout(10, 1, {{1, 4, X, 1, 0, 119}}, 0x400), 26},
      {"a bare file layout cut short", std::string(10, '\0'), 22},
  };
  kttest::TempDir dir;
  for (const auto& c : cases) {
    // All cases share one path, so a file left behind by one of them would show in its own check
    // and not be hidden by the next name.
    std::string path = dir.file("bad.btr");
    EXPECT_EQ(create(path, c.layout), c.status) << c.what;
    EXPECT_FALSE(fs::exists(path)) << c.what;
  }
  // A missing data buffer and a missing length both give 22, even though the length of the first
  // call claims 100 bytes.
  uint8_t pos[128] = {};
  std::string name = cname(dir.file("null.btr"));
  uint32_t len = 100;
  EXPECT_EQ(btrCall()(14, pos, nullptr, &len, name.data(), uint8_t(name.size()), 0), 22);
  EXPECT_EQ(btrCall()(14, pos, nullptr, nullptr, name.data(), uint8_t(name.size()), 0), 22);
}

TEST(Create, KeyNumberMinusOneKeepsAnExistingFileAndZeroReplacesIt) {
  kttest::TempDir dir;
  std::string path = dir.file("k.btr");
  ASSERT_EQ(create(path, intLayout()), 0);
  {
    File f;
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(intRecord(1)), 0);
  }
  // With key number -1 an existing file gives 59, and the count below shows that its record is
  // still there.
  EXPECT_EQ(create(path, intLayout(), -1), 59);
  EXPECT_EQ(shell(path, "select count(*) from rec"), "1\n");
  // The new layout has records of 12 bytes instead of 10, and the count of 0 shows that the file
  // was replaced and not merely opened.
  EXPECT_EQ(create(path, layout(12, 1, {{1, 4, X, 1}}), 0), 0);
  EXPECT_EQ(shell(path, "select count(*) from rec"), "0\n");
  EXPECT_EQ(shell(path, "select length(v) from meta where k = 'file'"), "16\n");
  EXPECT_EQ(create(dir.file("no/such/dir.btr"), intLayout()), 25);
}

TEST(Create, TheFileHoldsExactlyTheDocumentedSchema) {
  kttest::TempDir dir;
  std::string path = dir.file("schema.btr");
  // Three segments make two keys: 0x10 joins bytes 5-12 to the segment after it, bytes 13-16, so
  // key 1 is 12 bytes long.
  ASSERT_EQ(create(path, layout(20, 2, {{1, 4, X, 1}, {5, 8, X | 0x10 | 1, 0}, {13, 4, X | 1, 3}})),
            0);
  // Only the second key has an index on pos. The key tables are WITHOUT ROWID, so their primary
  // keys add no index of their own to the list, while that of meta does.
  EXPECT_EQ(shell(path, "select type, name from sqlite_master order by name"),
            "table|k0\ntable|k1\nindex|k1pos\ntable|meta\ntable|rec\n"
            "index|sqlite_autoindex_meta_1\n");
  EXPECT_EQ(shell(path, "select sql from sqlite_master where name = 'rec'"),
            "CREATE TABLE rec(pos INTEGER PRIMARY KEY, ver INTEGER NOT NULL, fixed "
            "BLOB NOT NULL, tail BLOB)\n");
  EXPECT_EQ(
      shell(path, "select sql from sqlite_master where name = 'k1'"),
      "CREATE TABLE k1(kb BLOB, seq INTEGER, pos INTEGER, PRIMARY KEY(kb, seq)) WITHOUT ROWID\n");
  // The first key's table carries each record.
  EXPECT_EQ(shell(path, "select sql from sqlite_master where name = 'k0'"),
            "CREATE TABLE k0(kb BLOB, seq INTEGER, pos INTEGER, ver INTEGER NOT NULL, fixed BLOB "
            "NOT NULL, tail BLOB, PRIMARY KEY(kb, seq)) WITHOUT ROWID\n");
  // The keys entry takes 16 bytes for each segment, not for each key: 3 * 16 = 48. A new file has
  // no 'top' entry; that one appears once records have been deleted.
  EXPECT_EQ(shell(path, "select k, length(v) from meta order by k"),
            "file|16\nformat|8\nkeys|48\n");
  // SQLite stores WAL mode in the file itself, so the shell's own connection reports it.
  EXPECT_EQ(shell(path, "pragma journal_mode"), "wal\n");
}

TEST(Positions, AFreedPositionIsNeverGivenOutAgain) {
  kttest::TempDir dir;
  std::string path = dir.file("pos.btr");
  ASSERT_EQ(create(path, intLayout()), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  for (uint32_t k : {1, 2, 3}) ASSERT_EQ(f.insert(le32(k) + "abcdef"), 0);
  // The highest position goes first. 'top' must then stay at 3 when the record at position 2 is
  // deleted after it.
  for (uint32_t k : {3, 2}) {
    ASSERT_EQ(f.get(5, 0, le32(k)), 0);
    ASSERT_EQ(f.call(4, 0), 0);
  }
  EXPECT_EQ(shell(path, "select v from meta where k = 'top'"), "3\n");
  ASSERT_EQ(f.insert(le32(4) + "abcdef"), 0);
  // Only position 1 is still in use here, so SQLite's own choice, the largest rowid plus one,
  // would be 2. The remembered 3 makes it 4.
  EXPECT_EQ(f.position(), 4u);
  // Every record gone, and another process writes next.
  for (uint32_t k : {1, 4}) {
    ASSERT_EQ(f.get(5, 0, le32(k)), 0);
    ASSERT_EQ(f.call(4, 0), 0);
  }
  EXPECT_EQ(shell(path, "select count(*) from rec; select v from meta where k = 'top'"), "0\n4\n");
  // With rec empty SQLite would start again at 1. The other process has only the file to go by, so
  // it must read 'top' = 4 from there and give out 5.
  EXPECT_EQ(peer(path, {"2:0:10:5", "22:0:4"}), "0 0 0\n");
  EXPECT_EQ(shell(path, "select pos from rec"), "5\n");
}

// A file of the first format: positions by AUTOINCREMENT, an index on pos
// for every key and no record in a key table.  It is read and written in that form.
TEST(Open, AFileOfTheFirstFormatKeepsItsOwnForm) {
  kttest::TempDir dir;
  std::string path = dir.file("old.btr");
  ASSERT_EQ(create(path, intLayout()), 0);
  // Turns a new file into the old form: the format entry, a rec table that numbers by
  // AUTOINCREMENT, and a k0 without the record's columns but with an index on pos. This must
  // happen before the first open and insert, while the tables are empty.
  shell(path,
        "update meta set v = 'ktbtrv 1' where k = 'format';"
        " create table r2(pos integer primary key autoincrement, ver integer not null, fixed blob"
        " not null, tail blob); drop table rec; alter table r2 rename to rec;"
        " drop table k0; CREATE TABLE k0(kb BLOB, seq INTEGER, pos INTEGER, PRIMARY KEY(kb, seq))"
        " WITHOUT ROWID; CREATE INDEX k0pos ON k0(pos);"
        // The statement as a create of that format wrote it.
        " pragma writable_schema = on; update sqlite_master set sql = 'CREATE TABLE rec(pos INTEGER"
        " PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL, fixed BLOB NOT NULL, tail BLOB)' where"
        " name = 'rec'; pragma writable_schema = off;");
  // Taken before the library opens the file and compared again at the end, so that any table or
  // index that opening or writing adds or rewrites shows up.
  std::string schema = shell(path, "select type, name, sql from sqlite_master order by name");
  File f;
  ASSERT_EQ(f.open(path), 0) << schema;
  for (uint32_t k : {1, 2, 3}) ASSERT_EQ(f.insert(le32(k) + "abcdef"), 0);
  ASSERT_EQ(f.get(5, 0, le32(3)), 0);
  ASSERT_EQ(f.call(4, 0), 0);
  ASSERT_EQ(f.get(5, 0, le32(1)), 0);
  ASSERT_EQ(f.call(4, 0), 0);
  ASSERT_EQ(f.insert(le32(4) + "abcdef"), 0);
  // Position 3 was freed but is not used again, because AUTOINCREMENT keeps the highest number
  // given out in sqlite_sequence.
  EXPECT_EQ(f.position(), 4u);
  // The walk gives the first byte of each record, here the low byte of its key: 2 and 4 are left.
  EXPECT_EQ(f.walk(0), std::string("\x02\x04", 2));
  EXPECT_EQ(shell(path, "select seq from sqlite_sequence"), "4\n");
  // Key bytes are stored high byte first with the sign bit flipped, so that comparing bytes gives
  // numeric order: 2 is 02000000 in the record and 80000002 in the key table.
  EXPECT_EQ(shell(path, "select hex(kb), pos from k0 order by kb"), "80000002|2\n80000004|4\n");
  // Records were deleted, but this format has sqlite_sequence for the purpose and must not gain a
  // 'top' entry.
  EXPECT_EQ(shell(path, "select count(*) from meta where k = 'top'"), "0\n");
  EXPECT_EQ(shell(path, "select type, name, sql from sqlite_master order by name"), schema);
}

TEST(Open, FindsNamesInEveryFormTheyArriveIn) {
  kttest::TempDir dir;
  // The space and the mixed case are deliberate: the forms below cover quotes inside and outside
  // the prefix, other spellings of the case, and backslashes.
  std::string path = dir.file("Data File.BTR");
  ASSERT_EQ(create(path, intLayout()), 0);
  std::string back = path;
  for (char& c : back)
    if (c == '/') c = '\\';
  const std::string forms[] = {
      path,
      '"' + path + '"',
      "btrv:" + path,
      "BTRV:" + path,
      "\"btrv:" + path + '"',
      "bTrV:\"" + path + '"',
      dir.file("data file.btr"),
      dir.file("DATA FILE.btr"),
      back,
  };
  for (const auto& name : forms) {
    File f;
    EXPECT_EQ(f.open(name), 0) << name;
  }
}

TEST(Open, AnswersNotFoundBadNameAndNotOurFile) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("text.btr"), "just some text that is no database at all\n");
  kttest::writeFile(dir.file("empty.btr"), "");
  // A real SQLite database with a meta table and a format entry, so only the entry's value tells
  // that it is not one of ours.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/sqlite3", dir.file("other.db"),
                                "create table meta(k, v); insert into meta values('format', 'x')"}),
            0);
  std::string ours = dir.file("ours.btr");
  ASSERT_EQ(create(ours, intLayout()), 0);
  {
    File f;
    ASSERT_EQ(f.open(ours), 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(f.insert(intRecord(i)), 0);
  }
  std::string whole = kttest::readFile(ours);
  // In WAL mode new pages can still be in the file beside the main one. The size check makes sure
  // that the main file has grown enough for its halves to be a real truncation.
  ASSERT_GT(whole.size(), 4096u);
  // The first 100 bytes are just the SQLite file header: the file looks like a database but has no
  // complete page.
  kttest::writeFile(dir.file("cut.btr"), whole.substr(0, 100));
  kttest::writeFile(dir.file("half.btr"), whole.substr(0, whole.size() / 2));
  fs::create_directory(dir.file("folder.btr"));
  struct Case {
    std::string name;
    int16_t status;
  } cases[] = {
      {dir.file("missing.btr"), 12},
      {"", 11},
      {"btrv:", 11},
      {"\"\"", 11},
      {dir.file("text.btr"), 30},
      {dir.file("empty.btr"), 30},
      {dir.file("other.db"), 30},
      {dir.file("cut.btr"), 30},
      {dir.file("half.btr"), 30},
      {dir.file("folder.btr"), 30},
  };
  for (const auto& c : cases) {
    File f;
    EXPECT_EQ(f.open(c.name), c.status) << c.name;
  }
  // Nothing was written into the foreign files.
  EXPECT_EQ(kttest::readFile(dir.file("text.btr")), "just some text that is no database at all\n");
  // SQLite takes an empty file for a new database and would fill it on the first write, so it has
  // to be refused and stay at zero bytes.
  EXPECT_EQ(kttest::readFile(dir.file("empty.btr")), "");
  EXPECT_FALSE(fs::exists(dir.file("text.btr-wal")));
  File f;
  // For an open the key number is the mode. Unknown modes give 1, even for a file that opens
  // without trouble otherwise.
  EXPECT_EQ(f.open(ours, 5), 1);
  EXPECT_EQ(f.open(ours, -5), 1);
  uint32_t len = 0;
  std::string name = cname(ours);
  EXPECT_EQ(btrCall()(0, nullptr, nullptr, &len, name.data(), uint8_t(name.size()), 0), 22);
  uint8_t pos[128];
  // A null name counts as an empty one and gives 11, while the null position block above gives 22.
  EXPECT_EQ(btrCall()(0, pos, nullptr, &len, nullptr, 0, 0), 11);
}

TEST(Open, ReadOnlyModeRefusesEveryWrite) {
  kttest::TempDir dir;
  std::string path = dir.file("ro.btr");
  ASSERT_EQ(create(path, layout(10, 1, {{1, 4, X, 1}}, 1)), 0);
  {
    File w;
    ASSERT_EQ(w.open(path), 0);
    ASSERT_EQ(w.insert(intRecord(7)), 0);
  }
  File f;
  ASSERT_EQ(f.open(path, -2), 0);
  EXPECT_EQ(f.insert(intRecord(8)), 46);
  // Reading is allowed and makes the record current. Without it the update and delete below could
  // fail for want of currency, with 8, and prove nothing about the mode.
  ASSERT_EQ(f.get(12, 0), 0);
  EXPECT_EQ(f.update(intRecord(9)), 46);
  EXPECT_EQ(f.call(4, 0), 46);
  f.data = le32(0x80000004) + le32(10);
  EXPECT_EQ(f.call(53, 0), 46);
  EXPECT_EQ(shell(path, "select count(*), hex(fixed) from rec"), "1|070000002E2E2E2E2E2E\n");
}

// Two keys (two segments, then one folded through the collating sequence)
// and three records, two of them equal in both keys.
class StatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("stat.btr");
    // Key 0 is two 2-byte integers joined by 0x10. Key 1 is the 8 bytes after them, compared
    // through upperAcs, so "abcdefgh" and "ABCDEFGH" are equal in it.
    sp = layout(12, 2, {{1, 2, X | 0x10 | 1 | 2, 1}, {3, 2, X | 1 | 2, 1}, {5, 8, X | 0x20 | 1, 0}},
                1, upperAcs(), 2048);
    ASSERT_EQ(create(path, sp), 0);
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(le16(1) + le16(2) + "abcdefgh"), 0);
    ASSERT_EQ(f.insert(le16(1) + le16(2) + "ABCDEFGH" + "tail"), 0);
    ASSERT_EQ(f.insert(le16(1) + le16(3) + "zzzzzzzz"), 0);
  }
  int16_t stat(uint32_t capacity) {
    // Both buffers are filled with marks, so the tests can tell bytes that the call wrote from
    // bytes it left alone.
    f.key.assign(255, 'N');
    f.data.assign(capacity, 'D');
    return f.call(15, 0, capacity);
  }
  kttest::TempDir dir;
  std::string path, sp;
  File f;
};

TEST_F(StatTest, GivesCountsKeyNumbersAndTheCollatingSequence) {
  ASSERT_EQ(stat(2265), 0);
  // 16 bytes for the file, 16 for each of three segments, and 265 for the collating sequence: 329,
  // well below the capacity given.
  ASSERT_EQ(f.dataLen, 16u + 48 + 265);
  EXPECT_EQ(le32At(f.data, 6), 3u);
  // Stat gives back the layout that create took, except for the counts and key numbers put in
  // below. Segment entries start at 16, 32 and 48, with the count of distinct values at offset 6,
  // the same in both segments of key 0.
  std::string expected = sp;
  expected.replace(6, 4, le32(3));
  expected.replace(16 + 6, 4, le32(2));  // key 0: (1,2) and (1,3)
  expected.replace(32 + 6, 4, le32(2));
  expected.replace(48 + 6, 4, le32(2));  // key 1: "ABCDEFGH" twice, "ZZZZZZZZ"
  // Byte 14 of a segment entry is the key number. Those of key 0 are already 0 in the layout.
  expected[48 + 14] = 1;
  EXPECT_EQ(f.data, expected);
  EXPECT_EQ(f.key, std::string(255, 'N'));
}

TEST_F(StatTest, ARoomForTheLayoutsOnlyLeavesTheSequenceOut) {
  // 64 is 16 + 3 * 16, exactly the layouts. Leaving out the sequence is no error, but one byte
  // less gives 22 and nothing is written, not even the part that would fit.
  ASSERT_EQ(stat(64), 0);
  EXPECT_EQ(f.dataLen, 64u);
  EXPECT_EQ(f.data.substr(0, 16), sp.substr(0, 6) + le32(3) + sp.substr(10, 6));
  EXPECT_EQ(stat(63), 22);
  EXPECT_EQ(f.data, std::string(63, 'D'));
  EXPECT_EQ(f.key, std::string(255, 'N'));
}

TEST(Stat, NumberedKeysKeepTheirNumbers) {
  kttest::TempDir dir;
  std::string path = dir.file("num.btr");
  ASSERT_EQ(create(path, layout(10, 2, {{1, 4, X, 1, 0, 3}, {5, 4, X | 1, 14, 0, 7}}, 0x400)), 0);
  // The underscore in LIKE stands for exactly one character, so an index such as k7pos does not
  // match.
  EXPECT_EQ(shell(path, "select name from sqlite_master where name like 'k_' order by name"),
            "k3\nk7\n");
  File f;
  ASSERT_EQ(f.open(path), 0);
  ASSERT_EQ(f.insert(intRecord(5), 3), 0);
  // Keys are not renumbered from 0: only 3 and 7 exist, and any other number gives 6.
  EXPECT_EQ(f.get(12, 0), 6);
  EXPECT_EQ(f.get(12, 3), 0);
  EXPECT_EQ(f.get(12, 7), 0);
  f.data.assign(100, '\0');
  ASSERT_EQ(f.call(15, 0, 100), 0);
  EXPECT_EQ(uint8_t(f.data[16 + 14]), 3);
  EXPECT_EQ(uint8_t(f.data[32 + 14]), 7);
}

}  // namespace
