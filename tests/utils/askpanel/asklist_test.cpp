// The list-and-search dialog's model.
#include "asklist.h"

#include <gtest/gtest.h>

#include "kttest.h"

namespace {

// The reader and the search are compared on raw CP1251 bytes, so the Cyrillic literals of this
// UTF-8 source are converted before use.
std::string cp1251(const char* utf8) { return kttest::iconvFromUtf8("CP1251", utf8); }

const std::string kMarker = cp1251("--------- Удаление устаревших файлов БД");

TEST(AskList, ReadsPiecesOf999) {
  kttest::TempDir dir;
  // Five lines come out: the CR goes with its LF, the 1500 x's split into 999 and 501, the empty
  // line is kept, and "last" counts without a line end.
  kttest::writeFile(dir.file("list"), "first\r\n" + std::string(1500, 'x') + "\n\nlast");
  std::vector<std::string> lines;
  ASSERT_TRUE(askReadList(dir.file("list"), lines));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1].size(), 999u);
  EXPECT_EQ(lines[2].size(), 501u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "last");
  // Emptied first, so that the check after the failed read shows that nothing was added.
  lines.clear();
  EXPECT_FALSE(askReadList(dir.file("missing"), lines));
  EXPECT_TRUE(lines.empty());
}

TEST(AskList, StartLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int start;
  };
  const Case cases[] = {
      {"no lines", {}, 0},
      {"no marker", {"a", "b"}, 0},
      {"marker first", {kMarker, "b"}, 0},
      {"the first of two", {"a", "x" + kMarker + " (2)", kMarker}, 1},
      {"other case is no marker", {"a", cp1251("--------- удаление устаревших файлов бд")}, 0},
      {"cut marker is none", {"a", kMarker.substr(0, kMarker.size() - 1)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(askStartLine(c.lines), c.start);
  }
}

TEST(AskList, SplitsTheSearchStrings) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Empty pieces are dropped but blanks are kept, so " | " gives two pieces of one blank each.
  const Case cases[] = {
      {"", {}},
      {"|", {}},
      {"||", {}},
      {"a", {"a"}},
      {"beta||Alpha|", {"beta", "Alpha"}},
      {"|a|b|", {"a", "b"}},
      {" | ", {" ", " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(askSplitSearch(c.text), c.pieces);
  }
}

TEST(AskList, Search) {
  const std::vector<std::string> lines = {"alpha", "beta", "Gamma", "gamma", "beta two"};
  struct Case {
    int from;
    const char* text;
    bool forward;
    int to;
  };
  // The search begins beside the current line, not on it: from 1, "beta" forward finds 4. Without
  // a hit the start index comes back, and a start of -1 stays -1 even where a line would match.
  const Case cases[] = {
      {0, "beta", true, 1},   {1, "beta", true, 4},  {4, "beta", true, 4},   // no wrap
      {4, "beta", false, 1},  {1, "beta", false, 1}, {0, "gamma", true, 3},  // case counts
      {0, "Gamma", true, 2},  {0, "delta", true, 0}, {2, "", true, 3},       // "" is in every line
      {2, "", false, 1},      {4, "", true, 4},      {0, "", false, 0},
      {-1, "beta", true, -1}, {-1, "", false, -1},   {0, "a t", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " \"" + c.text + "\" " + (c.forward ? "fwd" : "back"));
    EXPECT_EQ(askSearch(lines, c.from, c.text, c.forward), c.to);
  }
}

}  // namespace
