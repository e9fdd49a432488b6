// The row cache of a recordset: column list, paged row images, status words
// and, in index mode, the ordered list of rows a client can reach.
//
// A row image is packed: per column its value slot then a 4-byte
// length/indicator word, after the last column a 4-byte status word, with no
// alignment padding.  Cells are therefore read and written with memcpy only.
// Pages are zero-filled, never move while they exist, and are freed only by
// SetPageLimit, Clear and the destructor, so row addresses stay valid for as
// long as the row is in the cache.  A position is an index entry in index
// mode and a physical row otherwise.  The cache raises no errors: every
// operation answers by its result.  It has no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "coldesc.h"

// Row status words.
enum : int32_t { KTDROW_NORMAL = 0, KTDROW_REMOVED = 1, KTDROW_HIDDEN = 4 };

class KTDRowCache {
 public:
  KTDRowCache(int32_t pageSize, int32_t pageLimit);
  KTDRowCache(const KTDRowCache&) = delete;
  KTDRowCache& operator=(const KTDRowCache&) = delete;

  // The column list, filled by the recordset before ComputeLayout.
  std::vector<KTDColumnDesc>& Columns() { return columns_; }
  const std::vector<KTDColumnDesc>& Columns() const { return columns_; }

  int ComputeLayout();
  bool GetColumnDesc(int32_t column, KTDColumnDesc* out) const;
  bool RaiseLobSizes(int32_t minimum);
  bool SetPageSize(int32_t rows);
  void SetPageLimit(int32_t limit);
  bool SetMarkColumn(int32_t column);
  int32_t GetMarkColumn() const { return markColumn_; }
  void SetIndexMode(bool on) { indexMode_ = on; }
  bool IndexMode() const { return indexMode_; }

  int AddPage();
  int32_t AppendRow();
  int32_t RemoveRow(int32_t position);
  bool PutRow(int32_t position, const void* image);
  bool GetCell(int32_t position, int32_t column, KTDColumnDesc* view,
               int32_t* skip = nullptr) const;
  // GetCell in two steps, for readers of many cells of one row: the row a
  // position resolves to (null out of range; *skip as GetCell gives it),
  // then a view of one of its cells (false for a column out of range).
  const unsigned char* VisibleRow(int32_t position, int32_t* skip) const;
  bool CellView(const unsigned char* row, int32_t column, KTDCellDesc* view) const;
  bool IsVisible(int32_t physicalRow) const;
  int32_t VisibleRowCount() const;
  int32_t RowIndexByAddress(const void* address) const;
  // The position of a physical row: its index entry in index mode (from a
  // map rebuilt after the index changes), itself otherwise; -1 when the
  // row is not reachable.
  int32_t PositionOfRow(int32_t physicalRow) const;
  // The physical number of a row image; -1 outside the pages.
  int32_t PhysicalRowOf(const unsigned char* row) const { return physicalRowOf(row); }
  void RebuildIndex();
  void RotateIndex(int32_t count);
  void MoveIndexEntryToEnd(int32_t position);
  void MoveLastIndexEntry(int32_t position);
  bool SetStatusFilter(int32_t mode);
  int32_t FindRow(const std::vector<KTDColumnDesc>& keys, int32_t op, int32_t first,
                  int32_t last) const;
  void Clear();

  // Local filter and sort (ktdrowsort.cpp).  ApplyFilter hides (status 4)
  // the normal rows the expression rejects and shows again the hidden rows
  // it accepts; other statuses never change.  False, with nothing changed,
  // when a text that is not empty does not compile; an empty text shows
  // every hidden row.  FindByExpression answers the first index position
  // from first to last (downwards when last < first) whose row satisfies
  // the text, -1 when none does or the text does not compile.
  bool ApplyFilter(std::string_view text);
  int32_t FindByExpression(std::string_view text, int32_t first, int32_t last) const;
  // A sort text "Name DESC, Id": names exact, DESC and ASC in any case, a
  // trailing comma accepted.  SetSort keeps the previous sort when the text
  // does not parse; an empty text ends the sort in physical order.  The
  // sort is stable and moves index entries only; rows a filter shows again
  // come back at their sorted place, after the rows equal to them.
  void SetSort(std::string_view text);
  bool ParseSortSpec(std::string_view text, std::vector<KTDColumnDesc>& key) const;
  void ApplySort(const std::vector<KTDColumnDesc>& key);
  const std::vector<KTDColumnDesc>& SortKey() const { return sortKey_; }

  int32_t RowSize() const { return rowSize_; }
  int32_t PageSize() const { return pageSize_; }
  int32_t PageLimit() const { return pageLimit_; }
  int32_t PageCount() const { return int32_t(pages_.size()); }
  int32_t RowCount() const { return rowCount_; }
  int32_t StatusFilter() const { return statusFilter_; }
  bool LayoutFixed() const { return layoutFixed_; }

  // Address of a physical row's image; null outside the pages.
  unsigned char* RowAddress(int32_t physicalRow) const;
  // The row image at a position (index entry or physical row); null outside.
  unsigned char* RowAt(int32_t position) const;
  int32_t RowStatus(const unsigned char* row) const;
  void SetRowStatus(unsigned char* row, int32_t status) const;

 private:
  bool isVisibleRow(const unsigned char* row) const;
  int32_t physicalRowOf(const unsigned char* row) const;
  void fillView(const unsigned char* row, int32_t column, KTDCellDesc* view) const;
  int32_t findMarkColumn() const;
  void indexChanged() { positionsValid_ = false; }
  // Row x before row y under the sort key.
  bool sortsBefore(const unsigned char* x, const unsigned char* y) const;

  std::vector<KTDColumnDesc> sortKey_;

  // Pages by their start address, so that a row's number is found at once.
  std::map<uintptr_t, int32_t> pageStarts_;
  mutable std::vector<int32_t> positions_;
  mutable bool positionsValid_ = false;

  std::vector<KTDColumnDesc> columns_;
  std::vector<std::unique_ptr<unsigned char[]>> pages_;
  std::vector<unsigned char*> index_;
  bool indexMode_ = false;
  int32_t statusFilter_ = 0;
  int32_t rowSize_ = 0;
  int32_t pageSize_;
  int32_t pageLimit_;
  int32_t rowCount_ = 0;
  int32_t markColumn_ = -1;
  bool layoutFixed_ = false;
};
