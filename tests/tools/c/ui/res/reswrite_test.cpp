// Adding records: the writer's sink keeps its bytes inside the declared
// space, and a failed writer leaves the library as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kttest.h"
#include "restest.h"

namespace {

using restest::OpenLib;

// A library "A" (10 bytes), a free block where "B" (20 bytes) stood, "C"
// (30 bytes).
struct ResWrite : ::testing::Test {
  kttest::TempDir dir;
  std::string path = dir.file("lib.lbr");
  OpenLib lib;

  // A lies at 25 to 43, B at 43 to 71 and C at 71 to 109. Because C follows it, the deleted B
  // stays behind as a free block of 8 + 20 = 28 bytes.
  void SetUp() override {
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate | kResOpenWriteThrough), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "A", 8, std::string(10, 'a')), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "B", 8, std::string(20, 'b')), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "C", 8, std::string(30, 'c')), 0);
    ASSERT_EQ(resLibDelete(lib.get(), "B", 8), 0);
  }
};

// The file's bytes with the free blocks blanked: what they hold means nothing.
std::string meaningful(const std::string& path, ResLib* lib) {
  // Blanking keeps the length, so two results are equal only if the records, the index, the file
  // size and the place of the free blocks all agree.
  std::string bytes = kttest::readFile(path);
  for (const ResFreeBlock& block : lib->freeList)
    bytes.replace(block.position, block.length, block.length, '.');
  return bytes;
}

// Writes its chunks through the sink and answers its own result.
struct Chunks {
  std::vector<std::string> pieces;
  int result = 0;
  std::vector<int> answers;
};

// Goes on after a refused piece and returns its set result regardless, so a test can see whether
// the sink keeps refusing and whether resLibWrite reports a failure the writer did not mention.
int writeChunks(ResLib* lib, void* arg) {
  auto* c = static_cast<Chunks*>(arg);
  for (const std::string& piece : c->pieces)
    c->answers.push_back(resLibPut(lib, piece.data(), static_cast<int32_t>(piece.size())));
  return c->result;
}

TEST_F(ResWrite, FailedWritersLeaveTheLibraryAsItWas) {
  // The declared size chooses the place: 20 needs 28 bytes and fits the free block exactly, 12
  // needs only part of it, and 100 has to go to the end. In the last case 25 bytes exceed 20, and
  // the "z" after them is refused too although it would fit.
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int32_t maxSize;
    int writerResult;
    int expected;
    std::vector<int> answers;
  } cases[] = {
      {"beyond the declared size, in a free block",
       {std::string(15, 'x'), std::string(6, 'y')},
       20,
       0,
       kResBadSize,
       {0, kResBadSize}},
      {"beyond the declared size, at the end",
       {std::string(95, 'x'), std::string(6, 'y')},
       100,
       0,
       kResBadSize,
       {0, kResBadSize}},
      {"beyond 65535 bytes", {std::string(65535, 'x'), "y"}, -1, 0, kResBadSize, {0, kResBadSize}},
      {"its own failure, in a free block", {std::string(5, 'x')}, 12, 77, 77, {0}},
      {"its own failure, at the end", {std::string(500, 'x')}, -1, 13, 13, {0}},
      {"the sink refused, the writer went on",
       {std::string(25, 'x'), "z"},
       20,
       0,
       kResBadSize,
       {kResBadSize, kResBadSize}},
  };
  // All cases run on the same library, so each one also depends on the one before having restored
  // it.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = meaningful(path, lib.get());
    Chunks chunks{c.pieces, c.writerResult, {}};
    EXPECT_EQ(resLibWrite(lib.get(), "NEW", 8, &chunks, writeChunks, c.maxSize), c.expected);
    EXPECT_EQ(chunks.answers, c.answers);
    EXPECT_EQ(meaningful(path, lib.get()), before);
    EXPECT_EQ(restest::entryNames(lib.get()), "A C");
    // Still one block: what a failed writer took is joined again with any rest it was split from.
    EXPECT_EQ(lib->freeList.size(), 1u);
    EXPECT_EQ(restest::loadBytes(lib.get(), "C", 8), std::string(30, 'c'));
  }
}

TEST_F(ResWrite, HeaderLengthFollowsTheDeclaredSize) {
  // The declared size decides, not the data: 3 bytes declared as 65535 get the 10-byte header,
  // declared as 65534 the 8-byte one. With -1 even 65535 real bytes keep the short header.
  struct Case {
    const char* name;
    size_t bytes;
    int32_t maxSize;
    int headerSize;
  } cases[] = {{"S1", 65535, -1, 8}, {"S2", 3, 65535, 10}, {"S3", 3, 65534, 8}, {"S4", 0, -1, 8}};
  for (const Case& c : cases) {
    ASSERT_EQ(restest::writeBytes(lib.get(), c.name, 8, std::string(c.bytes, 's'), c.maxSize), 0);
    EXPECT_EQ(resLibCurrent()->isLong == 1 ? 10 : 8, c.headerSize) << c.name;
    EXPECT_EQ(restest::loadBytes(lib.get(), c.name, 8), std::string(c.bytes, 's'));
    // Asks about the record loaded just above; an empty record is valid and has size 0.
    EXPECT_EQ(resLibCurrentSize(), static_cast<int64_t>(c.bytes));
  }
}

TEST_F(ResWrite, AReadOnlyLibraryRefusesEveryChange) {
  resLibClose(lib.get());
  std::string before = kttest::readFile(path);
  OpenLib reader;
  ASSERT_EQ(resLibOpen(reader.get(), path.c_str(), kResOpenLoad), 0);
  EXPECT_EQ(restest::writeBytes(reader.get(), "N", 8, "n"), kResWrite);
  EXPECT_EQ(resLibDelete(reader.get(), "A", 8), kResWrite);
  EXPECT_EQ(resLibRename(reader.get(), "A", 8, "Z"), kResWrite);
  // Even beginning a change is refused, so no journal is started for a library that cannot be
  // written.
  EXPECT_EQ(resLibBeginTrans(reader.get()), kResWrite);
  ResStream stream;
  EXPECT_EQ(resStreamOpen(&stream, reader.get(), 2, "N", 8, 0, -1), kResWrite);
  EXPECT_EQ(resLibClose(reader.get()), 0);
  EXPECT_EQ(kttest::readFile(path), before);
}

TEST_F(ResWrite, AJournaledFailureIsRolledBack) {
  resLibClose(lib.get());
  OpenLib journaled;
  ASSERT_EQ(resLibOpen(journaled.get(), path.c_str(), kResOpenWrite | kResOpenJournaled), 0);
  // Taken after the open, so only what the failed write does is compared.
  std::string before = kttest::readFile(path);
  Chunks chunks{{std::string(40, 'x')}, 0, {}};
  // 40 bytes against a declared 30: the sink refuses the piece, and the whole change is rolled
  // back.
  EXPECT_EQ(resLibWrite(journaled.get(), "NEW", 8, &chunks, writeChunks, 30), kResBadSize);
  EXPECT_EQ(kttest::readFile(path), before);
  // Write-through was not asked for, yet it is set along with journaling, and the rollback must
  // leave both flags in place.
  EXPECT_EQ(journaled->flags & (kResJournaled | kResWriteThrough),
            kResJournaled | kResWriteThrough);
  EXPECT_NE(access(dir.file("lib.ltr").c_str(), F_OK), 0);
  // The library is usable again at once. Declaring 30 bytes needs 38, more than the free block's
  // 28, so the record goes after C.
  EXPECT_EQ(restest::writeBytes(journaled.get(), "NEW", 8, "fits", 30), 0);
  EXPECT_EQ(resLibDelete(journaled.get(), "A", 8), 0);
  EXPECT_EQ(journaled->header.transaction, 0);
  EXPECT_EQ(restest::entryNames(journaled.get()), "C NEW");
}

}  // namespace
