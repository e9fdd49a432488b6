// Copies between local files and to and from the terminal: block
// boundaries, times, progress stops, and what is left after a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/files/termfiles.h"
#include "fakelink.h"
#include "kttest.h"

namespace {

// Gives the access and modification times with nine decimals, so comparing two results as text
// compares them to the nanosecond.
std::string statTimes(const std::string& path) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/stat", "-c", "%.9X %.9Y", path}, &out), 0);
  return out;
}

void touch(const std::string& path, const char* when) {
  ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", when, path}), 0);
}

// Passed as the user pointer of a copy. The default stopAt of -1 is never reached, because blocks
// counts up from 1.
struct Progress {
  std::vector<int> phases;
  int stopAt = -1;  // the block after which the procedure asks to stop
  int blocks = 0;
};

int onProgress(int phase, intptr_t, int64_t, void* user) {
  auto* p = static_cast<Progress*>(user);
  p->phases.push_back(phase);
  // Only phase 1 raises the block count, as the && skips the increment otherwise. A non-zero
  // return asks the copy to stop.
  if (phase == 1 && ++p->blocks == p->stopAt) return 1;
  return 0;
}

TEST(FileCopyLocal, CopiesBytesAndBothTimesAtEveryBlockBoundary) {
  for (const std::size_t size : {0u, 100u, 4096u, 8192u, 10000u}) {
    SCOPED_TRACE(size);
    kttest::TempDir dir;
    const std::string bytes = kttest::randomBytes(size, static_cast<unsigned>(size));
    kttest::writeFile(dir.file("s"), bytes);
    // The fraction shows that the copy carries times finer than whole seconds.
    touch(dir.file("s"), "2020-01-02 03:04:05.123456789");
    // The copy reads the source, which may move its access time on: the
    // target gets the times the source had before.
    const std::string before = statTimes(dir.file("s"));
    Progress progress;
    EXPECT_EQ(
        fileCopyLocal(dir.file("s").c_str(), dir.file("d").c_str(), nullptr, onProgress, &progress),
        static_cast<int64_t>(size));
    EXPECT_EQ(statTimes(dir.file("d")), before);
    EXPECT_EQ(kttest::readFile(dir.file("d")), bytes);
    // Phase 0, one report per block read (an exact multiple ends with an
    // empty one), phase 2.
    EXPECT_EQ(progress.phases.size(), size / 4096 + 3);
    EXPECT_EQ(progress.phases.front(), 0);
    EXPECT_EQ(progress.phases.back(), 2);
  }
}

TEST(FileCopyLocal, FailuresLeaveNoTargetAndSayWhy) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("s"), kttest::randomBytes(9000, 1));
  kttest::writeFile(dir.file("old"), "kept before");

  Progress stop;
  // 9000 bytes make three blocks, so stopping after the second leaves a copy that is truly
  // partial.
  stop.stopAt = 2;
  EXPECT_EQ(
      fileCopyLocal(dir.file("s").c_str(), dir.file("old").c_str(), nullptr, onProgress, &stop),
      -1);
  EXPECT_EQ(termLastError(), kTermErrBreak);
  // A stop asked for by the progress procedure has an error code but no message to show.
  EXPECT_EQ(termLastErrorMessage(), nullptr);
  struct stat st;
  // The earlier contents of "old" are lost too: the target is removed, not restored.
  EXPECT_NE(stat(dir.file("old").c_str(), &st), 0) << "a stopped copy deletes its target";

  EXPECT_EQ(
      fileCopyLocal(dir.file("missing").c_str(), dir.file("d").c_str(), nullptr, nullptr, nullptr),
      -1);
  EXPECT_EQ(termLastError(), kTermErrNotFound);
  EXPECT_EQ(std::string(termLastErrorName()), dir.file("missing"));

  EXPECT_EQ(fileCopyLocal(dir.file("s").c_str(), dir.file("no/such/d").c_str(), nullptr, nullptr,
                          nullptr),
            -1);
  // A missing target folder reports the system's errno, while a missing source has its own code,
  // kTermErrNotFound.
  EXPECT_EQ(termLastError(), ENOENT);

  // A copy onto itself is refused and the source stays whole.
  EXPECT_EQ(fileCopyLocal(dir.file("s").c_str(), dir.file("s").c_str(), nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(kttest::readFile(dir.file("s")).size(), 9000u);
}

TEST(TermCopyToTerminal, SendsTheOpenRequestAndBlocksAsLaidOut) {
  struct Case {
    std::size_t size;
    std::vector<std::pair<uint32_t, uint8_t>> blocks;  // byte count, code
  };
  // Code 1 announces more data and 2 ends the file. A full block is never sent as the last, so
  // 4096 bytes need a closing block of count 0 with code 2, while 100 bytes end at once.
  const Case cases[] = {
      {0, {{0, 2}}},
      {100, {{100, 2}}},
      {4096, {{4096, 1}, {0, 2}}},
      {8192, {{4096, 1}, {4096, 1}, {0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    kttest::TempDir dir;
    const std::string bytes = kttest::randomBytes(c.size, 7);
    kttest::writeFile(dir.file("s"), bytes);
    touch(dir.file("s"), "2021-03-04 05:06:07");
    struct stat st;
    ASSERT_EQ(stat(dir.file("s").c_str(), &st), 0);
    FakeLink link(true);
    // The open reply hands out the handle 0x1234, which must then lead every block; the zero after
    // it reports success.
    link.replies.push_back(le32(0x1234) + le16(0));
    for (std::size_t i = 0; i < c.blocks.size(); ++i) link.replies.push_back(le32(0) + le16(0));
    EXPECT_EQ(termCopyToTerminal(dir.file("s").c_str(), "$x.bin", nullptr, nullptr, nullptr),
              static_cast<int64_t>(c.size));
    ASSERT_EQ(link.sent.size(), c.blocks.size() + 1);
    // The leading zero takes the place of a handle. The 6 equals the five characters of "x.bin"
    // plus the terminator, and the "$" is not sent. Day, month, year, hour and minute follow, then
    // 0xFF rather than the 7 seconds, then the three raw times and one more byte, so the name
    // begins at offset 29.
    const std::string open = std::string(4, '\0') + le32(6) + '\0' + '\x04' + '\x03' + le16(2021) +
                             '\x05' + '\x06' + '\xFF' + le32(static_cast<uint32_t>(st.st_atime)) +
                             le32(static_cast<uint32_t>(st.st_mtime)) +
                             le32(static_cast<uint32_t>(st.st_ctime)) + '\x01' +
                             std::string("x.bin", 6);
    EXPECT_EQ(link.sent[0].module, "KTEXTT");
    EXPECT_EQ(link.sent[0].procedure, 100);
    EXPECT_EQ(link.sent[0].body, open);
    std::size_t offset = 0;
    // offset walks through the source, so each block must continue exactly where the one before it
    // ended.
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      const auto [count, code] = c.blocks[i];
      const std::string expected =
          le32(0x1234) + le32(count) + static_cast<char>(code) + bytes.substr(offset, count);
      EXPECT_EQ(link.sent[i + 1].body, expected) << "block " << i;
      offset += count;
    }
  }
}

TEST(TermCopyToTerminal, AFailedBlockAbortsTheTransfer) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("s"), kttest::randomBytes(5000, 3));
  FakeLink link(true);
  // The open succeeds with handle 9, then the first block of 4096 bytes is answered with status 1.
  link.replies = {le32(9) + le16(0), le32(0) + le16(1)};
  EXPECT_EQ(termCopyToTerminal(dir.file("s").c_str(), "t", nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(termLastError(), kTermErrIo);
  ASSERT_EQ(link.sent.size(), 3u);
  // After the failure the remaining 904 bytes are not sent; the third request is an abort, code 3
  // with count 0.
  EXPECT_EQ(link.sent[2].body, le32(9) + le32(0) + '\x03');

  // A reply too short for an open is -3, and nothing more is sent.
  link.sent.clear();
  link.replies = {le32(9)};
  EXPECT_EQ(termCopyToTerminal(dir.file("s").c_str(), "t", nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(termLastError(), kTermErrNoTerminal);
  // No handle was obtained, so there is nothing to abort.
  EXPECT_EQ(link.sent.size(), 1u);
}

// Builds a successful open reply: handle, zero status, size, six zero bytes, 0xFF and the time
// twice make 25 bytes, which are padded with zeros to 30.
std::string openReply(uint32_t handle, uint32_t size, uint32_t mtime) {
  std::string r = le32(handle) + le16(0) + le32(size) + std::string(6, '\0') + '\xFF' +
                  le32(mtime) + le32(mtime);
  r.resize(30, '\0');
  return r;
}

TEST(TermCopyFromTerminal, WritesTheBlocksAndTakesTheTerminalsTime) {
  kttest::TempDir dir;
  const std::string bytes = kttest::randomBytes(5000, 4);
  FakeLink link(true);
  // The blocks of 4096 and 904 bytes add up to the 5000 announced. The reply to the first repeats
  // the handle 5, and the last one carries 0 there.
  link.replies = {openReply(5, 5000, 1600000000),
                  le32(5) + le16(0) + le32(4096) + bytes.substr(0, 4096),
                  le32(0) + le16(0) + le32(904) + bytes.substr(4096)};
  EXPECT_EQ(termCopyFromTerminal("$r.txt", dir.file("got").c_str(), nullptr, nullptr, nullptr),
            5000);
  EXPECT_EQ(kttest::readFile(dir.file("got")), bytes);
  EXPECT_EQ(link.sent[0].body, std::string(4, '\0') + le32(6) + '\0' + std::string("r.txt", 6));
  // A read request has the layout of a block without data: handle, wanted count and code 1.
  EXPECT_EQ(link.sent[1].body, le32(5) + le32(4096) + '\x01');
  struct stat st;
  ASSERT_EQ(stat(dir.file("got").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);

  // A block that claims more bytes than it carries fails, aborts and
  // deletes the partial file.
  link.sent.clear();
  // Claims 4096 bytes but carries only the five of "short".
  link.replies = {openReply(6, 5000, 0), le32(6) + le16(0) + le32(4096) + "short"};
  EXPECT_EQ(termCopyFromTerminal("$r.txt", dir.file("part").c_str(), nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(termLastError(), kTermErrIo);
  EXPECT_NE(stat(dir.file("part").c_str(), &st), 0);
  ASSERT_EQ(link.sent.size(), 3u);
  // Unlike the abort when sending, this one keeps the count of 4096 beside code 3.
  EXPECT_EQ(link.sent[2].body, le32(6) + le32(4096) + '\x03');
}

}  // namespace
