// The searches of table mode: Find by columns of the client's choice and
// a condition, PKFind by the key definitions.  A search first looks in the
// cached window; when the answer cannot be proven there it runs a search
// statement with the key values bound, makes the row it finds the window
// and the current row, and carries out a pending lock on it.  A search
// that finds nothing leaves the window and the position as they were.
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
  endFlag_ = startFlag_ = false;
  currentRowCmd_ = nullptr;
  CloseStatementCursors();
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
  if (!OpenSearchCommand(s, s.text, source, keyDefs_, 1, nullptr, nullptr, 0, KTDFIND_EQUAL)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return KTD_RC_LOCK_FAILED;
  }
  const int32_t rc = takeFoundRow(s);
  if (rc != KTD_RC_SUCCESS) return rc;
  currentRowCmd_ = s.handle;
  return locksAfterPageRead() ? ApplyPendingLock() : KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::takeFoundRow(Statement& s) {
  GetMetaInfo(s.handle);
  ensureWindowRows();
  const int32_t middle = windowCapacity() / 2;
  BindRow(s.handle, &s.rows, middle, false, true);
  int32_t got = 0;
  const int32_t rc = cmd_->KTDCmd_Fetch(s.handle, s.rows, KTDFETCH_NEXT, 1, &got);
  if (rc == KTD_RC_NO_DATA || !succeeded(rc) || got == 0) {
    CloseStatementCursors();
    return succeeded(rc) ? KTD_RC_NO_DATA : rc;
  }
  StoreFetchedRow(middle);
  heldApart_ = continueFromFound_ = false;
  windowStart_ = windowEnd_ = middle;
  position_ = middle + 1;
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::Find(int32_t count, const tagKTDSEARCHREC* records, int32_t,
                               int32_t cond) {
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
