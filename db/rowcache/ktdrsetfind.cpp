// The searches of table mode: Find by columns of the client's choice and
// a condition, PKFind by the key definitions, KeyFind by the navigation
// key and a condition.  A search first looks in the
// cached window; when the answer cannot be proven there it runs a search
// statement with the key values bound, makes the row it finds the window
// and the current row, and carries out a pending lock on it.  A search
// that finds nothing leaves the window and the position as they were.
#include <algorithm>

#include "ktdcompare.h"
#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

// The answer of a key search in query mode: nothing done.
constexpr int32_t kNotInQueryMode = 16;

}  // namespace

std::vector<KTDColumnDesc> KTDRecordSetImpl::searchKeys(
    const std::vector<tagKTDRSNAMEBINDING>& keys, const unsigned char* values) {
  std::vector<KTDColumnDesc> list;
  for (const tagKTDRSNAMEBINDING& k : keys) {
    const KTDColumnDesc* c = keyColumn(k);
    if (c == nullptr) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    KTDColumnDesc d = *c;
    d.value = reinterpret_cast<intptr_t>(values + k.offset);
    d.type = k.valueType;
    d.size = k.length;
    d.lenInd = 0;
    d.direction = k.direction == 2 ? 2 : 1;
    list.push_back(d);
  }
  return list;
}

void KTDRecordSetImpl::startSearch() {
  DeleteBlobFiles();
  endFlag_ = startFlag_ = false;
  currentRowCmd_ = nullptr;
  CloseStatementCursors();
  closeCursor(statements_[kKeySearch]);
  SaveCurrentRow();
}

bool KTDRecordSetImpl::cacheSearchable(bool honourReset) const {
  if (honourReset && resetPending_) return false;
  return position_ >= 1 && cache_.VisibleRowCount() > 0 && windowHolds(position_);
}

int32_t KTDRecordSetImpl::PKFind(const void* keyValues, bool tryCache) {
  if (!tableMode_) return kNotInQueryMode;
  startSearch();
  const auto* values = static_cast<const unsigned char*>(keyValues);
  const bool cacheFirst = tryCache && !twoPageMode_ && cacheSearchable(true);
  resetPending_ = false;
  if (cacheFirst) {
    const int32_t hit =
        cache_.FindRow(searchKeys(keyDefs_, values), KTDOP_EQ, windowStart_, windowEnd_);
    if (hit >= 0) {
      heldApart_ = false;
      position_ = hit + 1;
      return ApplyPendingLock();
    }
  }

  ktdTrace(__FILE__, __LINE__, "Recordset", "Search", 4, "PKFind: using search SQL");
  Statement& s = statements_[kFirstLast];
  s.text.clear();
  BuildPageSelect(keyDefs_, s.text, 0, 0, GetHintText(1), KTDFIND_EQUAL, true);
  KeySource source;
  source.image = values;
  s.prepared = true;
  if (!OpenSearchCommand(s, s.text, source, keyDefs_, 1, nullptr, nullptr, 0, KTDFIND_EQUAL)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return KTD_RC_LOCK_FAILED;
  }
  if (cachingFind_) {
    GetMetaInfo(s.handle);
    ensureWindowRows();
    if (const int32_t rc = holdFoundRow(s); rc != KTD_RC_SUCCESS) return rc;
    currentRowCmd_ = s.handle;
    return lockFoundRow();
  }
  const int32_t rc = takeFoundRow(s);
  if (rc != KTD_RC_SUCCESS) return rc;
  currentRowCmd_ = s.handle;
  return locksAfterPageRead() ? ApplyPendingLock() : KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::fetchFoundRow(Statement& s, int32_t row) {
  BindRow(s.handle, &s.rows, row, false, true);
  int32_t got = 0;
  const int32_t rc = cmd_->KTDCmd_Fetch(s.handle, s.rows, KTDFETCH_NEXT, 1, &got);
  if (rc == KTD_RC_NO_DATA || !succeeded(rc) || got == 0) {
    CloseStatementCursors();
    return succeeded(rc) ? KTD_RC_NO_DATA : rc;
  }
  FetchBlobPrefixInto(staging_.data(), s.handle);
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::takeFoundRow(Statement& s) {
  GetMetaInfo(s.handle);
  ensureWindowRows();
  const int32_t middle = windowCapacity() / 2;
  if (const int32_t rc = fetchFoundRow(s, middle); rc != KTD_RC_SUCCESS) return rc;
  StoreFetchedRow(middle);
  heldApart_ = continueFromFound_ = false;
  windowStart_ = windowEnd_ = middle;
  position_ = middle + 1;
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::Find(int32_t count, const tagKTDSEARCHREC* records, int32_t,
                               int32_t cond) {
  DeleteBlobFiles();
  if (!tableMode_) {
    // A query's rows are all at hand: the search only starts them over.
    MoveLast();
    MoveFirst();
    position_ = 1;
    return KTD_RC_SUCCESS;
  }
  // The values are copied into one key image the statement binds.
  std::vector<tagKTDRSNAMEBINDING> keys;
  std::vector<unsigned char> image;
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDSEARCHREC& r = records[i];
    if (r.column < 1 || size_t(r.column) > columns.size() || r.length < 0 || r.value == nullptr)
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    tagKTDRSNAMEBINDING k{};
    k.ordinal = uint32_t(r.column);
    k.valueType = r.valueType;
    k.length = r.length;
    k.offset = int32_t(image.size());
    k.direction = 1;
    const std::string& name = columns[size_t(r.column - 1)].name;
    name.copy(k.name, sizeof k.name - 1);
    const auto* value = static_cast<const unsigned char*>(r.value);
    image.insert(image.end(), value, value + r.length);
    keys.push_back(k);
  }
  startSearch();
  if (cacheSearchable(false)) {
    const int32_t hit =
        cache_.FindRow(searchKeys(keys, image.data()), cond, position_ - 1, windowEnd_);
    if (hit >= 0) {
      position_ = hit + 1;
      return ApplyPendingLock();
    }
  }

  ktdTrace(__FILE__, __LINE__, "Recordset", "Search", 4, "Find: using search SQL");
  Statement& s = statements_[kFirstLast];
  s.text.clear();
  BuildPageSelect(keys, s.text, 0, 0, "", cond, true);
  KeySource source;
  source.image = image.data();
  if (!OpenSearchCommand(s, s.text, source, keys, 1, nullptr, nullptr, 0, cond)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return KTD_RC_LOCK_FAILED;
  }
  const int32_t rc = takeFoundRow(s);
  CloseStatementCursors();
  return rc == KTD_RC_SUCCESS ? ApplyPendingLock() : rc;
}

int32_t KTDRecordSetImpl::keyFindInWindow(int32_t cond, const unsigned char* values) {
  const int32_t first = windowStart_, last = windowEnd_;
  if (last - first + 1 < (cond == KTDFIND_EQUAL ? 1 : 2)) return -1;
  const std::vector<KTDColumnDesc> keys = searchKeys(navigationKey_, values);
  auto holds = [&](int32_t row, int32_t op) { return cache_.FindRow(keys, op, row, row) >= 0; };
  // An edge row shows first whether the window can hold the answer.
  bool possible = true;
  switch (cond) {
    case KTDFIND_EQUAL:
      possible = holds(first, KTDOP_LT) && holds(last, KTDOP_GE);
      break;
    case KTDFIND_LESS:
    case KTDFIND_LESS_EQUAL:
      possible = holds(first, cond);
      break;
    case KTDFIND_GREATER:
    case KTDFIND_GREATER_EQUAL:
      possible = holds(last, cond);
      break;
    default:
      break;
  }
  if (!possible) return -1;
  const bool backward = (cond & 0x12) != 0;
  const int32_t hit =
      backward ? cache_.FindRow(keys, cond, last, first) : cache_.FindRow(keys, cond, first, last);
  // A hit on the edge the scan came from may have its answer beyond it.
  if (hit < 0 || (backward && hit == last) || ((cond & 0x0d) != 0 && hit == first)) return -1;
  return hit;
}

int32_t KTDRecordSetImpl::KeyFind(int32_t cond, const void* keyValues) {
  if (!tableMode_) return kNotInQueryMode;
  startSearch();
  const auto* values = static_cast<const unsigned char*>(keyValues);
  const bool cacheFirst = cacheSearchable(true);
  resetPending_ = false;
  if (cacheFirst) {
    if (const int32_t hit = keyFindInWindow(cond, values); hit >= 0) {
      heldApart_ = false;
      position_ = hit + 1;
      return ApplyPendingLock();
    }
  }

  ktdTrace(__FILE__, __LINE__, "Recordset", "Search", 4, "KeyFind: using search SQL");
  const int32_t n = windowCapacity();
  const bool backward = (cond & 0x12) != 0;
  const int32_t maxRows = cond == KTDFIND_EQUAL ? 1 : n;
  int32_t start = backward ? n - 1 : n / 2;
  if (cond == KTDFIND_GREATER || cond == KTDFIND_GREATER_EQUAL) start = 0;
  const tagKTDADVHINTS* h = hints();
  Statement& s = statements_[kKeySearch];
  const KeySource source = prepareKeySearch(cond, values);
  if (!OpenSearchCommand(s, s.text, source, navigationKey_, maxRows, h ? h->firstValues : nullptr,
                         h ? h->secondValues : nullptr, keySearchInputs_.kind, cond)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return KTD_RC_LOCK_FAILED;
  }
  GetMetaInfo(s.handle);
  ensureWindowRows();
  if (cachingFind_) {
    // The first row found is held apart; the window stays as it was.
    const int32_t rc = holdFoundRow(s);
    closeCursor(s);
    return rc == KTD_RC_SUCCESS ? lockFoundRow() : rc;
  }
  const int32_t got = readPage(s, start, backward ? -1 : 1, twoPageMode_ ? 1 : maxRows, true);
  if (got == 0) {
    closeCursor(s);
    return KTD_RC_NO_DATA;
  }
  heldApart_ = continueFromFound_ = false;
  windowStart_ = backward ? start - got + 1 : start;
  windowEnd_ = backward ? start : start + got - 1;
  position_ = start + 1;
  // A single row leaves the result open for the moves that follow.
  if (got == 1)
    currentRowCmd_ = s.handle;
  else
    closeCursor(s);
  return locksAfterPageRead() ? ApplyPendingLock() : KTD_RC_SUCCESS;
}

KTDRecordSetImpl::KeySource KTDRecordSetImpl::prepareKeySearch(int32_t cond,
                                                               const unsigned char* values) {
  const tagKTDADVHINTS* h = hints();
  KeySearchInputs now;
  now.fixedKeys = h != nullptr ? h->fixedKeys : 0;
  now.kind = h != nullptr ? h->kind : 0;
  now.first = h != nullptr ? h->firstValues : nullptr;
  now.second = h != nullptr ? h->secondValues : nullptr;
  now.hint = GetHintText(cond == KTDFIND_EQUAL ? 1 : 2);
  now.tools = toolsCondition_;
  now.filter = textFragments_[0];
  now.lockFlags = lockType_ == 0 ? lockFlags_ : -1;
  now.layout = cond == KTDFIND_EQUAL ? 0 : now.kind == 2 && (cond & 0x18) != 0 ? 1 : 2;
  size_t length = 0;
  for (const tagKTDRSNAMEBINDING& k : navigationKey_) {
    length = std::max(length, size_t(std::max(k.offset + k.length, 0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&k);
    now.order.insert(now.order.end(), bytes, bytes + sizeof k);
  }
  Statement& s = statements_[kKeySearch];
  s.prepared = true;
  // The prepared text serves while what it was built from stays; another
  // condition of the same layout only needs another text.
  if (s.text.empty() || !(now == keySearchInputs_) || cond != keySearchCond_) {
    keySearchInputs_ = std::move(now);
    keySearchCond_ = cond;
    keySearchValues_.assign(length, 0);
    s.text.clear();
    BuildPageSelect(navigationKey_, s.text, keySearchInputs_.fixedKeys, keySearchInputs_.kind,
                    keySearchInputs_.hint, cond, (cond & 0x12) == 0);
  }
  std::copy(values, values + keySearchValues_.size(), keySearchValues_.begin());
  KeySource source;
  source.image = keySearchValues_.data();
  source.fixedKeys = keySearchInputs_.fixedKeys;
  return source;
}
