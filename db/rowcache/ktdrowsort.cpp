// The row cache's local filter and sort.  Both work on the visible-row
// index only: row images never move.  Under an active sort a filter
// change costs one pass: the rows it hides leave the index together, and
// the rows it shows are sorted among themselves (in physical order where
// they tie) and merged in after the rows they equal.
#include <algorithm>
#include <iterator>

#include "ktdcompare.h"
#include "ktdfilter.h"
#include "ktdrowcache.h"

namespace {

constexpr size_t kNameLimit = 128;

int orderOf(const KTDColumnDesc& key, const unsigned char* x, const unsigned char* y) {
  KTDColumnDesc left = key;  // the name stays empty: no allocation per row
  left.value = reinterpret_cast<intptr_t>(x) + key.value;
  const unsigned char* right = y + key.value;
  if (ktdCompareValues(left, right, KTDOP_LT, key)) return -1;
  if (ktdCompareValues(left, right, KTDOP_GT, key)) return 1;
  return 0;
}

}  // namespace

bool KTDRowCache::sortsBefore(const unsigned char* x, const unsigned char* y) const {
  for (const KTDColumnDesc& key : sortKey_) {
    const int order = orderOf(key, x, y);
    if (order != 0) return key.direction == 2 ? order > 0 : order < 0;
  }
  return false;
}

bool KTDRowCache::ApplyFilter(std::string_view text) {
  KTDFilterExpr expr;
  if (!text.empty() && !expr.Compile(text, columns_)) return false;
  std::vector<unsigned char*> shown;
  bool hid = false;
  for (int32_t r = 0; r < rowCount_; ++r) {
    unsigned char* row = RowAddress(r);
    const bool keep = text.empty() || expr.Evaluate(row);
    const int32_t status = RowStatus(row);
    if (keep && status == KTDROW_HIDDEN) {
      SetRowStatus(row, KTDROW_NORMAL);
      if (isVisibleRow(row)) shown.push_back(row);
    } else if (!keep && status == KTDROW_NORMAL) {
      SetRowStatus(row, KTDROW_HIDDEN);
      hid = true;
    }
  }
  if (sortKey_.empty() || !indexMode_) {
    RebuildIndex();
    return true;
  }
  if (hid) std::erase_if(index_, [this](const unsigned char* row) { return !isVisibleRow(row); });
  if (!shown.empty()) {
    auto before = [this](const unsigned char* x, const unsigned char* y) {
      return sortsBefore(x, y);
    };
    std::stable_sort(shown.begin(), shown.end(), before);
    std::vector<unsigned char*> merged;
    merged.reserve(index_.size() + shown.size());
    // Of equal rows, those of the first range (already shown) come first.
    std::merge(index_.begin(), index_.end(), shown.begin(), shown.end(), std::back_inserter(merged),
               before);
    index_.swap(merged);
  }
  indexChanged();
  return true;
}

int32_t KTDRowCache::FindByExpression(std::string_view text, int32_t first, int32_t last) const {
  KTDFilterExpr expr;
  if (text.empty() || !expr.Compile(text, columns_)) return -1;
  const int32_t step = last >= first ? 1 : -1;
  for (int32_t p = first;; p += step) {
    if (p >= 0 && size_t(p) < index_.size() && expr.Evaluate(index_[size_t(p)])) return p;
    if (p == last) return -1;
  }
}

bool KTDRowCache::ParseSortSpec(std::string_view text, std::vector<KTDColumnDesc>& key) const {
  key.clear();
  if (text.empty()) return true;
  if (columns_.empty()) return false;
  size_t at = 0;
  auto skipSpaces = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  auto startsNoCase = [&](std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
  };
  for (;;) {
    skipSpaces();
    const size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != ',') ++at;
    const std::string_view name = text.substr(start, at - start);
    if (name.size() >= kNameLimit) return false;
    auto column = std::find_if(columns_.begin(), columns_.end(),
                               [&](const KTDColumnDesc& c) { return c.name == name; });
    if (column == columns_.end()) return false;
    skipSpaces();
    int32_t direction = 1;
    if (startsNoCase("DESC")) {
      direction = 2;
      at += 4;
    } else if (startsNoCase("ASC")) {
      at += 3;
    }
    key.push_back(*column);
    key.back().direction = direction;
    skipSpaces();
    if (at >= text.size()) return true;
    if (text[at] != ',') return false;
    if (++at >= text.size()) return true;
  }
}

void KTDRowCache::ApplySort(const std::vector<KTDColumnDesc>& key) {
  if (!indexMode_) return;
  sortKey_.clear();
  if (key.empty()) return RebuildIndex();
  // The parsed descriptors are the columns' current ones, found by name.
  for (const KTDColumnDesc& k : key) {
    sortKey_.push_back(k);
    sortKey_.back().name.clear();
  }
  std::stable_sort(
      index_.begin(), index_.end(),
      [this](const unsigned char* x, const unsigned char* y) { return sortsBefore(x, y); });
  indexChanged();
}

void KTDRowCache::SetSort(std::string_view text) {
  std::vector<KTDColumnDesc> key;
  if (ParseSortSpec(text, key)) ApplySort(key);
}
