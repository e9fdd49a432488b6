// The row cache: packed layouts, pages, visibility, the index and lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ktdcompare.h"
#include "ktdrowcache.h"

namespace {

// Builds a column descriptor with just type, size and name set, for tests that fill Columns() by
// hand. From there the order of calls matters: ComputeLayout turns the columns into fixed row
// offsets and adds the first page, AppendRow adds a slot, and PutRow fills it from a packed image.
// Reads go through GetCell by position, which in index mode runs through an index over the
// physical rows and otherwise starts from the physical row itself. Status changes, filters and
// reordering then alter what a position reaches, without moving the row bytes.
KTDColumnDesc column(uint32_t type, int32_t size = 0, const std::string& name = "") {
  KTDColumnDesc c;
  c.type = type;
  c.size = size;
  c.name = name;
  return c;
}

// A cache of (KTDBYTE, KTDLONG) columns with rows whose LONG cell holds
// 10 * row number; stored through PutRow from an image built with memcpy.
struct Cache {
  KTDRowCache cache;
  // A limit of -1 means no limit on pages. Index mode, columns and ordinals are set before
  // ComputeLayout, and rows can be appended only after it. The default of two rows a page makes
  // small row counts cross page borders.
  explicit Cache(int32_t rows, bool indexMode = false, int32_t pageSize = 2, int32_t limit = -1)
      : cache(pageSize, limit) {
    cache.SetIndexMode(indexMode);
    cache.Columns() = {column(KTDBYTE), column(KTDLONG)};
    cache.Columns()[0].ordinal = 1;
    cache.Columns()[1].ordinal = 2;
    EXPECT_EQ(cache.ComputeLayout(), 1);
    for (int32_t r = 0; r < rows; ++r) {
      cache.AppendRow();
      EXPECT_TRUE(cache.PutRow(r, image(uint8_t(r), 10 * r).data()));
    }
  }
  // Hand-packed row of 17 bytes: the byte value at 0, its 4-byte indicator at 1, the long at 5,
  // its indicator at 9 and the row status at 13. Indicators and status stay zero. A change to the
  // packed layout breaks these offsets.
  static std::vector<unsigned char> image(uint8_t b, int32_t l) {
    std::vector<unsigned char> img(17, 0);
    img[0] = b;
    std::memcpy(&img[5], &l, 4);
    return img;
  }
  // Takes a position, not a physical row; the two differ once the index is reordered or rows are
  // hidden. The cell is copied out with memcpy because the long lies at offset 5 of a packed row
  // and may be unaligned.
  int32_t longAt(int32_t position, int32_t* skip = nullptr) {
    KTDColumnDesc v;
    EXPECT_TRUE(cache.GetCell(position, 1, &v, skip));
    int32_t x;
    std::memcpy(&x, v.valuePtr(), 4);
    return x;
  }
  // Writes the status into the row itself and leaves the index alone, so in index mode a
  // RebuildIndex or SetStatusFilter must follow before positions reflect it.
  void setStatus(int32_t physicalRow, int32_t status) {
    cache.SetRowStatus(cache.RowAddress(physicalRow), status);
  }
};

TEST(RowCacheLayout, PackedOffsetsWithoutPadding) {
  // Each value is followed by its 4-byte indicator, and the row ends with a 4-byte status. In the
  // second case the text takes 0 to 10, its indicator starts at 11, the 16-byte numeric at 15, its
  // indicator at 31, the short at 35 and its indicator at 37; 37 + 4 + 4 gives 45. Type 0x2000
  // gets no value space despite its size of 7: value and indicator share offset 0 and the next
  // column starts at 4.
  struct Case {
    std::vector<KTDColumnDesc> columns;
    std::vector<intptr_t> values, indicators;
    int32_t rowSize;
  } cases[] = {
      {{column(KTDBYTE), column(KTDLONG)}, {0, 5}, {1, 9}, 17},
      {{column(KTDLPSTR, 11), column(KTDNUMERIC), column(KTDSHORT)}, {0, 15, 35}, {11, 31, 37}, 45},
      {{column(KTDTIMESTAMP), column(KTDBIT), column(KTDWORD4)}, {0, 12, 17}, {8, 13, 21}, 29},
      {{column(0x2000, 7), column(KTDCLOB, 16)}, {0, 4}, {0, 20}, 28},
  };
  for (auto& c : cases) {
    KTDRowCache cache(10, 100);
    cache.Columns() = c.columns;
    ASSERT_EQ(cache.ComputeLayout(), 1);
    EXPECT_EQ(cache.RowSize(), c.rowSize);
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(cache.Columns()[i].value, c.values[i]) << "column " << i;
      EXPECT_EQ(cache.Columns()[i].lenInd, c.indicators[i]) << "column " << i;
    }
    EXPECT_EQ(cache.PageCount(), 1);
    EXPECT_TRUE(cache.LayoutFixed());
  }
}

TEST(RowCacheLayout, FixedOnceAndRefusedWithoutColumns) {
  KTDRowCache empty(10, 100);
  EXPECT_EQ(empty.ComputeLayout(), -1);
  EXPECT_EQ(empty.PageCount(), 0);

  KTDRowCache cache(10, 100);
  cache.Columns() = {column(KTDBLOB, 8), column(KTDLONG)};
  // Large-value sizes and the page size feed the layout, so both can change only until
  // ComputeLayout has fixed it.
  EXPECT_TRUE(cache.RaiseLobSizes(16));
  EXPECT_EQ(cache.Columns()[0].size, 16);
  EXPECT_TRUE(cache.SetPageSize(4));
  ASSERT_EQ(cache.ComputeLayout(), 1);
  // The three results differ: -1 without columns, 1 when the layout is made, 0 when it already
  // exists. The repeated call must not add a second page.
  EXPECT_EQ(cache.ComputeLayout(), 0);
  EXPECT_EQ(cache.PageCount(), 1);
  EXPECT_FALSE(cache.SetPageSize(8));
  EXPECT_EQ(cache.PageSize(), 4);
  EXPECT_FALSE(cache.RaiseLobSizes(32));
  EXPECT_EQ(cache.Columns()[0].size, 16);
}

TEST(RowCachePages, LimitAndAllocation) {
  KTDRowCache limited(2, 2);
  limited.Columns() = {column(KTDLONG)};
  ASSERT_EQ(limited.ComputeLayout(), 1);
  // ComputeLayout already added the first page, which counts towards the limit of 2, so one more
  // fits and the next is refused.
  EXPECT_EQ(limited.AddPage(), 1);
  EXPECT_EQ(limited.AddPage(), 0);
  EXPECT_EQ(limited.PageCount(), 2);

  KTDRowCache unlimited(2, -1);
  unlimited.Columns() = {column(KTDLONG)};
  ASSERT_EQ(unlimited.ComputeLayout(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(unlimited.AddPage(), 1);
  EXPECT_EQ(unlimited.PageCount(), 6);

  KTDRowCache noLayout(2, -1);
  noLayout.Columns() = {column(KTDLONG)};
  EXPECT_EQ(noLayout.AddPage(), 0);
}

TEST(RowCachePages, RowsNeverMoveAndFreshPagesAreZero) {
  Cache c(5);
  EXPECT_EQ(c.cache.PageCount(), 3);
  unsigned char* first = c.cache.RowAddress(0);
  // Growing from 5 to 40 rows takes the cache from 3 to 20 pages. Earlier pages must stay where
  // they are, since callers hold raw row addresses.
  for (int r = 5; r < 40; ++r) c.cache.AppendRow();
  EXPECT_EQ(c.cache.RowAddress(0), first);
  EXPECT_EQ(c.longAt(3), 30);
  EXPECT_EQ(c.longAt(39), 0);
}

TEST(RowCachePages, AppendStopsAtTheLimit) {
  Cache c(4, false, 2, 2);
  // Two pages of two rows are full after four appends; the refused append must leave the row count
  // unchanged.
  EXPECT_EQ(c.cache.AppendRow(), -1);
  EXPECT_EQ(c.cache.RowCount(), 4);
}

TEST(RowCachePages, LoweringTheLimitFreesLaterPagesOnly) {
  for (bool indexMode : {false, true}) {
    Cache c(6, indexMode);
    c.cache.SetPageLimit(-1);
    EXPECT_EQ(c.cache.PageCount(), 3);
    // With two rows a page, one remaining page holds rows 0 and 1.
    c.cache.SetPageLimit(1);
    EXPECT_EQ(c.cache.PageCount(), 1);
    EXPECT_EQ(c.cache.PageLimit(), 1);
    EXPECT_EQ(c.longAt(0), 0);
    EXPECT_EQ(c.longAt(1), 10);
    // Rows of the freed pages can no longer be reached.
    EXPECT_EQ(c.cache.VisibleRowCount(), 2);
    KTDColumnDesc v;
    EXPECT_FALSE(c.cache.GetCell(2, 1, &v));
    // Raising the limit only permits new pages; the freed ones do not come back.
    c.cache.SetPageLimit(5);
    EXPECT_EQ(c.cache.PageCount(), 1);
  }
}

TEST(RowCacheLookup, RowIndexByAddress) {
  for (bool indexMode : {false, true}) {
    Cache c(5, indexMode);
    EXPECT_EQ(c.cache.RowIndexByAddress(c.cache.RowAddress(3)), 3);
    EXPECT_EQ(c.cache.RowIndexByAddress(c.cache.RowAddress(4)), 4);
    // An address inside a row is no match; it has to be the exact start of one.
    EXPECT_EQ(c.cache.RowIndexByAddress(c.cache.RowAddress(3) + 1), -1);
    int32_t unrelated = 0;
    EXPECT_EQ(c.cache.RowIndexByAddress(&unrelated), -1);
  }
}

// The map from physical rows to index positions follows every change of
// the index; hidden and removed rows have no position.
TEST(RowCacheLookup, PositionOfRowFollowsTheIndex) {
  Cache c(6, true);
  EXPECT_EQ(c.cache.PositionOfRow(4), 4);
  // The order becomes 2, 3, 4, 5, 0, 1, which puts row 4 at position 2 and row 0 at position 4.
  c.cache.RotateIndex(2);
  EXPECT_EQ(c.cache.PositionOfRow(4), 2);
  EXPECT_EQ(c.cache.PositionOfRow(0), 4);
  c.setStatus(3, KTDROW_HIDDEN);
  // The rebuild returns to physical order and leaves out the hidden row, giving 0, 1, 2, 4, 5; the
  // earlier rotation is lost.
  c.cache.RebuildIndex();
  EXPECT_EQ(c.cache.PositionOfRow(3), -1);
  EXPECT_EQ(c.cache.PositionOfRow(4), 3);
  c.cache.RemoveRow(0);
  EXPECT_EQ(c.cache.PositionOfRow(0), -1);
  EXPECT_EQ(c.cache.PositionOfRow(1), 0);
  // A row appended after the map was built gets its place at once.
  c.cache.AppendRow();
  EXPECT_EQ(c.cache.PositionOfRow(6), 4);
  EXPECT_EQ(c.cache.RowIndexByAddress(c.cache.RowAddress(6)), 4);
  for (int32_t outside : {-1, 7, 100}) EXPECT_EQ(c.cache.PositionOfRow(outside), -1);
  EXPECT_EQ(c.cache.PhysicalRowOf(c.cache.RowAddress(5)), 5);
  EXPECT_EQ(c.cache.PhysicalRowOf(c.cache.RowAddress(5) + 1), -1);
}

TEST(RowCacheVisibility, HiddenRowsOutsideIndexMode) {
  Cache c(6);
  c.setStatus(1, KTDROW_HIDDEN);
  c.setStatus(2, KTDROW_REMOVED);
  c.setStatus(4, KTDROW_HIDDEN);
  c.setStatus(5, KTDROW_HIDDEN);
  // Outside index mode the count includes hidden and removed rows; GetCell steps over them
  // instead.
  EXPECT_EQ(c.cache.VisibleRowCount(), 6);
  struct Case {
    int32_t position, value, skip;
  } cases[] = {{0, 0, 0},
               {1, 30, 2},
               {3, 30, 0},
               {5, 50, -1},
               // A hidden run reaching the last row stays reported as hidden.
               {4, 50, -1}};
  for (auto& k : cases) {
    // Starts at a value no case expects, so a skip of 0 proves that GetCell wrote it. Position 1
    // passes rows 1 and 2 and lands on row 3, hence value 30 and skip 2.
    int32_t skip = 99;
    EXPECT_EQ(c.longAt(k.position, &skip), k.value) << "position " << k.position;
    EXPECT_EQ(skip, k.skip) << "position " << k.position;
  }
}

TEST(RowCacheVisibility, StatusFilterFlags) {
  Cache c(5, true);
  c.setStatus(1, 2);
  c.setStatus(2, 8);
  c.setStatus(3, 16);
  c.setStatus(4, KTDROW_HIDDEN);
  // Filter bits and row statuses use different numbers: 2 finds status 2, 4 finds status 8 and 8
  // finds status 16. Mode 6 finds nothing, because no row carries both statuses. In mode 3 the bit
  // 1 has no effect here, as there is no mark column. Row 4 is hidden and stays out in each mode;
  // the closing 0 shows that filtering can be undone.
  struct Case {
    int32_t mode;
    std::vector<int32_t> visible;
  } cases[] = {
      {0, {0, 1, 2, 3}}, {2, {1}}, {4, {2}}, {8, {3}}, {6, {}}, {3, {1}}, {0, {0, 1, 2, 3}},
  };
  for (auto& k : cases) {
    EXPECT_TRUE(c.cache.SetStatusFilter(k.mode));
    std::vector<int32_t> got;
    for (int32_t p = 0; p < c.cache.VisibleRowCount(); ++p) got.push_back(c.longAt(p) / 10);
    EXPECT_EQ(got, k.visible) << "mode " << k.mode;
  }
  // An unsupported bit is dropped rather than refused: the call succeeds and the filter reads back
  // as 0.
  EXPECT_TRUE(c.cache.SetStatusFilter(16));
  EXPECT_EQ(c.cache.StatusFilter(), 0);
  EXPECT_EQ(c.cache.VisibleRowCount(), 4);
}

TEST(RowCacheVisibility, SelectionFilterKeepsMarkedRows) {
  // The mark column is found by its exact name, so a longer name or another case does not count.
  for (const char* name : {"%SELECTED", "%SELECTEDX", "%selected"}) {
    KTDRowCache cache(4, -1);
    cache.SetIndexMode(true);
    cache.Columns() = {column(KTDLONG), column(KTDBIT, 0, name)};
    ASSERT_EQ(cache.ComputeLayout(), 1);
    for (int32_t r = 0; r < 6; ++r) {
      cache.AppendRow();
      unsigned char img[17] = {};
      std::memcpy(img, &r, 4);
      // The long and its indicator fill bytes 0 to 7, which puts the mark at 8. Rows 1, 3 and 5
      // are marked.
      img[8] = r % 2;
      cache.PutRow(r, img);
    }
    bool named = std::string(name) == "%SELECTED";
    EXPECT_EQ(cache.SetStatusFilter(1), named) << name;
    EXPECT_EQ(cache.VisibleRowCount(), named ? 3 : 6) << name;
    if (!named) {
      // The mark column can also be chosen by number.
      EXPECT_FALSE(cache.SetMarkColumn(0));
      ASSERT_TRUE(cache.SetMarkColumn(1));
      EXPECT_TRUE(cache.SetStatusFilter(1));
      EXPECT_EQ(cache.VisibleRowCount(), 3);
    }
    KTDColumnDesc v;
    ASSERT_TRUE(cache.GetCell(0, 0, &v));
    int32_t first;
    std::memcpy(&first, v.valuePtr(), 4);
    EXPECT_EQ(first, 1);
    // RowAddress takes the physical row, so this is the unmarked row 0: the selection filter hides
    // rows by writing their status, not just by leaving them out of the index.
    EXPECT_EQ(cache.RowStatus(cache.RowAddress(0)), KTDROW_HIDDEN);
  }
}

TEST(RowCacheRows, RemoveAndDropLast) {
  Cache idx(4, true);
  // A row removed by number keeps its slot, so RowCount stays 4 while the index shrinks to 3.
  EXPECT_EQ(idx.cache.RemoveRow(1), 3);
  EXPECT_EQ(idx.cache.RowCount(), 4);
  EXPECT_EQ(idx.cache.RowStatus(idx.cache.RowAddress(1)), KTDROW_REMOVED);
  EXPECT_FALSE(idx.cache.IsVisible(1));
  EXPECT_EQ(idx.longAt(1), 20);
  // With -1 the last row is dropped. The result of 3 is not the visible count, which is now 2.
  EXPECT_EQ(idx.cache.RemoveRow(-1), 3);
  EXPECT_EQ(idx.cache.VisibleRowCount(), 2);

  Cache flat(4);
  // Without an index, marking a row removed leaves the count at 4; only dropping the last row
  // lowers it, and an unknown row changes nothing.
  EXPECT_EQ(flat.cache.RemoveRow(1), 4);
  EXPECT_FALSE(flat.cache.IsVisible(1));
  EXPECT_EQ(flat.cache.RemoveRow(-1), 3);
  EXPECT_EQ(flat.cache.RemoveRow(7), 3);

  KTDRowCache empty(2, -1);
  EXPECT_EQ(empty.RemoveRow(-1), 0);
}

TEST(RowCacheRows, PutRowRefusesUnknownPositionsAndRestoresStatus) {
  Cache c(3, true);
  // PutRow fills existing rows and never appends, so position 3 of a three-row cache is refused.
  EXPECT_FALSE(c.cache.PutRow(3, Cache::image(0, 0).data()));
  EXPECT_FALSE(c.cache.PutRow(-1, Cache::image(0, 0).data()));
  std::vector<unsigned char> img = Cache::image(7, -5);
  int32_t removed = KTDROW_REMOVED;
  // Bytes 13 to 16 of the image are the row status. PutRow must not let a stale status from the
  // image hide the row.
  std::memcpy(&img[13], &removed, 4);
  ASSERT_TRUE(c.cache.PutRow(2, img.data()));
  EXPECT_EQ(c.longAt(2), -5);
  EXPECT_EQ(c.cache.RowStatus(c.cache.RowAddress(2)), KTDROW_NORMAL);
}

TEST(RowCacheRows, TextCellsReportTheirLength) {
  KTDRowCache cache(2, -1);
  cache.Columns() = {column(KTDBYTE), column(KTDLPSTR, 8), column(KTDLPWSTR, 8)};
  ASSERT_EQ(cache.ComputeLayout(), 1);
  cache.AppendRow();
  unsigned char img[34] = {};
  std::memcpy(img + 5, "abc", 3);
  std::memcpy(img + 17, u"xy", 4);  // deliberately at an odd offset
  ASSERT_TRUE(cache.PutRow(0, img));
  KTDColumnDesc v;
  ASSERT_TRUE(cache.GetCell(0, 1, &v));
  // The size counts the terminator: three characters plus one here, and two 2-byte characters plus
  // a 2-byte terminator for the wide column.
  EXPECT_EQ(v.size, 4);
  // GetCell returns an absolute address into the cached row, whereas the value in Columns() is an
  // offset.
  EXPECT_EQ(v.value, reinterpret_cast<intptr_t>(cache.RowAddress(0)) + 5);
  ASSERT_TRUE(cache.GetCell(0, 2, &v));
  EXPECT_EQ(v.size, 6);
  std::memcpy(img + 5, "12345678", 8);  // fills its slot: no terminator
  ASSERT_TRUE(cache.PutRow(0, img));
  ASSERT_TRUE(cache.GetCell(0, 1, &v));
  // The length scan stops at the end of the slot; otherwise it would run on into the indicator.
  EXPECT_EQ(v.size, 8);
  EXPECT_FALSE(cache.GetCell(0, 3, &v));
  EXPECT_FALSE(cache.GetCell(0, -1, &v));
}

TEST(RowCacheIndex, ReorderingOperations) {
  auto order = [](Cache& c) {
    std::vector<int32_t> v;
    for (int32_t p = 0; p < c.cache.VisibleRowCount(); ++p) v.push_back(c.longAt(p) / 10);
    return v;
  };
  Cache c(5, true);
  c.cache.RotateIndex(2);
  EXPECT_EQ(order(c), (std::vector<int32_t>{2, 3, 4, 0, 1}));
  c.cache.RotateIndex(-2);
  EXPECT_EQ(order(c), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // The entries behind position 1 close up; MoveLastIndexEntry(0) then brings the last entry to
  // the front and shifts the others back.
  c.cache.MoveIndexEntryToEnd(1);
  EXPECT_EQ(order(c), (std::vector<int32_t>{0, 2, 3, 4, 1}));
  c.cache.MoveLastIndexEntry(0);
  EXPECT_EQ(order(c), (std::vector<int32_t>{1, 0, 2, 3, 4}));
  c.cache.RebuildIndex();
  EXPECT_EQ(order(c), (std::vector<int32_t>{0, 1, 2, 3, 4}));

  Cache flat(3);
  // Without index mode there is no order to rotate, so the call has no effect.
  flat.cache.RotateIndex(1);
  EXPECT_EQ(flat.longAt(0), 0);
}

TEST(RowCacheFind, FirstMatchingPositionInEitherDirection) {
  Cache c(6, true);
  int32_t wanted = 30;
  KTDColumnDesc key = column(KTDLONG);
  // The ordinal ties the key to the cache's second column, whose ordinal the fixture set to 2. The
  // key points at wanted, so changing that variable changes the search.
  key.ordinal = 2;
  key.value = reinterpret_cast<intptr_t>(&wanted);
  std::vector<KTDColumnDesc> keys{key};
  EXPECT_EQ(c.cache.FindRow(keys, KTDOP_EQ, 0, 5), 3);
  EXPECT_EQ(c.cache.FindRow(keys, KTDOP_GT, 0, 5), 4);
  // A start above the end searches backwards, and the start itself is tested. Down from 50, the
  // first value below 30 is 20 at position 2, while for GE the starting row matches at once.
  EXPECT_EQ(c.cache.FindRow(keys, KTDOP_LT, 5, 0), 2);
  EXPECT_EQ(c.cache.FindRow(keys, KTDOP_GE, 5, 0), 5);
  wanted = 31;
  EXPECT_EQ(c.cache.FindRow(keys, KTDOP_EQ, 0, 5), -1);
}

TEST(RowCacheClear, KeepsOptionsAndDropsRows) {
  Cache c(3, true, 2, 7);
  c.cache.SetStatusFilter(2);
  c.cache.Clear();
  EXPECT_EQ(c.cache.RowCount(), 0);
  EXPECT_EQ(c.cache.PageCount(), 0);
  EXPECT_EQ(c.cache.RowSize(), 0);
  EXPECT_TRUE(c.cache.Columns().empty());
  EXPECT_FALSE(c.cache.LayoutFixed());
  EXPECT_EQ(c.cache.VisibleRowCount(), 0);
  EXPECT_EQ(c.cache.PageSize(), 2);
  EXPECT_EQ(c.cache.PageLimit(), 7);
  EXPECT_EQ(c.cache.StatusFilter(), 2);
  // Clearing also releases the fixed layout, so the page size can be changed again; columns must
  // be set anew before the next ComputeLayout.
  EXPECT_TRUE(c.cache.SetPageSize(3));
}

}  // namespace
