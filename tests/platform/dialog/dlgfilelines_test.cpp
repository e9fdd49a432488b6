// A text file's lines in pieces for a list.
#include "dialog/dlgfilelines.h"

#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// Every piece keeps all its bytes except the line end, so pieces of one long line can be joined
// again. The limit counts bytes: 1,500 at 999 give 999 and 501, while 1,998 give two pieces and no
// empty third.
TEST(DialogFileLines, Pieces) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t limit;
    std::vector<std::string> pieces;
  };
  const std::string x1500(1500, 'x'), x999(999, 'x');
  // With a limit of 4, "abc\rdef\n" is cut after "abc\r", and that piece loses its CR although no
  // LF follows it. A last line without a line break, such as "c", still counts.
  const Case cases[] = {
      {"a line of 1,500 bytes", x1500 + "\n", 999, {x999, std::string(501, 'x')}},
      {"exactly the limit", x999 + "\r\n" + "b\n", 999, {x999, "b"}},
      {"twice the limit",
       std::string(1998, 'y') + "\n",
       999,
       {std::string(999, 'y'), std::string(999, 'y')}},
      {"line ends removed", "a\r\nb\r\r\n\nc", 999, {"a", "b", "", "c"}},
      {"blanks kept", "  a \t\n", 999, {"  a \t"}},
      {"a CR at a piece's end", "abc\rdef\n", 4, {"abc", "def"}},
      {"an empty file", "", 999, {}},
      {"only a line break", "\n", 999, {""}},
      {"NUL and control bytes kept",
       std::string("a\0b\x1b[2J\n", 8),
       999,
       {std::string("a\0b\x1b[2J", 7)}},
  };
  kttest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kttest::writeFile(dir.file("list"), c.bytes);
    std::vector<std::string> pieces;
    ASSERT_TRUE(dlgReadPieces(dir.file("list"), c.limit, pieces));
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(DialogFileLines, AnUnreadableFileGivesNothing) {
  kttest::TempDir dir;
  std::vector<std::string> pieces;
  EXPECT_FALSE(dlgReadPieces(dir.file("missing"), 999, pieces));
  EXPECT_TRUE(pieces.empty());
  // Only a regular file is read: a directory or a FIFO is no list file,
  // and a FIFO is never waited on.
  EXPECT_FALSE(dlgReadPieces(dir.path(), 999, pieces));
  EXPECT_TRUE(pieces.empty());
  // The feeder offers a line, so a reader that did open the FIFO would show up as a true result or
  // a filled vector.
  kttest::FifoFeeder fifo(dir.file("fifo"), "fed line\n");
  EXPECT_FALSE(dlgReadPieces(dir.file("fifo"), 999, pieces));
  fifo.stop();
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
