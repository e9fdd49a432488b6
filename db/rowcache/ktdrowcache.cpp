/*
 * Stores a recordset's rows as packed byte images in pages and resolves positions to rows and
 * cells. ComputeLayout turns the column list into offsets and gets the first page, and AppendRow
 * then hands out physical rows in order, adding pages as needed. A cell read goes from position to
 * row in VisibleRow and from row to addresses in CellView. In index mode the order and
 * reachability of rows lie in index_ alone, so sorting or hiding moves pointers, not images. Code
 * that reorders or shortens index_ must call indexChanged, because positions_ is a reverse map
 * that PositionOfRow rebuilds only when marked stale.
 */
#include "ktdrowcache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "ktdcompare.h"

namespace {

int32_t readWord(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void writeWord(unsigned char* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

KTDRowCache::KTDRowCache(int32_t pageSize, int32_t pageLimit)
    : pageSize_(pageSize), pageLimit_(pageLimit) {}

// Answers 1 when laid out, 0 when pages already exist, and -1 when the row is too large or no
// first page could be had. Offsets relative to the row start are stored in the descriptors' value
// and lenInd. Two columns of 4 and 10 bytes get values at 0 and 8 and length words at 4 and 18;
// the status word is at 22 and the row takes 26 bytes.
int KTDRowCache::ComputeLayout() {
  if (!pages_.empty()) return 0;
  int64_t offset = 0;
  for (KTDColumnDesc& c : columns_) {
    c.value = intptr_t(offset);
    offset += ktdTypeSize(c.type, c.size);
    c.lenInd = intptr_t(offset);
    offset += 4;
  }
  offset += 4;
  // The sum is kept in 64 bits so that this test sees the true size before it is narrowed.
  if (offset > std::numeric_limits<int32_t>::max()) return -1;
  rowSize_ = int32_t(offset);
  if (AddPage() != 1) return -1;
  layoutFixed_ = true;
  return 1;
}

bool KTDRowCache::GetColumnDesc(int32_t column, KTDColumnDesc* out) const {
  if (column < 0 || size_t(column) >= columns_.size()) return false;
  *out = columns_[column];
  return true;
}

bool KTDRowCache::RaiseLobSizes(int32_t minimum) {
  // Offsets are computed from the sizes, so a size changed after the layout would no longer match
  // the rows.
  if (layoutFixed_) return false;
  for (KTDColumnDesc& c : columns_)
    if ((c.type == KTDBLOB || c.type == KTDCLOB) && c.size < minimum) c.size = minimum;
  return true;
}

bool KTDRowCache::SetPageSize(int32_t rows) {
  // A page of no rows would make every physical row unaddressable.
  if (!pages_.empty() || rows < 1) return false;
  pageSize_ = rows;
  return true;
}

void KTDRowCache::SetPageLimit(int32_t limit) {
  // A negative limit means no limit, so any limit of zero or more lowers it.
  bool lowers = limit >= 0 && (pageLimit_ < 0 || limit <= pageLimit_);
  pageLimit_ = limit;
  if (!lowers || pages_.size() <= size_t(limit)) return;
  // The start addresses are read from the pages, so they must leave the map before the pages are
  // freed.
  for (size_t p = size_t(limit); p < pages_.size(); ++p)
    pageStarts_.erase(reinterpret_cast<uintptr_t>(pages_[p].get()));
  pages_.resize(size_t(limit));
  indexChanged();
  // Rows of the freed pages are gone: nothing may address them any more.
  rowCount_ = int32_t(std::min<int64_t>(rowCount_, int64_t(limit) * pageSize_));
  // physicalRowOf only compares address values, so it can be asked about pointers into freed
  // pages; with their starts gone from the map it answers -1.
  std::erase_if(index_, [this](unsigned char* row) { return physicalRowOf(row) < 0; });
}

bool KTDRowCache::SetMarkColumn(int32_t column) {
  if (column < 0 || size_t(column) >= columns_.size() || columns_[column].type != KTDBIT)
    return false;
  markColumn_ = column;
  return true;
}

// Answers 1 for a page added, 0 when there is no layout yet or the limit is reached, and -1 when
// memory runs out.
int KTDRowCache::AddPage() {
  if (rowSize_ <= 0 || columns_.empty()) return 0;
  if (pageLimit_ >= 0 && pages_.size() >= size_t(pageLimit_)) return 0;
  size_t bytes = size_t(rowSize_) * size_t(pageSize_);
  // The zero fill also gives each new row the status KTDROW_NORMAL.
  unsigned char* page = new (std::nothrow) unsigned char[bytes]();
  if (page == nullptr) return -1;
  pages_.emplace_back(page);
  pageStarts_.emplace(reinterpret_cast<uintptr_t>(page), int32_t(pages_.size() - 1));
  // Room for the new page's rows, growing geometrically: an exact
  // reservation per page would copy the whole index once per page.
  if (indexMode_ && index_.capacity() < index_.size() + size_t(pageSize_))
    index_.reserve(std::max(index_.size() + size_t(pageSize_), 2 * index_.capacity()));
  return 1;
}

// Answers the new row's position plus one: the index size in index mode, the row count otherwise.
int32_t KTDRowCache::AppendRow() {
  int32_t previous = rowCount_;
  // With 100 rows per page and one page, row 100 gives 100 / 100 = 1 > 0 and asks for a second
  // page. The result is not needed here, as the next test looks at the pages really present.
  if (previous / pageSize_ > PageCount() - 1) AddPage();
  // No page could be had for the new row: it is not appended.
  if (int64_t(previous) >= int64_t(PageCount()) * pageSize_) return -1;
  ++rowCount_;
  if (!indexMode_) return rowCount_;
  index_.push_back(RowAddress(previous));
  // An append shifts no earlier entry, so a valid map is extended instead of being thrown away.
  if (positionsValid_) {
    positions_.resize(size_t(rowCount_), -1);
    positions_[size_t(previous)] = int32_t(index_.size() - 1);
  }
  return int32_t(index_.size());
}

// Position -1 drops the last physical row by lowering the count. Any other position only marks its
// row removed, so the physical numbers of the other rows stay as they are.
int32_t KTDRowCache::RemoveRow(int32_t position) {
  if (position == -1) {
    if (rowCount_ == 0) return 0;
    if (indexMode_) {
      // After a sort or rotation the last physical row can stand anywhere in the index, so its
      // entry is searched for by address.
      auto it = std::find(index_.begin(), index_.end(), RowAddress(rowCount_ - 1));
      if (it != index_.end()) index_.erase(it);
      indexChanged();
    }
    return --rowCount_;
  }
  unsigned char* row = RowAt(position);
  if (row != nullptr) SetRowStatus(row, KTDROW_REMOVED);
  if (!indexMode_) return rowCount_;
  if (row != nullptr) index_.erase(index_.begin() + position);
  indexChanged();
  return int32_t(index_.size());
}

bool KTDRowCache::PutRow(int32_t position, const void* image) {
  KTDColumnDesc view;
  int32_t skip = 0;
  if (!GetCell(position, 0, &view, &skip)) return false;
  // Every row from the position on is hidden, so nothing is written, yet the call counts as done.
  if (skip == -1) return true;
  // The image goes into the row the position resolved to, and that row is
  // the one made normal again, so a hidden row never reappears with stale data.
  unsigned char* row = view.valuePtr() - columns_[0].value;
  // The image covers the whole row including its status word, so the status has to be set after
  // the copy.
  std::memcpy(row, image, size_t(rowSize_));
  SetRowStatus(row, KTDROW_NORMAL);
  return true;
}

bool KTDRowCache::GetCell(int32_t position, int32_t column, KTDColumnDesc* view,
                          int32_t* skip) const {
  int32_t skipped = 0;
  const unsigned char* row = VisibleRow(position, &skipped);
  if (row == nullptr || !CellView(row, column, view)) return false;
  if (skip != nullptr) *skip = skipped;
  return true;
}

const unsigned char* KTDRowCache::VisibleRow(int32_t position, int32_t* skip) const {
  *skip = 0;
  if (position < 0 || position >= VisibleRowCount()) return nullptr;
  if (indexMode_) return index_[size_t(position)];
  // Outside index mode hidden rows are passed over to the next visible one;
  // a hidden run that reaches the last row is reported with -1.
  int32_t r = position;
  // With rows 1 and 2 of five hidden, position 1 resolves to row 3 with a skip of 2. If rows 3 and
  // 4 are hidden too, row 4 is still returned, so callers must test for -1.
  while (!IsVisible(r) && r + 1 < rowCount_) {
    ++r;
    ++*skip;
  }
  if (!IsVisible(r)) *skip = -1;
  return RowAddress(r);
}

bool KTDRowCache::CellView(const unsigned char* row, int32_t column, KTDCellDesc* view) const {
  if (column < 0 || size_t(column) >= columns_.size()) return false;
  fillView(row, column, view);
  return true;
}

// Turns the column's offsets into addresses inside this row. For text the size becomes the bytes
// in use with the terminator: "abc" in a 10-byte slot gives 4, and text without a terminator gives
// the whole slot.
void KTDRowCache::fillView(const unsigned char* row, int32_t column, KTDCellDesc* view) const {
  const KTDColumnDesc& c = columns_[size_t(column)];
  *view = c;  // the nameless part only
  view->value = reinterpret_cast<intptr_t>(row) + c.value;
  view->lenInd = reinterpret_cast<intptr_t>(row) + c.lenInd;
  const unsigned char* v = view->valuePtr();
  size_t slot = size_t(std::max(c.size, 0));
  if (c.type == KTDLPSTR) {
    size_t n = strnlen(reinterpret_cast<const char*>(v), slot);
    view->size = int32_t(n < slot ? n + 1 : slot);
  } else if (c.type == KTDLPWSTR) {
    size_t units = 0;
    for (; 2 * units + 1 < slot; ++units) {
      uint16_t u;
      std::memcpy(&u, v + 2 * units, 2);
      if (u == 0) break;
    }
    view->size = int32_t(2 * units + 2 <= slot ? 2 * units + 2 : slot);
  }
}

bool KTDRowCache::IsVisible(int32_t physicalRow) const {
  const unsigned char* row = RowAddress(physicalRow);
  return row != nullptr && isVisibleRow(row);
}

// Each filter bit demands one exact status: 2 wants 2, 4 wants 8 and 8 wants 16. Two bits together
// therefore let no row through.
bool KTDRowCache::isVisibleRow(const unsigned char* row) const {
  int32_t status = RowStatus(row);
  if (status == KTDROW_REMOVED || status == KTDROW_HIDDEN) return false;
  if ((statusFilter_ & 2) && status != 2) return false;
  if ((statusFilter_ & 4) && status != 8) return false;
  if ((statusFilter_ & 8) && status != 16) return false;
  return true;
}

int32_t KTDRowCache::VisibleRowCount() const {
  return indexMode_ ? int32_t(index_.size()) : rowCount_;
}

int32_t KTDRowCache::RowIndexByAddress(const void* address) const {
  const int32_t r = physicalRowOf(static_cast<const unsigned char*>(address));
  return indexMode_ ? PositionOfRow(r) : r;
}

int32_t KTDRowCache::physicalRowOf(const unsigned char* row) const {
  if (rowSize_ <= 0) return -1;
  const uintptr_t a = reinterpret_cast<uintptr_t>(row);
  // The page is the last one starting at or below the address. With 26-byte rows, 100 per page,
  // and page 2 starting at 5000, address 5052 gives 52 / 26 + 200 = row 202. An address between
  // row starts gives -1.
  auto it = pageStarts_.upper_bound(a);
  if (it == pageStarts_.begin()) return -1;
  --it;
  const uintptr_t start = it->first;
  if (a > start + uintptr_t(pageSize_ - 1) * uintptr_t(rowSize_)) return -1;
  if ((a - start) % uintptr_t(rowSize_) != 0) return -1;
  return int32_t((a - start) / uintptr_t(rowSize_) + size_t(it->second) * size_t(pageSize_));
}

// The map is filled on demand inside a const method, so even concurrent readers need a lock of
// their own.
int32_t KTDRowCache::PositionOfRow(int32_t physicalRow) const {
  if (physicalRow < 0 || physicalRow >= rowCount_) return -1;
  if (!indexMode_) return physicalRow;
  if (!positionsValid_) {
    positions_.assign(size_t(rowCount_), -1);
    for (size_t i = 0; i < index_.size(); ++i) {
      const int32_t r = physicalRowOf(index_[i]);
      if (r >= 0 && r < rowCount_) positions_[size_t(r)] = int32_t(i);
    }
    positionsValid_ = true;
  }
  return positions_[size_t(physicalRow)];
}

// Puts the index back in physical order, which discards any sort, rotation or single move.
void KTDRowCache::RebuildIndex() {
  index_.clear();
  indexChanged();
  if (!indexMode_) return;
  for (int32_t r = 0; r < rowCount_; ++r)
    if (IsVisible(r)) index_.push_back(RowAddress(r));
}

void KTDRowCache::RotateIndex(int32_t count) {
  if (!indexMode_ || index_.empty()) return;
  int64_t n = int64_t(index_.size());
  // Brings any count into 0 to n - 1. With five entries, -1 becomes 4, which moves the last entry
  // to the front.
  int64_t shift = ((int64_t(count) % n) + n) % n;
  std::rotate(index_.begin(), index_.begin() + shift, index_.end());
  indexChanged();
}

void KTDRowCache::MoveIndexEntryToEnd(int32_t position) {
  if (!indexMode_ || position < 0 || size_t(position) >= index_.size()) return;
  unsigned char* row = index_[size_t(position)];
  index_.erase(index_.begin() + position);
  index_.push_back(row);
  indexChanged();
}

void KTDRowCache::MoveLastIndexEntry(int32_t position) {
  if (!indexMode_ || position < 0 || size_t(position) >= index_.size()) return;
  unsigned char* row = index_.back();
  index_.pop_back();
  index_.insert(index_.begin() + position, row);
  indexChanged();
}

int32_t KTDRowCache::findMarkColumn() const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if ((int32_t(i) == markColumn_ || columns_[i].name == "%SELECTED") &&
        columns_[i].type == KTDBIT)
      return int32_t(i);
  return -1;
}

// Mode 1 is not kept as a filter: it writes the hidden status into unmarked normal rows, so a
// later mode 0 does not bring them back. The other accepted modes are stored and tested row by
// row.
bool KTDRowCache::SetStatusFilter(int32_t mode) {
  if (mode == 1) {
    int32_t mark = findMarkColumn();
    if (mark < 0) return false;
    for (unsigned char* row : index_)
      if (row[columns_[size_t(mark)].value] == 0 && RowStatus(row) == KTDROW_NORMAL)
        SetRowStatus(row, KTDROW_HIDDEN);
    RebuildIndex();
    return true;
  }
  if (mode == 0 || (mode & (2 | 4 | 8)) != 0) {
    statusFilter_ = mode;
    RebuildIndex();
  }
  return true;
}

// Both ends are included and the direction follows from them: first 5 and last 2 visits 5, 4, 3,
// 2. Positions that resolve to no visible row are passed over.
int32_t KTDRowCache::FindRow(const std::vector<KTDColumnDesc>& keys, int32_t op, int32_t first,
                             int32_t last) const {
  int32_t step = last >= first ? 1 : -1;
  for (int32_t p = first;; p += step) {
    KTDColumnDesc view;
    int32_t skip = 0;
    if (GetCell(p, 0, &view, &skip) && skip != -1) {
      const unsigned char* row = view.valuePtr() - columns_[0].value;
      if (ktdCompareRowKeys(nullptr, row, op, keys, *this)) return p;
    }
    if (p == last) return -1;
  }
}

void KTDRowCache::Clear() {
  pages_.clear();
  pageStarts_.clear();
  indexChanged();
  columns_.clear();
  index_.clear();
  rowCount_ = 0;
  rowSize_ = 0;
  layoutFixed_ = false;
}

unsigned char* KTDRowCache::RowAddress(int32_t physicalRow) const {
  if (physicalRow < 0 || pageSize_ < 1) return nullptr;
  size_t page = size_t(physicalRow) / size_t(pageSize_);
  if (page >= pages_.size()) return nullptr;
  return pages_[page].get() + (size_t(physicalRow) % size_t(pageSize_)) * size_t(rowSize_);
}

unsigned char* KTDRowCache::RowAt(int32_t position) const {
  if (indexMode_)
    return position >= 0 && size_t(position) < index_.size() ? index_[size_t(position)] : nullptr;
  return position < rowCount_ ? RowAddress(position) : nullptr;
}

int32_t KTDRowCache::RowStatus(const unsigned char* row) const {
  return readWord(row + rowSize_ - 4);
}

// Writes the status word only. In index mode the caller must still remove the row's entry or
// rebuild the index.
void KTDRowCache::SetRowStatus(unsigned char* row, int32_t status) const {
  writeWord(row + rowSize_ - 4, status);
}
