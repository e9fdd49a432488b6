/*
 * Exercises a byte store that keeps its data in a ring of blocks and has one position, moved by
 * reads and writes alike. The fixture sets the store up before a test and frees it after; a test
 * typically writes a numbered pattern, seeks and compares what it reads, so a lost or misplaced
 * byte shows.
 */
#include "lists/blockbuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kttest.h"

namespace {

// A store with its bytes numbered 0, 1, 2, ... so any slice can be checked.
class Blocks : public ::testing::Test {
 protected:
  void SetUp() override { blkBufInit(&store); }
  void TearDown() override { blkBufFree(&store); }
  // The period 251 does not divide the 512-byte block: byte 512 holds 10 where byte 0 holds 0, so
  // a read from the wrong block shows.
  static std::string pattern(int from, int n) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += static_cast<char>(i % 251);
    return s;
  }
  void write(const std::string& s) {
    EXPECT_EQ(blkBufWrite(&store, s.data(), static_cast<int32_t>(s.size())),
              static_cast<int32_t>(s.size()));
  }
  // Cut to the count answered, so a read at the end gives an empty string.
  std::string read(int n) {
    std::string s(static_cast<size_t>(n), '\0');
    s.resize(static_cast<size_t>(blkBufRead(&store, s.data(), n)));
    return s;
  }
  int blocks() { return ringCount(&store.blocks); }
  int32_t tell() {
    int32_t p = -1;
    EXPECT_EQ(blkBufTell(&store, &p), 0);
    return p;
  }
  BlockBuffer store;
};

TEST_F(Blocks, WritesFillBlocksInOrder) {
  write(pattern(0, 600));
  EXPECT_EQ(blocks(), 2);
  EXPECT_EQ(blkBufSize(&store), 600);
  EXPECT_EQ(tell(), 600);
  ASSERT_EQ(blkBufSeek(&store, 0), 0);
  EXPECT_EQ(read(900), pattern(0, 600));
  EXPECT_EQ(tell(), 600);
}

TEST_F(Blocks, SeekBoundsAndReadsAtTheEnd) {
  write(pattern(0, 600));
  EXPECT_EQ(blkBufSeek(&store, 601), kBlkBufBeyondEnd);
  EXPECT_EQ(tell(), 600);
  EXPECT_EQ(blkBufSeek(&store, 600), 0);
  EXPECT_EQ(read(10), "");
  EXPECT_EQ(blkBufSeek(&store, -1), kBlkBufBeyondEnd);
  ASSERT_EQ(blkBufSeek(&store, 510), 0);
  EXPECT_EQ(read(4), pattern(510, 4));  // across the first block's end
}

TEST_F(Blocks, OverwriteAcrossABlockEndKeepsTheSize) {
  write(pattern(0, 600));
  ASSERT_EQ(blkBufSeek(&store, 500), 0);
  write(std::string(10, 'x'));
  EXPECT_EQ(blkBufSize(&store), 600);
  EXPECT_EQ(tell(), 510);
  ASSERT_EQ(blkBufSeek(&store, 0), 0);
  EXPECT_EQ(read(600), pattern(0, 500) + std::string(10, 'x') + pattern(510, 90));
}

TEST_F(Blocks, ExactBlockThenOneMore) {
  // 512 bytes fill one block exactly; byte 513 opens the second, not the write before it.
  write(pattern(0, 512));
  EXPECT_EQ(blocks(), 1);
  write("z");
  EXPECT_EQ(blocks(), 2);
  EXPECT_EQ(blkBufSize(&store), 513);
}

TEST_F(Blocks, SaveWritesEveryByteInOrder) {
  // Two full blocks and 276 bytes of a third. The position stands at 1300, yet the save starts
  // from byte 0.
  write(pattern(0, 1300));
  kttest::TempDir dir;
  std::string path = dir.file("store.bin");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(blkBufSave(&store, fd), 0);
  ::close(fd);
  EXPECT_EQ(kttest::readFile(path), pattern(0, 1300));
  fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(blkBufSave(&store, fd), kBlkBufWriteFailed);
  ::close(fd);
}

TEST_F(Blocks, FreeEmptiesButKeepsThePosition) {
  write(pattern(0, 700));
  // TearDown frees again, so a freed store must stand a second free.
  blkBufFree(&store);
  EXPECT_EQ(blocks(), 0);
  EXPECT_EQ(blkBufSize(&store), 0);
  EXPECT_EQ(tell(), 700);
}

}  // namespace
