// The current row kept across a move that may fail, and the row lock a
// positioning operation carries out.  The locking statements are not built:
// a pending lock request fails its move with "The feature isn't
// implemented." before the move reads anything.
#include "ktdrecordsetimpl.h"

bool KTDRecordSetImpl::LockRow(int32_t) {
  if (lockFlags_ == -1) return true;
  notBuilt();
}

void KTDRecordSetImpl::SaveCurrentRow() {
  rowSaved_ = false;
  if (endFlag_ || startFlag_ || position_ < 1 || position_ > cache_.VisibleRowCount()) return;
  const unsigned char* row = cache_.RowAt(position_ - 1);
  if (row == nullptr) return;
  savedRow_.assign(row, row + cache_.RowSize());
  rowSaved_ = true;
}

void KTDRecordSetImpl::RestoreSavedRow() {
  if (!rowSaved_ || cache_.RowSize() <= 0 || savedRow_.size() != size_t(cache_.RowSize())) return;
  position_ = 1;
  cache_.PutRow(0, savedRow_.data());
  windowStart_ = windowEnd_ = 0;
}
