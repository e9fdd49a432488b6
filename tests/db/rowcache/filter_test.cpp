// Local filter expressions and sorts of the row cache: which texts compile,
// what they keep, and where rows shown again land under a sort.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dates/dates.h"
#include "ktdfilter.h"
#include "ktdrowcache.h"

namespace {

// Fills a cache with six rows of known content, applies filter, search and sort texts to it, and
// compares the rows left visible. Rows builds the cache, and visible() reads x by visible
// position; as x is the row's number, the list shows both which rows remain and in what order.
// Each table case builds its own Rows, so no filter or sort carries over to the next one.
KTDColumnDesc column(const char* name, uint32_t type, int32_t size, int32_t ordinal) {
  KTDColumnDesc c;
  c.name = name;
  c.type = type;
  c.size = size;
  c.ordinal = ordinal;
  return c;
}

// Rows (x LONG, Name LPSTR, ORDER LONG, b BIT, c CHAR, ts TIMESTAMP); row r
// has x = r, Name from the list, ORDER = r % 2, b = r % 2, c = 'a' + r,
// ts = 01.02.2020 at r:30.
struct Rows {
  KTDRowCache cache{4, -1};
  const char* names[6] = {"abc", "Abc", "abc", "zz", "", "b"};
  Rows() {
    // The sort tests depend on index mode: without it SetSort leaves no sort key, as the last test
    // here shows.
    cache.SetIndexMode(true);
    cache.Columns() = {column("x", KTDLONG, 4, 1),     column("Name", KTDLPSTR, 8, 2),
                       column("ORDER", KTDLONG, 4, 3), column("b", KTDBIT, 1, 4),
                       column("c", KTDCHAR, 1, 5),     column("ts", KTDTIMESTAMP, 8, 6)};
    // The value offsets used below are not set by column(), so the layout has to be computed
    // before any row is written.
    EXPECT_EQ(cache.ComputeLayout(), 1);
    for (int32_t r = 0; r < 6; ++r) {
      cache.AppendRow();
      unsigned char* row = cache.RowAddress(r);
      const auto& cols = cache.Columns();
      std::memcpy(row + cols[0].value, &r, 4);
      // The copy is unbounded; the names must fit the column's 8 bytes with their terminating
      // zero.
      std::strcpy(reinterpret_cast<char*>(row + cols[1].value), names[r]);
      const int32_t odd = r % 2;
      std::memcpy(row + cols[2].value, &odd, 4);
      row[cols[3].value] = uint8_t(odd);
      row[cols[4].value] = uint8_t('a' + r);
      DateTimeRec ts{};
      dateParse("01.02.2020", &ts.date);
      timeParse((std::to_string(r) + ":30").c_str(), &ts.time);
      std::memcpy(row + cols[5].value, &ts, 8);
    }
  }
  std::vector<int32_t> visible() const {
    std::vector<int32_t> xs;
    for (int32_t p = 0; p < cache.VisibleRowCount(); ++p) {
      int32_t x;
      std::memcpy(&x, cache.RowAt(p) + cache.Columns()[0].value, 4);
      xs.push_back(x);
    }
    return xs;
  }
};

// AND binds tighter than OR, so "x = 1 OR x = 2 AND x = 3" keeps only 1. Keywords match in any
// case, but column names and string values do not: X is refused and 'abc' skips row 1. A negative
// number must be quoted. Trailing text is ignored only where it begins with a known column: b
// passes, zz does not. A CHAR is compared by the first character of the literal, so 'cxyz' finds
// row 2.
TEST(FilterExpression, WhatCompilesAndWhatItKeeps) {
  const struct {
    std::string text;
    bool compiles;
    std::vector<int32_t> kept;
  } cases[] = {
      {"Name = 'abc'", true, {0, 2}},
      {"Name LIKE 'abc'", true, {0, 2}},
      {"x = 1 OR x = 2 AND x = 3", true, {1}},
      {"(x = 1 OR x = 2) AND x = 2", true, {2}},
      {"x >= 2 AND NOT (x = 4)", true, {2, 3, 5}},
      {"not x < 4", true, {4, 5}},
      {"x>1 and x<=3", true, {2, 3}},
      {"NOT(x = 0)", true, {1, 2, 3, 4, 5}},
      {"x <> 3 Or ORDER = 1", true, {0, 1, 2, 3, 4, 5}},
      {"ORDER = 1", true, {1, 3, 5}},
      {"x = '-5' OR x = 5", true, {5}},
      {"x = 1 b = 2", true, {1}},  // text after the expression is ignored
      {"c = 'cxyz'", true, {2}},
      {"b = 1", true, {1, 3, 5}},
      {"ts >= '01.02.2020' AND ts < '02:00'", true, {0, 1}},
      {"ts = #01.02.2020 03:30#", true, {3}},
      {"x = -5", false, {}},
      {"x = 1 AND", false, {}},
      {"x = 1 zz = 2", false, {}},
      {"X = 1", false, {}},
      {"1 = x", false, {}},
      {"x 1", false, {}},
      {"(x = 1", false, {}},
      {"   ", false, {}},
      {"b = 2", false, {}},
      {"Name = 'longer than 8'", false, {}},
      {"ts = 'soon'", false, {}},
      {std::string(128, 'n') + " = 1", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rows rows;
    EXPECT_EQ(rows.cache.ApplyFilter(c.text), c.compiles);
    const std::vector<int32_t> all = {0, 1, 2, 3, 4, 5};
    // A refused text must leave the rows as they were, here all six visible.
    EXPECT_EQ(rows.visible(), c.compiles ? c.kept : all);
  }
}

TEST(FilterExpression, EmptyTextShowsHiddenRowsButNotRemovedOnes) {
  Rows rows;
  rows.cache.RemoveRow(1);  // x = 1
  ASSERT_TRUE(rows.cache.ApplyFilter("x > 2"));
  EXPECT_EQ(rows.visible(), (std::vector<int32_t>{3, 4, 5}));
  ASSERT_TRUE(rows.cache.ApplyFilter(""));
  EXPECT_EQ(rows.visible(), (std::vector<int32_t>{0, 2, 3, 4, 5}));
  // The result is a visible position, not a row number: among 0, 2, 3, 4, 5 the value 3 stands at
  // position 2.
  EXPECT_EQ(rows.cache.FindByExpression("x >= 3", 0, 10), 2);
  // The start position itself is tested even when the last argument is 0: x = 5 stands at position
  // 4.
  EXPECT_EQ(rows.cache.FindByExpression("x >= 3", 4, 0), 4);
  EXPECT_EQ(rows.cache.FindByExpression("x = 9", 0, 10), -1);
  // An empty text finds nothing here, although as a filter it shows every row not removed.
  EXPECT_EQ(rows.cache.FindByExpression("", 0, 10), -1);
}

// By Name, row 4 comes first with its empty string, then "Abc" before "abc"; rows 2 and 0 are
// equal and keep the descending order of the sort before. A trailing comma is accepted, and an
// empty text restores the order in which the rows were appended.
TEST(LocalSort, TextsAndStability) {
  const struct {
    const char* text;
    bool parses;
    std::vector<int32_t> order;
  } cases[] = {
      // Each sort starts from x descending: equal rows keep that order.
      {"Name", true, {4, 1, 2, 0, 5, 3}},
      {"Name DESC, x", true, {3, 5, 0, 2, 1, 4}},
      {"ORDER desc,", true, {5, 3, 1, 4, 2, 0}},
      {"ORDER Asc, Name DESC", true, {2, 0, 4, 3, 5, 1}},
      {"name", false, {}},
      {"Name x", false, {}},
      {"Name DESCX", false, {}},
      {"", true, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rows rows;
    rows.cache.SetSort("x DESC");
    rows.cache.SetSort(c.text);
    const std::vector<int32_t> before = {5, 4, 3, 2, 1, 0};
    // A text that does not parse leaves the previous sort in place.
    EXPECT_EQ(rows.visible(), c.parses ? c.order : before);
  }
}

TEST(LocalSort, RowsShownAgainLandAfterTheirEquals) {
  Rows rows;
  rows.cache.SetSort("ORDER");
  ASSERT_EQ(rows.visible(), (std::vector<int32_t>{0, 2, 4, 1, 3, 5}));
  ASSERT_TRUE(rows.cache.ApplyFilter("x <> 2 AND x <> 5"));
  EXPECT_EQ(rows.visible(), (std::vector<int32_t>{0, 4, 1, 3}));
  ASSERT_TRUE(rows.cache.ApplyFilter(""));
  // Row 2 has the same ORDER as 0 and 4 and comes back behind them rather than in its old place
  // between them.
  EXPECT_EQ(rows.visible(), (std::vector<int32_t>{0, 4, 2, 1, 3, 5}));
  // Outside index mode a sort has no effect.
  KTDRowCache forward(2, -1);
  forward.Columns() = {column("x", KTDLONG, 4, 1)};
  forward.SetSort("x");
  EXPECT_TRUE(forward.SortKey().empty());
}

}  // namespace
