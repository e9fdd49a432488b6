// Record tail streams over libktbtrv.so, read back by the sqlite3 shell:
// a blob larger than the tail area, writes left open, overwrites, seeks
// and truncation.
#include "btrv/btrvblob.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "btrv/btrvcalllock.h"
#include "intfile.h"
#include "layerscope.h"

namespace {

// Drives the stream that reads and writes a record's variable tail in pieces, and checks the
// stored bytes with SQL. A tail begins with 14 header bytes, of which the tests look at a state
// byte (1 complete, 2 being written), the size in four little-endian bytes and a type byte. A
// stream works on the current record, so a record is fetched before a stream is opened on it, and
// a write is complete only after its close. Every test begins with records 1 and 2 in a fresh
// file, opened with this many bytes of tail area.
constexpr uint32_t kTailArea = 1024;

class BtrvBlob : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    scope.emplace(dir.file("trace.log"));
    path = dir.file("tails.btr");
    ASSERT_EQ(createIntFile(path, 8, 1), 0);
    file = open(path);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->blob, nullptr);
    for (int32_t v : {1, 2}) ASSERT_EQ(insert(v, "fix"), 0);
  }
  void TearDown() override {
    // Some tests leave a second file or a stream open and rely on this call to close it.
    btrvCloseAll();
    scope.reset();
  }
  BtrvFile* open(const std::string& name) {
    BtrvFile* f = nullptr;
    // EXPECT_EQ, because the ASSERT macros cannot leave a function that returns a value; callers
    // check the pointer for null instead.
    EXPECT_EQ(btrvOpenWithStat(&f, 0, name.c_str(), 0, 0, 1, kTailArea, nullptr, nullptr, nullptr),
              0);
    return f;
  }
  int32_t insert(int32_t v, const char* payload) {
    std::memcpy(file->data, le32(uint32_t(v)).data(), 4);
    std::memcpy(static_cast<char*>(file->data) + 4, payload, 4);
    return btrvDoOp(file, 2);
  }
  // Header bytes (kind and size) and tail length of the record of v.
  std::string tailOf(int32_t v) const {
    // Finds the record by its stored key bytes, so record 1 is looked up as 01000000.
    return shell(
        path,
        "select hex(substr(tail, 1, 5)), length(tail) from rec where hex(substr(fixed, 1, 4)) = '" +
            hexOf(le32(uint32_t(v))) + "'");
  }
  static std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The upper-case digits match what SQLite's hex() prints, and unsigned char keeps bytes from
    // 0x80 up from giving a negative index.
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }
  // Writes the bytes as the blob of the record of v.
  void writeBlob(int32_t v, const std::string& bytes, uint32_t piece = 3000) {
    ASSERT_EQ(getEqual(file, v), 0);
    ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobWrite), 0);
    // The default piece exceeds the 1024-byte area, so one call must handle more than the area
    // holds; 10000 bytes go as three pieces of 3000 and one of 1000.
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const auto n = uint32_t(std::min<size_t>(piece, bytes.size() - at));
      ASSERT_EQ(btrvBlobWrite(file, bytes.data() + at, n), int32_t(n));
    }
    ASSERT_EQ(btrvBlobClose(file), 0);
  }
  std::string readBlob(int32_t v, uint32_t piece = 777) {
    EXPECT_EQ(getEqual(file, v), 0);
    EXPECT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
    std::string out;
    std::string buf(piece, '\0');
    // A read gives 0 at the end of the blob. A negative result ends the loop too, so a failing
    // read shows up as missing bytes in the caller's comparison.
    for (int32_t n; (n = btrvBlobRead(file, buf.data(), piece)) > 0;) out.append(buf, 0, size_t(n));
    EXPECT_EQ(btrvBlobClose(file), 0);
    return out;
  }

  kttest::TempDir dir;
  std::string path;
  BtrvFile* file = nullptr;
  std::optional<LayerScope> scope;
};

TEST_F(BtrvBlob, OpensWithTheLayoutAndInsertsAnEmptyCompleteBlob) {
  EXPECT_EQ(file->fixedLen, 8);
  EXPECT_EQ(file->bufLen, 8 + kTailArea);
  EXPECT_EQ(file->keyLen, 4u);
  EXPECT_EQ(file->variableFlag, 1);
  EXPECT_EQ(file->blob->capacity, int32_t(kTailArea));
  EXPECT_EQ(file->blob->mode, kBtrvBlobClosed);
  EXPECT_EQ(tailOf(1), "0100000000|14\n");
  ASSERT_EQ(getEqual(file, 2), 0);  // reads the fixed part only
  EXPECT_EQ(file->dataLen, 8u);
}

TEST_F(BtrvBlob, TenThousandBytesGoThroughAThousandByteArea) {
  const std::string bytes = kttest::randomBytes(10000, 7);
  writeBlob(1, bytes);
  // 10000 is 0x2710, stored as 10 27 00 00 after the state byte; with the 14 header bytes the tail
  // is 10014 long. The query below starts at 15 because SQL counts from 1.
  EXPECT_EQ(tailOf(1), "0110270000|10014\n");
  EXPECT_EQ(shell(path, "select hex(substr(tail, 15)) = '" + hexOf(bytes) + "' from rec limit 1"),
            "1\n");
  EXPECT_EQ(readBlob(1), bytes);
  EXPECT_EQ(readBlob(1, 20000), bytes);
  EXPECT_EQ(tailOf(2), "0100000000|14\n");
}

TEST_F(BtrvBlob, AWriteNeverClosedIsDroppedByTheNextRead) {
  writeBlob(1, std::string(5000, 'a'));
  ASSERT_EQ(getEqual(file, 1), 0);
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobWrite), 0);
  ASSERT_EQ(btrvBlobWrite(file, std::string(2500, 'b').data(), 2500), 2500);
  EXPECT_EQ(tailOf(1).substr(0, 2), "02");  // being written
  // Opening for reading finds the unfinished state and resets the blob to empty, so the 5000 old
  // bytes are lost along with the 2500 new ones.
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
  // Starts at 9 so that a call which left it untouched could not pass for a size of 0.
  uint32_t size = 9;
  EXPECT_EQ(btrvBlobSize(file, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(tailOf(1), "0100000000|14\n");
}

TEST_F(BtrvBlob, OverwritingInsideKeepsTheSize) {
  std::string bytes = kttest::randomBytes(3000, 3);
  writeBlob(1, bytes);
  ASSERT_EQ(getEqual(file, 1), 0);
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobReadWrite), 0);
  const uint32_t at = 1500;
  ASSERT_EQ(btrvBlobSeek(file, &at), 0);
  ASSERT_EQ(btrvBlobWrite(file, std::string(1000, 'z').data(), 1000), 1000);
  uint32_t where = 0, size = 0;
  EXPECT_EQ(btrvBlobTell(file, &where), 0);
  EXPECT_EQ(where, 2500u);
  EXPECT_EQ(btrvBlobSize(file, &size), 0);
  EXPECT_EQ(size, 3000u);
  // The write starts at 2500, so 500 bytes replace the old end and 500 extend the blob to 3500,
  // which is 0x0DAC.
  ASSERT_EQ(btrvBlobWrite(file, std::string(1000, 'y').data(), 1000), 1000);  // 500 past the end
  ASSERT_EQ(btrvBlobClose(file), 0);
  bytes.replace(1500, 1000, std::string(1000, 'z'));
  bytes.replace(2500, 500, std::string(1000, 'y'));
  EXPECT_EQ(tailOf(1), "01AC0D0000|3514\n");
  EXPECT_EQ(readBlob(1), bytes);
}

TEST_F(BtrvBlob, SeeksUpToTheSizeAndTruncatesAtTheStreamPosition) {
  writeBlob(1, std::string(2000, 'q'));
  ASSERT_EQ(getEqual(file, 1), 0);
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
  const uint32_t end = 2000, beyond = 2001, back = 10;
  char c = 0;
  EXPECT_EQ(btrvBlobSeek(file, &end), 0);
  EXPECT_EQ(btrvBlobRead(file, &c, 1), 0);
  // The size itself is the highest position allowed, and a refused seek leaves the stream usable.
  EXPECT_EQ(btrvBlobSeek(file, &beyond), -1);
  EXPECT_EQ(btrvBlobSeek(file, &back), 0);
  EXPECT_EQ(btrvBlobRead(file, &c, 1), 1);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(btrvBlobTruncate(file), -1);  // not while reading
  ASSERT_EQ(btrvBlobClose(file), 0);
  // Truncation needs a stream open for writing; the cut at 100 stores the size 0x64 and a tail of
  // 114 bytes.
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobReadWrite), 0);
  const uint32_t cut = 100;
  ASSERT_EQ(btrvBlobSeek(file, &cut), 0);
  ASSERT_EQ(btrvBlobTruncate(file), 0);
  uint32_t size = 0;
  EXPECT_EQ(btrvBlobSize(file, &size), 0);
  EXPECT_EQ(size, 100u);
  ASSERT_EQ(btrvBlobClose(file), 0);
  EXPECT_EQ(tailOf(1), "0164000000|114\n");
  EXPECT_EQ(readBlob(1), std::string(100, 'q'));
}

TEST_F(BtrvBlob, AnUpdateWritesTheFixedPartOnly) {
  writeBlob(1, std::string(1500, 'k'));
  ASSERT_EQ(getEqual(file, 1), 0);
  // Three letters and the terminator give 4E455700. The tail keeps its size of 1500, or 0x05DC,
  // through the update.
  std::memcpy(static_cast<char*>(file->data) + 4, "NEW", 4);
  EXPECT_EQ(btrvDoOp(file, 3), 0);
  EXPECT_EQ(tailOf(1), "01DC050000|1514\n");
  EXPECT_EQ(shell(path, "select hex(fixed) from rec where hex(substr(fixed, 1, 4)) = '01000000'"),
            "010000004E455700\n");
  EXPECT_EQ(readBlob(1), std::string(1500, 'k'));
}

TEST_F(BtrvBlob, AFileOfFixedRecordsGetsNoStream) {
  const std::string fixedPath = dir.file("fixed.btr");
  ASSERT_EQ(createIntFile(fixedPath, 8), 0);
  BtrvFile* plain = open(fixedPath);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->blob, nullptr);
  EXPECT_EQ(plain->variableFlag, 0);
  EXPECT_EQ(plain->bufLen, 8u);
  uint32_t n = 0;
  // The calls on this file answer -1 for want of a stream; the one on the variable-length file
  // does so because its stream is closed.
  EXPECT_EQ(btrvBlobOpen(plain, kBtrvBlobRead), -1);
  EXPECT_EQ(btrvBlobRead(plain, &n, 4), -1);
  EXPECT_EQ(btrvBlobWrite(plain, &n, 4), -1);
  EXPECT_EQ(btrvBlobSeek(plain, nullptr), -1);
  EXPECT_EQ(btrvBlobTell(plain, &n), -1);
  EXPECT_EQ(btrvBlobSize(plain, &n), -1);
  EXPECT_EQ(btrvBlobSetType(plain, 1), -1);
  EXPECT_EQ(btrvBlobTruncate(plain), -1);
  EXPECT_EQ(btrvBlobClose(plain), -1);
  EXPECT_EQ(btrvBlobTell(file, &n), -1);  // closed
  BtrvFile* missing = nullptr;
  EXPECT_EQ(btrvOpenWithStat(&missing, 0, dir.file("no.btr").c_str(), 0, 0, 1, 0, nullptr, nullptr,
                             nullptr),
            12);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(BtrvBlob, TheScopedStreamClosesOnlyWhatItOpened) {
  TBtrvBlob none;
  uint32_t n = 0;
  EXPECT_EQ(none.open(kBtrvBlobRead), -1);
  EXPECT_EQ(none.read(&n, 4), -1);
  EXPECT_EQ(none.close(), -1);
  ASSERT_EQ(getEqual(file, 1), 0);
  {
    TBtrvBlob writer(file, kBtrvBlobWrite);
    EXPECT_EQ(writer.mode(), kBtrvBlobWrite);
    // The type goes into the sixth tail byte, right after the size, and does not change the
    // length: 14 + 5 is 19.
    EXPECT_EQ(writer.setType(7), 0);
    EXPECT_EQ(writer.write("hello", 5), 5);
  }  // closed by the object that opened it
  EXPECT_EQ(tailOf(1), "0105000000|19\n");
  EXPECT_EQ(shell(path, "select hex(substr(tail, 6, 1)) from rec limit 1"), "07\n");
  ASSERT_EQ(getEqual(file, 1), 0);
  ASSERT_EQ(btrvBlobOpen(file, kBtrvBlobRead), 0);
  {
    // Built without a mode, the object does not own the stream: it can read and seek, but its open
    // and close answer -2, and its end leaves the stream open.
    TBtrvBlob reader(file);
    EXPECT_EQ(reader.mode(), kBtrvBlobRead);
    EXPECT_EQ(reader.open(kBtrvBlobClosed), -2);
    char text[8] = {};
    EXPECT_EQ(reader.read(text, 8), 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(reader.seek(), 0);
    EXPECT_EQ(reader.tell(&n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(reader.size(&n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(reader.close(), -2);  // not its own
    EXPECT_EQ(reader.attach(nullptr), file);
  }
  EXPECT_EQ(file->blob->mode, kBtrvBlobRead);  // left as it was
  // Built with a mode, it switches the stream already open for reading and owns it from then on,
  // so its close succeeds.
  TBtrvBlob switcher(file, kBtrvBlobReadWrite);
  EXPECT_EQ(file->blob->mode, kBtrvBlobReadWrite);
  // The newly opened stream stands at position 0, so the cut empties the blob and only the 14
  // header bytes remain.
  EXPECT_EQ(switcher.truncate(), 0);
  EXPECT_EQ(switcher.close(), 0);
  EXPECT_EQ(tailOf(1), "0100000000|14\n");
}

}  // namespace
