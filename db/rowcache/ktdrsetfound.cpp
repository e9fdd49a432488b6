// The found row held apart (caching find, option 120): PKFind and KeyFind
// put the row they find into the found-row buffer instead of the window,
// which stays as it was.  The client reads the row from the buffer, a
// pending lock is taken on it, and the next move continues from it.  A
// search that finds nothing, or whose lock is not had, leaves the buffer
// and its flags as they were.
//
// With BLOB caching (options 130 and 131) the prefix of a large value is
// read into the held row right after its fetch.
#include "ktdrecordsetimpl.h"

int32_t KTDRecordSetImpl::holdFoundRow(Statement& s) {
  // Table mode keeps a client cache: the row arrives in the staging row.
  if (const int32_t rc = fetchFoundRow(s, 0); rc != KTD_RC_SUCCESS) return rc;
  heldBefore_ = {foundRow_, heldApart_, continueFromFound_};
  clearAddedColumns(staging_.data());
  foundRow_ = staging_;
  heldApart_ = true;
  continueFromFound_ = false;
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::lockFoundRow() {
  if (!locksAfterPageRead() || LockRow(position_ - 1)) return KTD_RC_SUCCESS;
  foundRow_ = std::move(heldBefore_.row);
  heldApart_ = heldBefore_.heldApart;
  continueFromFound_ = heldBefore_.continueFromFound;
  return KTD_RC_LOCK_FAILED;
}

const unsigned char* KTDRecordSetImpl::heldFoundRow() const {
  const bool held =
      tableMode_ && cachingFind_ && heldApart_ && foundRow_.size() == size_t(cache_.RowSize());
  return held ? foundRow_.data() : nullptr;
}
