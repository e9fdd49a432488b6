// Local filters, sorts and text searches of a client-cache recordset: the
// row cache hides and reorders its rows without a new statement, and the
// current row stays current by its bookmark.  In table mode a sort text
// orders the page statements instead.
#include <climits>
#include <cstring>

#include "ktdfilter.h"
#include "ktdrecordsetimpl.h"

int32_t KTDRecordSetImpl::rememberedRow() const {
  if (endFlag_ || startFlag_ || position_ < 1) return -1;
  return cache_.PhysicalRowOf(cache_.RowAt(position_ - 1));
}

void KTDRecordSetImpl::returnToRow(int32_t physicalRow) {
  if (cache_.VisibleRowCount() == 0) {
    endFlag_ = startFlag_ = true;
    return;
  }
  const int32_t at = physicalRow >= 0 ? cache_.PositionOfRow(physicalRow) : -1;
  position_ = at >= 0 ? at + 1 : 1;
}

void KTDRecordSetImpl::SetFilterText(const char* text) {
  if (tableMode_) {
    // The filter is a condition of the page statements: the window reloads.
    textFragments_[0] = text;
    windowStart_ = windowEnd_ = position_ = -1;
    return;
  }
  if (!clientCache_) return;
  // A text that does not compile changes nothing and says nothing.
  KTDFilterExpr probe;
  if (*text != 0 && !probe.Compile(text, cache_.Columns())) return;
  // Every row is fetched first: a row read later would escape the filter.
  const int32_t row = rememberedRow();
  const int32_t position = position_;
  const bool ended = endFlag_, started = startFlag_;
  MoveLast();
  position_ = position;
  endFlag_ = ended;
  startFlag_ = started;
  cache_.ApplyFilter(text);
  returnToRow(row);
}

void KTDRecordSetImpl::SetSortText(const char* text) {
  if (!clientCache_) return;
  if (tableMode_) {
    std::vector<KTDColumnDesc> parsed;
    if (!cache_.ParseSortSpec(text, parsed)) return;
    sortTextColumns_.clear();
    for (const KTDColumnDesc& c : parsed) {
      tagKTDRSNAMEBINDING b{};
      b.ordinal = uint32_t(c.ordinal);
      b.valueType = c.type;
      b.length = c.size;
      b.direction = c.direction;
      std::snprintf(b.name, sizeof b.name, "%s", c.name.c_str());
      sortTextColumns_.push_back(b);
    }
    BuildNavigationOrder();
    windowStart_ = windowEnd_ = position_ = -1;
    statements_[kNextPage].text.clear();
    statements_[kPrevPage].text.clear();
    return;
  }
  const int32_t row = rememberedRow();
  MoveLast();
  cache_.SetSort(text);
  endFlag_ = startFlag_ = false;
  returnToRow(row);
}

int32_t KTDRecordSetImpl::FindText(const char* text) {
  if (!clientCache_ || tableMode_) return KTD_RC_NOT_AVAILABLE;
  const int32_t position = position_;
  MoveLast();
  const int32_t hit =
      cache_.FindByExpression(text != nullptr ? text : "", 0, cache_.VisibleRowCount());
  position_ = hit >= 0 ? hit + 1 : position;
  return KTD_RC_SUCCESS;
}
