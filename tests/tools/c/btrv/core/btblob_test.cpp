// The blob stream of the record-access API over libktbtrv.so, read back by
// the sqlite3 shell: a blob larger than the chunk buffer, a write left
// open, overwrites, seeks, truncation, and the results without a stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "btapifixture.h"

namespace {

// Room for the variable part of a record, and so the capacity of the stream buffer. The larger
// blobs below exceed it on purpose and have to travel in several chunks.
constexpr int32_t kArea = 1024;

// doc: Num LONG 4, Title STRING 12; variable-length records with a blob.
DictFile docFile() {
  // The fixed part is 16 bytes, 4 for the number and 12 for the title. The useBlob setting is what
  // gives an opened table its stream.
  DictFile f{4, "doc", {{401, "Num", 1, 4}, {402, "Title", 7, 12}}, {{401, 4, 0x100, 1}}};
  f.fileFlags = 0x1;
  f.maxVarLen = kArea;
  f.useBlob = 1;
  return f;
}

int32_t calls = 0;
// Returning 0 lets the request go on to the record manager, so calls are counted without changing
// their outcome.
int32_t countCall(BtrvOp, void*, void*, uint32_t*, void*, int32_t, int32_t, const BtrvClientId*) {
  ++calls;
  return 0;
}

class BtBlob : public BtApi {
 protected:
  // The order is fixed: the dictionary must exist before the login, and the table file before the
  // open. Of the two records, the tests write blobs to 1, while 2 keeps its empty blob for
  // comparison.
  void SetUp() override {
    BtApi::SetUp();
    writeBank({docFile()});
    db = login();
    ASSERT_NE(db, nullptr);
    createFile(db, "doc");
    t = tblOpen(db, "doc", 0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->table.blob, nullptr);
    for (int32_t v : {1, 2}) ASSERT_EQ(insert(v), 0);
  }
  // The hook goes first, so closing is not counted, and the database is closed before the base
  // class stops the clients.
  void TearDown() override {
    btrvSetPreHook(nullptr);
    btCloseDatabase(db);
    BtApi::TearDown();
  }
  BtTable* table() { return &t->table; }
  int32_t insert(int32_t v) {
    std::memcpy(t->table.record, le32(uint32_t(v)).data(), 4);
    return tblWrite(t, 2, -1);
  }
  // Besides fetching, this makes the record current, and the blob calls work on the current
  // record. It therefore comes before opening a stream on another record.
  int32_t get(int32_t v) {
    std::memcpy(t->table.record, le32(uint32_t(v)).data(), 4);
    return tblGetByKey(t, 5);
  }
  // Reads the stored tail from outside the API. It begins with 14 bytes of header: a state byte,
  // the size in four bytes low byte first, and the attribute byte are shown here, followed by the
  // total length.
  std::string tailOf(int32_t v) const {
    return shell(dir.file("doc.dbt"),
                 "select hex(substr(tail, 1, 6)), length(tail) from rec where hex(substr(fixed, "
                 "1, 4)) = '" +
                     hexOf(le32(uint32_t(v)).data(), 4) + "'");
  }
  // Opening for writing replaces the old blob entirely. With the default piece, 10000 bytes go out
  // as three writes of 3000 and one of 1000.
  void writeBlob(int32_t v, const std::string& bytes, int32_t piece = 3000) {
    ASSERT_EQ(get(v), 0);
    ASSERT_EQ(btBlobOpen(table(), kBtrvBlobWrite), 0);
    for (size_t at = 0; at < bytes.size(); at += size_t(piece)) {
      const auto n = int32_t(std::min<size_t>(size_t(piece), bytes.size() - at));
      ASSERT_EQ(btBlobWrite(table(), bytes.data() + at, n), n);
    }
    ASSERT_EQ(btBlobClose(table()), 0);
  }
  std::string readBlob(int32_t v, int32_t piece = 777) {
    EXPECT_EQ(get(v), 0);
    EXPECT_EQ(btBlobOpen(table(), kBtrvBlobRead), 0);
    std::string out, buf(size_t(piece), '\0');
    // A read answers the bytes it delivered, fewer for the last piece, and 0 at the end, which
    // stops the loop.
    for (int32_t n; (n = btBlobRead(table(), buf.data(), piece)) > 0;)
      out.append(buf, 0, size_t(n));
    EXPECT_EQ(btBlobClose(table()), 0);
    return out;
  }

  BtDatabase* db = nullptr;
  BtStrucTable* t = nullptr;
};

TEST_F(BtBlob, TenThousandBytesGoThroughAThousandTwentyFourByteBuffer) {
  EXPECT_EQ(table()->blob->capacity, kArea);
  EXPECT_EQ(table()->blob->mode, kBtrvBlobClosed);
  const std::string bytes = kttest::randomBytes(10000, 7);
  writeBlob(1, bytes);
  // State 01, then 10 27 00 00, which is 0x2710 or 10000, then attribute 0. The length is 10000
  // plus the 14 of the header.
  EXPECT_EQ(tailOf(1), "011027000000|10014\n");
  EXPECT_EQ(tailOf(2), "010000000000|14\n");
  EXPECT_EQ(readBlob(1), bytes);
  // SQL counts from 1, so position 15 is the first byte behind the header; the length condition
  // leaves out the empty record 2.
  EXPECT_EQ(
      shell(dir.file("doc.dbt"), "select hex(substr(tail, 15)) from rec where length(tail) > 14"),
      hexOf(bytes.data(), bytes.size()) + "\n");
  EXPECT_EQ(readBlob(2), "");
}

TEST_F(BtBlob, AWriteLeftOpenStaysState2AndReadsBackEmpty) {
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobWrite), 0);
  const std::string bytes = kttest::randomBytes(3000, 3);
  ASSERT_EQ(btBlobWrite(table(), bytes.data(), 3000), 3000);
  // The state byte is already 02 in the file while the stream is open, so an interrupted write can
  // be told from a finished one.
  EXPECT_EQ(tailOf(1).substr(0, 2), "02");
  table()->blob->mode = kBtrvBlobClosed;  // the writer stops without closing
  // A blob whose writer never closed reads as empty, and afterwards the record is back to state 01
  // with nothing but its header; the 3000 bytes are discarded.
  EXPECT_EQ(readBlob(1), "");
  EXPECT_EQ(tailOf(1), "010000000000|14\n");
}

TEST_F(BtBlob, OverwritingInsideTheBlobInMode2KeepsItsSize) {
  writeBlob(1, std::string(2500, 'a'));
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobReadWrite), 0);
  ASSERT_EQ(btBlobSeek(table(), 1000), 0);
  // From 1000 this ends exactly at 2500, so the size must not move. The two bytes written next lie
  // past the end and extend it to 2502, stored as C6 09.
  ASSERT_EQ(btBlobWrite(table(), std::string(1500, 'b').data(), 1500), 1500);
  int32_t size = 0;
  EXPECT_EQ(btBlobSize(table(), &size), 0);
  EXPECT_EQ(size, 2500);
  ASSERT_EQ(btBlobWrite(table(), "cc", 2), 2);
  EXPECT_EQ(btBlobSize(table(), &size), 0);
  EXPECT_EQ(size, 2502);
  ASSERT_EQ(btBlobClose(table()), 0);
  EXPECT_EQ(readBlob(1), std::string(1000, 'a') + std::string(1500, 'b') + "cc");
  EXPECT_EQ(tailOf(1), "01C609000000|2516\n");
}

TEST_F(BtBlob, SeekToTheSizeSucceedsOneFurtherAndInWriteModeAreRefused) {
  writeBlob(1, "0123456789");
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobRead), 0);
  EXPECT_EQ(btBlobSeek(table(), 10), 0);
  // The position equal to the size is the end of the blob and allowed; anything beyond is refused.
  // The next seek still works after the refusal.
  EXPECT_EQ(btBlobSeek(table(), 11), -1);
  EXPECT_EQ(btBlobSeek(table(), 4), 0);
  char two[2];
  EXPECT_EQ(btBlobRead(table(), two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "45");
  int32_t at = -1;
  EXPECT_EQ(btBlobTell(table(), &at), 0);
  EXPECT_EQ(at, 6);
  ASSERT_EQ(btBlobClose(table()), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobWrite), 0);
  // Refused even for the start, since a stream opened for writing only runs forward.
  EXPECT_EQ(btBlobSeek(table(), 0), -1);
  ASSERT_EQ(btBlobClose(table()), 0);
}

TEST_F(BtBlob, ReadingABlobOfSize0CallsNothing) {
  ASSERT_EQ(get(2), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobRead), 0);
  // Reset and hooked after the open, so the open's own requests do not count. The size is known by
  // then, and a read of an empty blob needs no request.
  calls = 0;
  btrvSetPreHook(countCall);
  char buf[16];
  EXPECT_EQ(btBlobRead(table(), buf, sizeof buf), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(BtBlob, TruncateCutsAtTheStreamPosition) {
  writeBlob(1, std::string(3000, 'x'));
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobReadWrite), 0);
  char buf[100];
  ASSERT_EQ(btBlobRead(table(), buf, 100), 100);
  // The cut takes no length; it uses the stream position, which the read moved to 100. The header
  // then shows 64, hexadecimal for 100, and the attribute 9 set afterwards.
  EXPECT_EQ(btBlobTruncate(table()), 0);
  EXPECT_EQ(btBlobSetAttr(table(), 9), 0);
  ASSERT_EQ(btBlobClose(table()), 0);
  EXPECT_EQ(tailOf(1), "016400000009|114\n");
  EXPECT_EQ(readBlob(1), std::string(100, 'x'));
}

// The per-table buffer size bounds the stream's window within the room the
// table was opened with; the record buffer keeps its size.
TEST_F(BtBlob, TheBufferSizeIsAWindowWithinTheVariablePartRoom) {
  const int32_t recordSize = table()->recordSize;
  // Sizes from 1 up to the capacity are taken as given and larger ones are limited to it, while 0
  // and negative values mean the full room. The last row shrinks the window once more after it was
  // widened.
  const struct {
    int32_t size, window;
  } rows[] = {{1, 1},
              {100, 100},
              {kArea - 1, kArea - 1},
              {kArea, kArea},
              {kArea + 5000, kArea},
              {0, kArea},
              {-3, kArea},
              {1, 1}};
  for (const auto& r : rows) {
    EXPECT_EQ(btBlobSetBuffSize(table(), r.size), 0) << r.size;
    EXPECT_EQ(blobStreamWindow(table()->blob), r.window) << r.size;
    EXPECT_EQ(table()->recordSize, recordSize) << r.size;
    EXPECT_EQ(table()->blob->capacity, kArea) << r.size;
  }
  EXPECT_EQ(btBlobSetBuffSize(nullptr, 1), -1);
}

// With a one-byte window a blob still moves in whole pieces (one chunk
// each, not one a byte), reads back byte for byte, and the record
// buffer's variable part is left as it was.
TEST_F(BtBlob, AOneByteWindowMovesPiecesWholeAndLeavesTheVariablePart) {
  const std::string bytes = kttest::randomBytes(10000, 11);
  ASSERT_EQ(get(1), 0);
  // The variable part follows the fixed one in the record buffer. It is filled with a pattern so
  // that any byte the stream put there would be noticed.
  auto* tail = static_cast<unsigned char*>(table()->record) + table()->fixedLen;
  std::memset(tail, 0x5A, kArea);
  ASSERT_EQ(btBlobSetBuffSize(table(), 1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobWrite), 0);
  calls = 0;
  btrvSetPreHook(countCall);
  for (size_t at = 0; at < bytes.size(); at += 2500)
    ASSERT_EQ(btBlobWrite(table(), bytes.data() + at, 2500), 2500);
  ASSERT_EQ(btBlobWrite(table(), "z", 1), 1);
  ASSERT_EQ(btBlobClose(table()), 0);
  // Five writes and the close have to manage with eight requests; moving one byte at a time would
  // take more than ten thousand.
  EXPECT_LE(calls, 8);
  btrvSetPreHook(nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), kArea), std::string(kArea, '\x5A'));
  // 11 27 is 0x2711, or 10001: the four pieces of 2500 and the final "z", which is the 7A at the
  // end of the stored bytes.
  EXPECT_EQ(tailOf(1), "011127000000|10015\n");
  EXPECT_EQ(
      shell(dir.file("doc.dbt"), "select hex(substr(tail, 15)) from rec where length(tail) > 14"),
      hexOf(bytes.data(), bytes.size()) + "7A\n");
  for (int32_t piece : {777, 10001, 1}) {
    // Reading a byte at a time is tried on a shorter blob. Writing 300 bytes over the 10001 also
    // shows that nothing of the old blob survives.
    if (piece == 1) writeBlob(1, bytes.substr(0, 300));
    ASSERT_EQ(get(1), 0);
    // readBlob fetches the record again, so the pattern has to survive that fetch as well as the
    // reads.
    std::memset(tail, 0x5A, kArea);
    EXPECT_EQ(readBlob(1, piece), piece == 1 ? bytes.substr(0, 300) : bytes + "z") << piece;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), kArea), std::string(kArea, '\x5A'))
        << piece;
  }
}

// A new size on an open stream keeps what it holds pending and its place.
TEST_F(BtBlob, ANewSizeOnAnOpenStreamKeepsItsBytesAndPosition) {
  const std::string bytes = kttest::randomBytes(2000, 5);
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobWrite), 0);
  ASSERT_EQ(btBlobWrite(table(), bytes.data(), 500), 500);  // pending in the buffer
  // The new window is smaller than the 500 bytes waiting in the buffer; they must still reach the
  // blob ahead of the next write. Size 0 later returns to the full room in mid-stream.
  ASSERT_EQ(btBlobSetBuffSize(table(), 1), 0);
  ASSERT_EQ(btBlobWrite(table(), bytes.data() + 500, 1000), 1000);
  ASSERT_EQ(btBlobSetBuffSize(table(), 0), 0);
  ASSERT_EQ(btBlobWrite(table(), bytes.data() + 1500, 500), 500);
  ASSERT_EQ(btBlobClose(table()), 0);
  EXPECT_EQ(readBlob(1), bytes);
  ASSERT_EQ(get(1), 0);
  ASSERT_EQ(btBlobOpen(table(), kBtrvBlobRead), 0);
  std::string got(2000, '\0');
  ASSERT_EQ(btBlobRead(table(), got.data(), 100), 100);
  // The position must stay at 100 whatever the buffer held ahead of it, or the remaining 1900
  // bytes would skip or repeat some.
  ASSERT_EQ(btBlobSetBuffSize(table(), 7), 0);
  int32_t at = -1;
  EXPECT_EQ(btBlobTell(table(), &at), 0);
  EXPECT_EQ(at, 100);
  ASSERT_EQ(btBlobRead(table(), got.data() + 100, 1900), 1900);
  ASSERT_EQ(btBlobClose(table()), 0);
  EXPECT_EQ(got, bytes);
}

TEST_F(BtBlob, ResultsWithoutAStreamOrWithAClosedOne) {
  int32_t n = 0;
  char buf[4];
  // The calls run while the array is being filled, on a stream that was never opened. Read, write
  // and close answer 0, as they do for nothing to move, while the others answer -1.
  const struct {
    const char* what;
    int32_t got, expected;
  } closed[] = {
      {"size", btBlobSize(table(), &n), -1},         {"tell", btBlobTell(table(), &n), -1},
      {"attr", btBlobSetAttr(table(), 1), -1},       {"seek", btBlobSeek(table(), 0), -1},
      {"truncate", btBlobTruncate(table()), -1},     {"read", btBlobRead(table(), buf, 4), 0},
      {"write", btBlobWrite(table(), "ab", 2), 0},   {"close", btBlobClose(table()), 0},
      {"null open", btBlobOpen(nullptr, 0), -1},     {"null close", btBlobClose(nullptr), 0},
      {"null read", btBlobRead(nullptr, buf, 4), 0}, {"null size", btBlobSize(nullptr, &n), -1},
  };
  for (const auto& c : closed) EXPECT_EQ(c.got, c.expected) << c.what;
  ASSERT_EQ(get(1), 0);
  // Mode 3 opens nothing, and the answer is whatever status the database last had, set to 0 here.
  // A 0 from the open is thus no proof of an open stream; the mode field is.
  db->lastStatus = 0;
  EXPECT_EQ(btBlobOpen(table(), 3), 0);  // the database's status
  EXPECT_EQ(table()->blob->mode, kBtrvBlobClosed);
}

}  // namespace
