// Table mode: the keyed paging window.
//
// The row cache holds N rows (page size x maximum pages); the rows from
// window start to window end hold data.  A move inside the window runs no
// statement.  A move across its edge shifts the window: two thirds of it
// are dropped (all but the current row in full shift mode), the rows kept
// are rotated next to the free ones, and one page statement after (or
// before) the key of the current row refills them.  Page texts are kept per
// direction and rebuilt only when their inputs change.
#include <algorithm>
#include <climits>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

bool succeeded(int32_t rc) { return (rc & 3) != 0; }

}  // namespace

int32_t KTDRecordSetImpl::windowCapacity() const {
  // Two-page mode keeps only the current row, and the shift rules of that
  // mode name rows 0 and 1; any window needs a kept row and a new one.
  if (twoPageMode_) return 2;
  const int64_t n = int64_t(cache_.PageSize()) * int64_t(cache_.PageLimit());
  return int32_t(std::clamp<int64_t>(n, 2, INT32_MAX));
}

void KTDRecordSetImpl::closeCursor(Statement& s) {
  if (s.handle == nullptr || !s.cursorOpen) return;
  s.cursorOpen = false;
  cmd_->KTDCmd_CloseCursor(s.handle, 1);
}

void KTDRecordSetImpl::CloseStatementCursors() {
  if (!tableMode_) return;
  for (StatementSlot slot : {kNextPage, kPrevPage, kFirstLast}) closeCursor(statements_[slot]);
}

std::string KTDRecordSetImpl::GetHintText(int32_t kind) const {
  const tagKTDADVHINTS* h = hints();
  if (h == nullptr) return "";
  const char* text = kind == 1 ? h->lockHint : h->pageHint;
  return text != nullptr ? text : "";
}

void KTDRecordSetImpl::ensureWindowRows() {
  ensureLayout();
  const int32_t n = windowCapacity();
  // A window holds two rows at least: pages of one row with a limit of one
  // page get a second page.
  const int64_t pageRows = cache_.PageSize();
  if (cache_.PageLimit() >= 0 && pageRows * cache_.PageLimit() < n)
    cache_.SetPageLimit(int32_t((n + pageRows - 1) / pageRows));
  while (cache_.VisibleRowCount() < n)
    if (cache_.AppendRow() < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
}

bool KTDRecordSetImpl::locksAfterPageRead() const {
  const KTDSqlDialect dialect = Dialect();
  return lockType_ == 1 || dialect == KTDSqlDialect::sqlite || dialect == KTDSqlDialect::postgres ||
         (lockType_ == 2 && !dbms_.oracle);
}

bool KTDRecordSetImpl::continueFromFoundRow() {
  if (!heldApart_ && !continueFromFound_) return false;
  if (foundRow_.size() != size_t(cache_.RowSize()) || !cache_.PutRow(0, foundRow_.data()))
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  windowStart_ = windowEnd_ = 0;
  position_ = 1;
  heldApart_ = continueFromFound_ = false;
  return true;
}

int32_t KTDRecordSetImpl::readPage(Statement& s, int32_t first, int32_t step, int32_t limit,
                                   bool restoreOnFailure) {
  int32_t count = 0;
  for (int32_t row = first; count < limit; row += step) {
    BindRow(s.handle, &s.rows, row, count != 0, true);
    int32_t got = 0;
    const int32_t rc = cmd_->KTDCmd_Fetch(s.handle, s.rows, KTDFETCH_NEXT, 1, &got);
    if (rc == KTD_RC_NO_DATA) break;
    if (!succeeded(rc)) {
      CloseStatementCursors();
      if (restoreOnFailure) {
        RestoreSavedRow();
      } else {
        cache_.Clear();
        windowStart_ = windowEnd_ = -1;
      }
      KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
    }
    FetchBlobPrefixInto(staging_.data(), s.handle);
    StoreFetchedRow(row);
    ++count;
  }
  return count;
}

int32_t KTDRecordSetImpl::tableFirstOrLast(bool last) {
  endFlag_ = startFlag_ = heldApart_ = continueFromFound_ = false;
  CloseStatementCursors();
  currentRowCmd_ = nullptr;

  const tagKTDADVHINTS* h = hints();
  const std::string hint = h != nullptr && h->firstLastHint != nullptr ? h->firstLastHint : "";
  std::vector<tagKTDRSNAMEBINDING> keys;
  KeySource values;
  int32_t type = 0;
  const void *low = nullptr, *high = nullptr;
  if (h != nullptr && h->rangeMode == -1) {
    // The whole range of the order columns, from its lowest (or highest) key.
    keys = orderBindings_;
    values.image = (last ? highBounds_ : lowBounds_).data();
  } else if (h != nullptr && h->rangeMode == 0 && h->rangeKind == 2) {
    type = 2;
    low = h->lowValues;
    high = h->highValues;
  }
  const int32_t comparison = last ? KTDFIND_LESS_EQUAL : KTDFIND_GREATER_EQUAL;
  Statement& s = statements_[kFirstLast];
  s.text.clear();
  BuildPageSelect(keys, s.text, 0, type, hint, comparison, !last);
  const int32_t n = windowCapacity();
  if (!LockingPageRead(s.text, values, keys, low, high, type, comparison))
    return KTD_RC_LOCK_FAILED;
  if (!OpenSearchCommand(s, s.text, values, keys, n, low, high, type, comparison)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return KTD_RC_LOCK_FAILED;
  }
  GetMetaInfo(s.handle);
  ensureWindowRows();
  windowStart_ = windowEnd_ = 0;
  SaveCurrentRow();

  const int32_t limit = twoPageMode_ ? 1 : n;
  const int32_t got = readPage(s, last ? n - 1 : 0, last ? -1 : 1, limit, false);
  CloseStatementCursors();
  if (last) {
    windowStart_ = got > 0 ? n - got : 0;
    windowEnd_ = got > 0 ? n - 1 : -1;
    position_ = n;
  } else {
    windowStart_ = 0;
    windowEnd_ = got - 1;
    position_ = 1;
  }
  if (got == 0) return KTD_RC_NO_DATA;
  if (locksAfterPageRead() && !LockRow(position_ - 1)) {
    RestoreSavedRow();
    return KTD_RC_LOCK_FAILED;
  }
  resetPending_ = false;
  return KTD_RC_SUCCESS;
}

KTDRecordSetImpl::Statement* KTDRecordSetImpl::openPageStatement(StatementSlot slot,
                                                                 PageInputs& inputs,
                                                                 int32_t comparison, int32_t row,
                                                                 int32_t wanted) {
  preparePageText(slot, inputs, comparison);
  Statement& s = statements_[slot];
  const tagKTDADVHINTS* h = hints();
  const int32_t kind = h != nullptr ? h->kind : 0;
  KeySource from;
  from.row = row;
  from.fixedKeys = h != nullptr ? h->fixedKeys : 0;
  if (!LockingPageRead(s.text, from, navigationKey_, h ? h->firstValues : nullptr,
                       h ? h->secondValues : nullptr, kind, comparison))
    return nullptr;
  if (!OpenRowSearchCommand(s, s.text, row, navigationKey_, wanted, kind, comparison)) {
    if (lockType_ == 0) lockFlags_ = -1;
    return nullptr;
  }
  cmd_->KTDCmd_CloseCursor(s.handle, 0);
  GetMetaInfo(s.handle);
  ensureLayout();
  return &s;
}

void KTDRecordSetImpl::preparePageText(StatementSlot slot, PageInputs& inputs, int32_t comparison) {
  const tagKTDADVHINTS* h = hints();
  PageInputs now;
  now.fixedKeys = h != nullptr ? h->fixedKeys : 0;
  now.kind = h != nullptr ? h->kind : 0;
  now.hint = GetHintText(2);
  now.tools = toolsCondition_;
  now.filter = textFragments_[0];
  now.lockFlags = lockType_ == 0 ? lockFlags_ : -1;
  Statement& s = statements_[slot];
  if (!s.text.empty() && now == inputs) return;
  inputs = now;
  s.text.clear();
  BuildPageSelect(navigationKey_, s.text, now.fixedKeys, now.kind, now.hint, comparison,
                  comparison == KTDFIND_GREATER);
}

namespace {

// Undoes a rotation of the window and the move of the position unless the
// shift got as far as its new rows.
struct ShiftUndo {
  KTDRowCache& cache;
  int32_t& position;
  int32_t rotation, oldPosition;
  bool armed = true;
  ~ShiftUndo() {
    if (!armed) return;
    cache.RotateIndex(-rotation);
    position = oldPosition;
  }
};

}  // namespace

int32_t KTDRecordSetImpl::stepInWindow(bool forward, bool stepped) {
  if ((forward ? endFlag_ : startFlag_) || windowStart_ < 0 || windowEnd_ < 0)
    return tableFirstOrLast(!forward);
  endFlag_ = startFlag_ = false;
  if (cache_.VisibleRowCount() == 0) return tableFirstOrLast(!forward);
  if (!windowHolds(position_)) return KTD_RC_NO_DATA;
  SaveCurrentRow();
  if (!stepped) position_ += forward ? 1 : -1;
  if (stepped || windowHolds(position_)) return ApplyPendingLock();
  return kShift;
}

KTDRecordSetImpl::WindowMark KTDRecordSetImpl::markWindow() const {
  return {windowStart_, windowEnd_, heldApart_, continueFromFound_};
}

void KTDRecordSetImpl::restoreWindow(const WindowMark& mark) {
  windowStart_ = mark.start;
  windowEnd_ = mark.end;
  heldApart_ = mark.heldApart;
  continueFromFound_ = mark.continueFromFound;
}

int32_t KTDRecordSetImpl::tableMoveNext() {
  const WindowMark mark = markWindow();
  continueFromFoundRow();
  // After a move before the first row the next one stands on it.
  const bool stepped = startFlag_;
  if (stepped) ++position_;
  if (const int32_t rc = stepInWindow(true, stepped); rc != kShift) return rc;
  const int32_t before = position_ - 1;

  ktdTrace(__FILE__, __LINE__, "Recordset", "Navigation", 4, "Next: shifting cache");
  CloseStatementCursors();
  const int32_t n = windowCapacity(), t = 2 * n / 3;
  int32_t dropped = t + windowStart_, kept = windowEnd_ - dropped + 1;
  if (fullShiftMode_) {
    dropped = windowEnd_;
    kept = 1;
  } else if (kept < 1) {
    dropped = windowStart_;
    kept = windowEnd_ - windowStart_ + 1;
  }
  int32_t wanted = n - kept;
  if (twoPageMode_) {
    kept = 1;
    wanted = 2;
    dropped = position_ == 3 ? 1 : 0;
  }
  cache_.RotateIndex(dropped);
  ShiftUndo undo{cache_, position_, dropped, before};
  Statement* const page =
      openPageStatement(kNextPage, nextInputs_, KTDFIND_GREATER, kept - 1, wanted);
  if (page == nullptr) return KTD_RC_LOCK_FAILED;
  Statement& s = *page;
  undo.armed = false;
  windowStart_ = windowEnd_ = 0;
  int32_t limit = cache_.VisibleRowCount() - kept;
  if (twoPageMode_) limit = std::min(limit, 2);
  const int32_t got = readPage(s, kept, 1, limit, true);
  CloseStatementCursors();
  if (got == 0) {
    cache_.RotateIndex(-dropped);
    restoreWindow(mark);
    // One past the last row, so that MovePrev comes back to the last row.
    position_ = windowEnd_ + 2;
    endFlag_ = true;
    return KTD_RC_NO_DATA;
  }
  position_ = kept + 1;
  if (twoPageMode_) {
    windowStart_ = windowEnd_ = kept;
  } else {
    windowStart_ = 0;
    windowEnd_ = kept + got - 1;
  }
  if (locksAfterPageRead() && !LockRow(kept)) {
    RestoreSavedRow();
    return KTD_RC_LOCK_FAILED;
  }
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::tableMovePrev() {
  const WindowMark mark = markWindow();
  // After a move past the last row the next one stands on it.
  const bool stepped = !continueFromFoundRow() && endFlag_;
  if (stepped) --position_;
  if (const int32_t rc = stepInWindow(false, stepped); rc != kShift) return rc;
  const int32_t before = position_ + 1;

  ktdTrace(__FILE__, __LINE__, "Recordset", "Navigation", 4, "Prev: shifting cache");
  CloseStatementCursors();
  const int32_t n = windowCapacity(), t = 2 * n / 3;
  int32_t rotation = t + n - 1 - windowEnd_, fill = windowStart_ + rotation - 1;
  if (fullShiftMode_) {
    rotation = n - windowStart_ - 1;
    fill = n - 2;
  } else if (fill > n - 2) {
    rotation = n - windowEnd_ - 1;
    fill = windowStart_ + rotation - 1;
  }
  if (twoPageMode_) {
    fill = 0;
    rotation = position_ == 0 ? 1 : 0;
  }
  cache_.RotateIndex(-rotation);
  ShiftUndo undo{cache_, position_, -rotation, before};
  const int32_t wanted = twoPageMode_ ? 3 : fill + 1;
  Statement* const page = openPageStatement(kPrevPage, prevInputs_, KTDFIND_LESS, fill + 1, wanted);
  if (page == nullptr) return KTD_RC_LOCK_FAILED;
  Statement& s = *page;
  undo.armed = false;
  const int32_t limit = twoPageMode_ ? std::min(fill + 1, 2) : fill + 1;
  const int32_t got = readPage(s, fill, -1, limit, true);
  CloseStatementCursors();
  if (got == 0) {
    cache_.RotateIndex(rotation);
    restoreWindow(mark);
    startFlag_ = true;
    return KTD_RC_NO_DATA;
  }
  position_ = fill + 1;
  if (twoPageMode_) {
    windowStart_ = windowEnd_ = fill;
  } else {
    windowStart_ = fill - got + 1;
    windowEnd_ = cache_.VisibleRowCount() - 1;
  }
  if (locksAfterPageRead() && !LockRow(fill)) {
    RestoreSavedRow();
    return KTD_RC_LOCK_FAILED;
  }
  return KTD_RC_SUCCESS;
}
