// Record streams: reading piece by piece, writing with a known or an
// unknown size, sticky errors, aborts, and the space they give back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kttest.h"
#include "restest.h"

namespace {

using restest::OpenLib;

struct ResStreams : ::testing::Test {
  kttest::TempDir dir;
  std::string path = dir.file("lib.lbr");
  // Declared after dir and therefore destroyed before it: the library closes while its directory
  // still exists.
  OpenLib lib;

  // Write-through keeps the file current after each change, so tests can compare its bytes while
  // the library is open. FIRST takes 8 + 10 bytes, which puts the end of the area at 25 + 18 = 43.
  void SetUp() override {
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate | kResOpenWriteThrough), 0);
    ASSERT_EQ(restest::writeBytes(lib.get(), "FIRST", 9, "0123456789"), 0);
  }

  // Checks the rule for the count on each call, the full size on success and -1 on failure, and
  // leaves the result code for the caller to compare.
  int write(ResStream* s, const std::string& data) {
    int32_t n = 0;
    int rc = resStreamWrite(s, data.data(), static_cast<int32_t>(data.size()), &n);
    EXPECT_EQ(n, rc == 0 ? static_cast<int32_t>(data.size()) : -1);
    return rc;
  }
};

// Two kinds of error meet here. A seek past the end answers kResSeek and leaves the stream usable,
// while a write to a reading stream stays with it: later reads and the close repeat kResBadMode.
TEST_F(ResStreams, ReadingTellsSeeksAndStopsAtTheRecordsEnd) {
  ResStream s;
  ASSERT_EQ(resStreamOpen(&s, lib.get(), 1, "first", 0, 0, -1), 0);
  char buf[8] = {};
  int32_t n = 0, at = 0, size = 0;
  EXPECT_EQ(resStreamRead(&s, buf, 4, &n), 0);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(resStreamTell(&s, &at), 0);
  EXPECT_EQ(at, 4);
  EXPECT_EQ(resStreamSeek(&s, 8), 0);
  // Eight bytes are asked for at position 8 of a 10-byte record; the read succeeds with the two
  // that remain.
  EXPECT_EQ(resStreamRead(&s, buf, 8, &n), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "89");
  EXPECT_EQ(resStreamSeek(&s, 11), kResSeek);
  EXPECT_EQ(resStreamSize(&s, &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(resStreamWrite(&s, "x", 1, &n), kResBadMode);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(resStreamRead(&s, buf, 1, &n), kResBadMode);  // sticky
  EXPECT_EQ(resStreamClose(&s, false), kResBadMode);
  EXPECT_EQ(resStreamTell(&s, &at), kResBadMode);
}

TEST_F(ResStreams, OpeningFailures) {
  ResStream s;
  EXPECT_EQ(resStreamOpen(&s, lib.get(), 1, "NONE", 9, 0, -1), kResNotFound);
  // A name already taken is refused when the stream is opened, before any data is written.
  EXPECT_EQ(resStreamOpen(&s, lib.get(), 2, "FIRST", 9, 0, -1), kResDuplicate);
  // A failed open leaves mode 0, which makes later calls on the stream answer kResBadMode.
  EXPECT_EQ(s.mode, 0);
  int32_t n = 0;
  char c = 0;
  EXPECT_EQ(resStreamRead(&s, &c, 1, &n), kResBadMode);
}

TEST_F(ResStreams, WrittenRecordsOfKnownAndUnknownSize) {
  // A declared size of -1 means unknown. The header then follows the bytes really written, 10 for
  // 70000 and 8 for 600. The two records of 70000 bytes have a version other than 0, since version
  // 0 does not go beyond 65535.
  struct Case {
    const char* name;
    int32_t declared;
    int version;
    size_t bytes;
    int headerSize;
  } cases[] = {{"BUF", -1, 2, 70000, 10},
               {"BUFSMALL", -1, 0, 600, 8},
               {"KNOWN", 100, 7, 100, 8},
               {"KNOWNBIG", 70000, 1, 70000, 10},
               {"SHORTER", 50, 0, 20, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = kttest::randomBytes(c.bytes, 5);
    ResStream s;
    ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, c.name, 12, c.version, c.declared), 0);
    ASSERT_EQ(write(&s, data.substr(0, c.bytes / 2)), 0);
    ASSERT_EQ(write(&s, data.substr(c.bytes / 2)), 0);
    int32_t at = 0;
    EXPECT_EQ(resStreamTell(&s, &at), 0);
    EXPECT_EQ(at, static_cast<int32_t>(c.bytes));
    // The record enters the index only at the close, so it cannot be found while it is being
    // written.
    EXPECT_EQ(resLibExists(lib.get(), c.name, 12), kResNotFound);
    ASSERT_EQ(resStreamClose(&s, false), 0);
    EXPECT_EQ(restest::loadBytes(lib.get(), c.name, 12), data);
    // The current record is the one just loaded, so these two checks depend on the loadBytes call
    // above.
    EXPECT_EQ(resLibCurrent()->version, c.version);
    EXPECT_EQ(resLibCurrent()->isLong == 1 ? 10 : 8, c.headerSize);
  }
  EXPECT_EQ(restest::loadBytes(lib.get(), "FIRST", 9), "0123456789");
}

// Two records written at once at the end of the area each take space of
// their own, whatever order they are written and closed in; a shorter
// record gives back its unwritten end when nothing lies after it.
TEST_F(ResStreams, StreamsOpenAtOnceTakeSpacesOfTheirOwn) {
  const std::string one = kttest::randomBytes(300, 1), two = kttest::randomBytes(200, 2);
  const std::string three = kttest::randomBytes(120, 3);
  ResStream a, b, c;
  // Each open reserves its whole declared space at once: ONE from 43 to 351, TWO to 559 and THREE
  // to 717, each with 8 bytes of header.
  ASSERT_EQ(resStreamOpen(&a, lib.get(), 2, "ONE", 9, 0, 300), 0);
  ASSERT_EQ(resStreamOpen(&b, lib.get(), 2, "TWO", 9, 0, 200), 0);
  ASSERT_EQ(resStreamOpen(&c, lib.get(), 2, "THREE", 9, 1, 150), 0);
  EXPECT_EQ(write(&b, two), 0);
  // ONE is written in two parts with another stream's write between them, so each stream must
  // return to its own position in the shared file.
  EXPECT_EQ(write(&a, one.substr(0, 100)), 0);
  EXPECT_EQ(write(&c, three), 0);
  EXPECT_EQ(write(&a, one.substr(100)), 0);
  EXPECT_EQ(resStreamClose(&b, false), 0);
  EXPECT_EQ(resStreamClose(&a, false), 0);
  EXPECT_EQ(resStreamClose(&c, false), 0);
  const std::pair<const char*, const std::string*> records[] = {
      {"ONE", &one}, {"TWO", &two}, {"THREE", &three}};
  for (const auto& [name, data] : records)
    EXPECT_EQ(restest::loadBytes(lib.get(), name, 9), *data) << name;
  EXPECT_EQ(restest::loadBytes(lib.get(), "FIRST", 9), "0123456789");
  // The last record's unwritten 30 bytes went back: the area ends after it.
  EXPECT_EQ(uint32_t{lib->header.areaEnd}, 25u + 18 + 308 + 208 + 128);
  ResStream d;
  ASSERT_EQ(resStreamOpen(&d, lib.get(), 2, "GONE", 9, 0, 64), 0);
  // The close of an aborted stream answers -1 even when no error came before it.
  EXPECT_EQ(resStreamClose(&d, true), -1);  // an aborted record gives its space back
  EXPECT_EQ(uint32_t{lib->header.areaEnd}, 25u + 18 + 308 + 208 + 128);
  EXPECT_TRUE(lib->freeList.empty());
}

TEST_F(ResStreams, AWriteBeyondTheDeclaredSizeIsRefusedAndTheNeighbourKept) {
  // A free block of 28 bytes before the record "LAST".
  ASSERT_EQ(restest::writeBytes(lib.get(), "GAP", 9, std::string(20, 'g')), 0);
  ASSERT_EQ(restest::writeBytes(lib.get(), "LAST", 9, "last"), 0);
  ASSERT_EQ(resLibDelete(lib.get(), "GAP", 9), 0);
  std::string before = kttest::readFile(path);
  ResStream s;
  // A declared size of 20 needs 28 bytes with the header, exactly the free block, so any byte too
  // many would fall on LAST.
  ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, "NEW", 9, 0, 20), 0);
  EXPECT_EQ(write(&s, std::string(18, 'n')), 0);
  // 18 + 3 = 21 exceeds the declared 20. The single byte after it would fit, but the error is
  // sticky and it is refused too.
  EXPECT_EQ(write(&s, "nnn"), kResBadSize);
  EXPECT_EQ(write(&s, "n"), kResBadSize);
  EXPECT_EQ(resStreamClose(&s, false), kResBadSize);
  EXPECT_EQ(restest::loadBytes(lib.get(), "LAST", 9), "last");
  EXPECT_EQ(resLibExists(lib.get(), "NEW", 9), kResNotFound);
  // The block returns whole, as one piece of 28 bytes. The contents of a free block may have
  // changed, which is why only the file's size is compared below.
  ASSERT_EQ(lib->freeList.size(), 1u);
  EXPECT_EQ(lib->freeList[0].length, 28u);
  EXPECT_EQ(kttest::readFile(path).size(), before.size());
}

TEST_F(ResStreams, SeekingInsideAWrittenRecord) {
  ResStream s;
  ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, "SEEK", 9, 1, 8), 0);
  ASSERT_EQ(write(&s, "abcdefgh"), 0);
  // The refused seek does not spoil the stream, and the next one back to position 2 works.
  EXPECT_EQ(resStreamSeek(&s, 9), kResSeek);
  ASSERT_EQ(resStreamSeek(&s, 2), 0);
  ASSERT_EQ(write(&s, "XY"), 0);
  int32_t size = 0;
  EXPECT_EQ(resStreamSize(&s, &size), 0);
  // Overwriting in the middle does not shorten the record: the size remains 8 although the
  // position is now 4.
  EXPECT_EQ(size, 8);
  ASSERT_EQ(resStreamClose(&s, false), 0);
  EXPECT_EQ(restest::loadBytes(lib.get(), "SEEK", 9), "abXYefgh");

  ResStream b;
  ASSERT_EQ(resStreamOpen(&b, lib.get(), 2, "BUFSEEK", 9, 1, -1), 0);
  ASSERT_EQ(write(&b, "abcdef"), 0);
  // With no declared size the limit is what has been written so far, here 6 bytes.
  EXPECT_EQ(resStreamSeek(&b, 7), kResSeek);
  ASSERT_EQ(resStreamSeek(&b, 1), 0);
  ASSERT_EQ(write(&b, "Z"), 0);
  ASSERT_EQ(resStreamClose(&b, false), 0);
  EXPECT_EQ(restest::loadBytes(lib.get(), "BUFSEEK", 9), "aZcdef");
}

TEST_F(ResStreams, AbortsAndOversizedRecordsAddNothing) {
  std::string before = kttest::readFile(path);
  // Both oversized cases have version 0, whose records end at 65535 bytes. Declaring 70000 does
  // not raise that limit, so 65536 bytes fail even though the open succeeded.
  struct Case {
    const char* name;
    int32_t declared;
    int version;
    size_t bytes;
    bool abort;
    int expected;
  } cases[] = {{"ABORTBUF", -1, 0, 100, true, -1},
               {"ABORTKNW", 100, 0, 100, true, -1},
               {"OVER64K", -1, 0, 65536, false, kResBadSize},
               {"OVERKNW", 70000, 0, 65536, false, kResBadSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResStream s;
    ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, c.name, 9, c.version, c.declared), 0);
    // The result is left aside here; it is the close that has to report the failure.
    write(&s, std::string(c.bytes, 'o'));
    EXPECT_EQ(resStreamClose(&s, c.abort), c.expected);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(resLibExists(lib.get(), c.name, 9), kResNotFound);
    // The whole file must match, so the space taken at the end and the index have to be restored
    // as well.
    EXPECT_EQ(kttest::readFile(path), before);
    EXPECT_TRUE(lib->freeList.empty());
  }
}

TEST_F(ResStreams, AJournaledLibraryWrapsTheRecord) {
  resLibClose(lib.get());
  ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenWrite | kResOpenJournaled), 0);
  for (int32_t declared : {-1, 5}) {
    std::string name = "J" + std::to_string(declared);
    ResStream s;
    ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, name.c_str(), 9, 0, declared), 0);
    // A record of known size takes its space in the file at the open, so the change begins there.
    // One of unknown size begins none at the open.
    EXPECT_EQ(s.beganTrans, declared >= 0);
    ASSERT_EQ(write(&s, "12345"), 0);
    ASSERT_EQ(resStreamClose(&s, false), 0);
    EXPECT_EQ(lib->header.transaction, 0);
    EXPECT_EQ(restest::loadBytes(lib.get(), name.c_str(), 9), "12345");
  }
  std::string before = kttest::readFile(path);
  ResStream s;
  ASSERT_EQ(resStreamOpen(&s, lib.get(), 2, "ABORTED", 9, 0, 5), 0);
  ASSERT_EQ(write(&s, "12345"), 0);
  EXPECT_EQ(resStreamClose(&s, true), -1);
  // Aborting rolls back the change begun at the open, which restores every byte and removes the
  // journal.
  EXPECT_EQ(kttest::readFile(path), before);
  EXPECT_NE(access(dir.file("lib.ltr").c_str(), F_OK), 0);
}

}  // namespace
