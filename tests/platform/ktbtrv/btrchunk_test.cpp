// Chunks: reading and writing parts of a record by offset through a pointer,
// checked against the sqlite3 shell's view of the stored tail.
#include "btrtest.h"

namespace {

using namespace btrtest;

// Low word first, so the eight bytes form one little-endian number.
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
// The descriptor carries a raw address, so the buffer must stay alive and unmoved until the call
// returns.
std::string ptr(const void* p) { return le64(reinterpret_cast<uintptr_t>(p)); }

const uint32_t kRandom = 0x80000001, kNext = 0xC0000001, kTruncate = 0x80000004;

// Variable-length records of 8 fixed bytes (an INTEGER key over the first
// four) and one record whose tail is "0123456789".
class Chunks : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("chunk.btr");
    ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100 | 0x2, 1}}, 1)), 0);
    ASSERT_EQ(f.open(path), 0);
    ASSERT_EQ(f.insert(fixed + "0123456789"), 0);
    // The record is 18 bytes long, 8 fixed and 10 of tail: offset 8 is the tail's first byte and
    // 18 is just past the end.
    at = f.position();
  }
  // Whatever a chunk did to the record, its key's copy did alike.
  void TearDown() override { EXPECT_EQ(copyMismatches(path), "0\n"); }
  // A get chunk into buf; the status, with the bytes read in got.
  int16_t getChunk(uint32_t sub, uint32_t offset, uint32_t length, std::string& got,
                   uint32_t count = 1, uint32_t pos = 0) {
    // The buffer gets its full size before its address is taken, as a later resize could move it.
    got.assign(length, '?');
    // A get names its record by position ahead of the chunk fields; a pos of 0 here means the
    // fixture's own record.
    f.data = le32(pos ? pos : at) + le32(sub) + le32(count) + le32(offset) + le32(length) +
             ptr(length ? got.data() : nullptr);
    int16_t st = f.call(23, -2);
    // A chunk that meets the record's end comes back shorter than asked, and a failed call leaves
    // got empty.
    got.resize(st == 0 ? f.dataLen : 0);
    return st;
  }
  int16_t putChunk(uint32_t sub, uint32_t offset, const std::string& bytes, uint32_t count = 1) {
    // A put carries no position: it writes to the current record, whichever call last set that.
    f.data = le32(sub) + le32(count) + le32(offset) + le32(uint32_t(bytes.size())) +
             ptr(bytes.empty() ? nullptr : bytes.data());
    return f.call(53, 0);
  }
  int16_t truncate(uint32_t offset) {
    f.data = le32(kTruncate) + le32(offset);
    return f.call(53, 0);
  }
  std::string tail() {
    // The stored tail starts at record offset 8, and the shell ends its output with a newline,
    // which the expected strings include.
    return shell(path, "select cast(tail as text) from rec where pos = " + std::to_string(at));
  }

  kttest::TempDir dir;
  std::string path, fixed = le32(7) + "fix!";
  File f;
  uint32_t at = 0;
};

TEST_F(Chunks, GetReadsByOffsetFromTheRecordStart) {
  struct Case {
    uint32_t offset, length;
    int16_t status;
    std::string bytes;
  } cases[] = {
      {0, 8, 0, le32(7) + "fix!"}, {8, 4, 0, "0123"}, {6, 6, 0, "x!0123"},
      {16, 10, 0, "89"},           {17, 1, 0, "9"},   {18, 1, 103, ""},
      {100, 1, 103, ""},           {5, 0, 0, ""},
  };
  // Asking for 10 bytes at 16 succeeds with the two that are left, "89"; only a start at 18 or
  // later gives 103.
  for (const auto& c : cases) {
    std::string got;
    EXPECT_EQ(getChunk(kRandom, c.offset, c.length, got), c.status) << c.offset;
    EXPECT_EQ(got, c.bytes) << c.offset;
  }
}

TEST_F(Chunks, NextInRecordContinuesAfterThePreviousChunk) {
  std::string got;
  // This reads offsets 8 to 10, so the next chunk starts at 11 whatever offset is passed with it.
  // The last one is the single byte at 17.
  ASSERT_EQ(getChunk(kRandom, 8, 3, got), 0);
  for (std::string want : {"345", "678", "9"}) {
    ASSERT_EQ(getChunk(kNext, 0, 3, got), 0);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(getChunk(kNext, 0, 3, got), 103);
  // Writes continue the same way.
  ASSERT_EQ(putChunk(kRandom, 8, "ab"), 0);
  ASSERT_EQ(putChunk(kNext, 0, "cd"), 0);
  EXPECT_EQ(tail(), "abcd456789\n");
}

TEST_F(Chunks, BadDescriptorsChangeNothing) {
  std::string got;
  EXPECT_EQ(getChunk(0x80000002, 8, 2, got), 62);
  EXPECT_EQ(getChunk(kRandom, 8, 2, got, 2), 62);
  EXPECT_EQ(getChunk(kRandom, 8, 2, got, 1, 999), 43);
  f.data = le32(at) + le32(kRandom) + le32(1) + le32(8) + le32(2) + le64(0);
  EXPECT_EQ(f.call(23, -2), 62);
  // The null pointer above is a complete descriptor and gives 62; this one is four bytes short of
  // a whole pointer and gives 22.
  f.data = le32(at) + le32(kRandom) + le32(1) + le32(8) + le32(2) + le32(0);
  EXPECT_EQ(f.call(23, -2), 22);
  EXPECT_EQ(putChunk(0x80000003, 8, "zz"), 62);
  EXPECT_EQ(putChunk(kRandom, 8, "zz", 0), 62);
  f.data = le32(kRandom) + le32(1) + le32(8) + le32(2) + le64(0);
  EXPECT_EQ(f.call(53, 0), 62);
  f.data = le32(kRandom) + le32(1) + le32(8) + le32(2);
  EXPECT_EQ(f.call(53, 0), 22);
  f.data = le32(kTruncate);
  EXPECT_EQ(f.call(53, 0), 22);
  // Offset 7 would cut into the fixed part, and 19 lies past the end at 18. A write at 19 would
  // leave a gap, whereas one at 18 appends.
  EXPECT_EQ(truncate(7), 62);
  EXPECT_EQ(truncate(19), 103);
  EXPECT_EQ(putChunk(kRandom, 19, "zz"), 103);
  EXPECT_EQ(tail(), "0123456789\n");
  // The version is still that of the insert, so no refused call counted as a change.
  EXPECT_EQ(shell(path, "select ver from rec"), "1\n");
}

TEST_F(Chunks, UpdateWritesGrowsAndTruncatesTheTail) {
  ASSERT_EQ(putChunk(kRandom, 10, "AB"), 0);
  EXPECT_EQ(shell(path, "select hex(substr(tail, 1, 12)) from rec"),
            "3031414234353637383"
            "9\n");
  ASSERT_EQ(putChunk(kRandom, 18, "XYZ"), 0);
  EXPECT_EQ(tail(), "01AB456789XYZ\n");
  // The record now ends at 21, so a write at 20 replaces the Z and grows the tail with the rest.
  ASSERT_EQ(putChunk(kRandom, 20, "--more"), 0);
  EXPECT_EQ(tail(), "01AB456789XY--more\n");
  ASSERT_EQ(truncate(12), 0);
  EXPECT_EQ(tail(), "01AB\n");
  ASSERT_EQ(truncate(12), 0);
  ASSERT_EQ(truncate(8), 0);
  // A tail cut to nothing is stored as null, not as an empty value. The version is 1 from the
  // insert plus six calls, among them the truncate at 12 that removed nothing.
  EXPECT_EQ(shell(path, "select tail is null, ver from rec"), "1|7\n");
}

TEST_F(Chunks, AFixedPartWrittenAtOffsetZeroKeepsTheTailAndMovesTheKey) {
  ASSERT_EQ(f.insert(le32(9) + "two!"), 0);
  std::string got;
  // The insert made the second record current, and a put would have gone there.
  ASSERT_EQ(getChunk(kRandom, 0, 4, got), 0);  // back on the first record
  ASSERT_EQ(putChunk(kRandom, 0, le32(3) + "new!"), 0);
  EXPECT_EQ(shell(path, "select hex(fixed), cast(tail as text) from rec where pos = 1"),
            "030000006E657721|0123456789\n");
  EXPECT_EQ(shell(path, "select pos from k0 order by kb"), "1\n2\n");
  // Key 9 belongs to the second record, so the write is refused as a duplicate and the first keeps
  // key 3.
  EXPECT_EQ(putChunk(kRandom, 0, le32(9)), 5);
  EXPECT_EQ(shell(path, "select hex(fixed) from rec where pos = 1"), "030000006E657721\n");
  EXPECT_EQ(f.walk(0).size(), 2u);
}

TEST(ChunkFiles, FixedLengthRecordsDoNotGrowAndChunksNeedACurrentRecord) {
  kttest::TempDir dir;
  std::string path = dir.file("fixed.btr");
  ASSERT_EQ(create(path, layout(8, 1, {{1, 4, 0x100, 1}})), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  std::string bytes = "zz";
  f.data = le32(kRandom) + le32(1) + le32(4) + le32(2) + ptr(bytes.data());
  // No record is current yet, so the put has nothing to write to.
  EXPECT_EQ(f.call(53, 0), 8);
  ASSERT_EQ(f.insert(le32(1) + "abcd"), 0);
  f.data = le32(kRandom) + le32(1) + le32(4) + le32(2) + ptr(bytes.data());
  EXPECT_EQ(f.call(53, 0), 0);
  // Two bytes at offset 7 would end at 9 in a record of 8. The write is refused whole, so the last
  // byte stays 64, the "d".
  f.data = le32(kRandom) + le32(1) + le32(7) + le32(2) + ptr(bytes.data());
  EXPECT_EQ(f.call(53, 0), 103);
  EXPECT_EQ(shell(path, "select hex(fixed), tail is null from rec"), "010000007A7A6364|1\n");
}

}  // namespace
